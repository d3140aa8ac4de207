#include "programs/studio/studio_api.h"

#include "base/console_messages.h"
#include "base/quantities.h"

#include "dialogue/answer_lines.h"
#include "dialogue/design_listing.h"
#include "magnetics/coil_inductance.h"
#include "platform/file_access.h"
#include "platform/run_lock.h"
#include "platform/usable_cpus.h"
#include "programs/command_line.h"
#include "programs/studio/companion_figures.h"
#include "programs/studio/design_check.h"
#include "programs/studio/field_view.h"
#include "programs/studio/request_gate.h"
#include "programs/studio/resonance_view.h"
#include "reports/figure_text.h"
#include "study/design_reader.h"
#include "study/primary_calculation.h"
#include "study/variant_run.h"

#include <nlohmann/json.hpp>

#include <cctype>
#include <charconv>
#include <chrono>
#include <cmath>
#include <fstream>
#include <system_error>

namespace orvalix::studio {

namespace {

using nlohmann::json;

constexpr auto kLongestPoll = std::chrono::seconds(20);
constexpr double kMetresPerInch = 0.0254;

ApiResponse json_response(int status, const json& body) {
    ApiResponse response;
    response.status = status;
    // Text from files and requests need not be UTF-8: bytes that are not are
    // shown as U+FFFD rather than failing the whole answer.
    response.body = body.dump(-1, ' ', false, json::error_handler_t::replace);
    return response;
}

// A companion's message ("question 13 (...): must be ...") as a sentence.
std::string as_sentence(std::string message) {
    if (!message.empty() && message[0] >= 'a' && message[0] <= 'z') {
        message[0] = static_cast<char>(message[0] - 'a' + 'A');
    }
    return message + ".";
}

// A console message without its leading blank and line end.
std::string trimmed_message(const char* message) {
    std::string text(message);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
        text.pop_back();
    }
    return text.substr(text.find_first_not_of(' '));
}

// An answer's refusal also goes in "refusals", for the page to show it beside its field.
ApiResponse error_response(const RequestError& error) {
    json body = {{"error", error.message}};
    if (!error.answer.empty()) {
        json refusal = {{"name", error.answer}, {"message", error.answer_message}};
        for (const QuestionName& question : question_names()) {
            if (error.answer == question.name) {
                refusal["question"] = question.number;
            }
        }
        body["refusals"] = json::array({refusal});
    }
    return json_response(error.status, body);
}

ApiResponse error_response(int status, const std::string& message) {
    return error_response(RequestError{status, message});
}

// The body as a JSON object, or why not.
std::optional<RequestError> parse_body(const std::string& body, json& object) {
    object = json::parse(body, nullptr, false);
    if (object.is_discarded()) {
        return RequestError{400, "The request's body is not JSON."};
    }
    if (!object.is_object()) {
        return RequestError{400, "The request's body must be a JSON object."};
    }
    return std::nullopt;
}

// The body's "answers" member, decoded.
std::optional<RequestError> body_answers(const std::string& body, DesignAnswers& answers,
                                         json* object_out = nullptr) {
    json object;
    if (auto error = parse_body(body, object)) {
        return error;
    }
    const auto member = object.find("answers");
    if (member == object.end()) {
        return RequestError{400, "The request lacks \"answers\"."};
    }
    if (object_out != nullptr) {
        *object_out = object;
    }
    return decode_answers(*member, answers);
}

json questions_json() {
    json list = json::array();
    for (const QuestionName& question : question_names()) {
        const int n = question.number;
        const char* part = n <= 5    ? "room"
                           : n <= 9  ? "primary"
                           : n <= 11 ? "strike-rail"
                           : n <= 17 ? "secondary"
                           : n <= 23 ? "terminals"
                                     : "top-voltage";
        const char* unit = question.length ? "length" : n == 17 ? "mH" : n == 24 ? "V" : "none";
        json item = {
            {"number", n},  {"name", question.name}, {"label", question.meaning},
            {"part", part}, {"unit", unit},          {"terminated_only", n >= 18 && n <= 23}};
        if (n == 1) {
            item["min"] = 100;
            item["max"] = 100000;
        } else if (n == 2) {
            item["min"] = 1;
            item["max"] = 5;
        } else if (n == 3) {
            item["min"] = 1;
            item["max"] = 2;
        }
        list.push_back(std::move(item));
    }
    return list;
}

json check_json(const DesignVerdict& verdict) {
    json answer = {{"refusals", refusals_json(verdict.refusals)},
                   {"warnings", verdict.warnings},
                   {"errors", verdict.errors},
                   {"summary", verdict.summary},
                   {"drawing", nullptr}};
    answer["problems"] = problems_json(verdict.problems);
    if (verdict.complete) {
        answer["drawing"] = design_drawing(verdict.design, verdict.problems);
    }
    return answer;
}

// The design whose run wrote a folder's output.txt: its design listing read back
// as the dialogue reads answers.  Nothing when the log holds no whole listing.
std::optional<CoilDesign> logged_design(const std::filesystem::path& folder) {
    const std::optional<std::string> log = read_text_file(folder / kRunLogName);
    const std::optional<std::string> answers = log ? answers_from_listing(*log) : std::nullopt;
    if (!answers) {
        return std::nullopt;
    }
    ReadingSettings design_only;
    design_only.check = false;
    design_only.confirm = false;
    const DesignReading reading = read_answers_text(*answers, design_only);
    if (!reading.complete()) {
        return std::nullopt;
    }
    return reading.design;
}

// The design of a folder's input.txt, as the page shows it; null when it has none.
json folder_answers(const std::filesystem::path& folder) {
    const std::optional<std::string> text = read_text_file(folder / "input.txt");
    if (!text) {
        return nullptr;
    }
    const InputReading reading = read_input_text(*text);
    return reading.complete ? answers_object(reading.answers) : json(nullptr);
}

json inductance_json(const DesignVerdict& verdict, const DesignAnswers& answers) {
    const CoilDesign& d = verdict.design;
    const double metres_per_unit = d.Mult * kMetresPerInch;
    const Winding winding{d.SecD * metres_per_unit, d.SecL * metres_per_unit, d.SecT,
                          awg_diameter_inches(d.Sawg) * kMetresPerInch};
    const WindingFigures f = winding_figures(winding);
    const double computed = f.turns_fit ? f.round_wire : f.current_sheet;
    std::string entered_mh;
    for (const AnswerText& line : answers.lines) {
        if (line.question == 17) {
            entered_mh = line.text;
        }
    }
    const double entered_value = 1000.0 * d.SecInd;
    const double difference = 100 * (entered_value / (1000 * computed) - 1);
    const auto mH = [](double henries) { return significant(1000 * henries, 5) + " mH"; };
    std::vector<std::string> lines;
    lines.push_back(labelled("Nagaoka's coefficient", significant(f.nagaoka, 6)));
    lines.push_back(labelled("Inductance as a current sheet", mH(f.current_sheet)));
    if (f.turns_fit) {
        lines.push_back(labelled("Inductance with round wire", mH(f.round_wire)));
    }
    lines.push_back(labelled("Wheeler's long-coil approximation", mH(f.wheeler)));
    lines.push_back(labelled("Length of wire", significant(f.wire_length, 5) + " m"));
    lines.push_back(
        labelled("DC resistance at 20 C (copper)", significant(f.resistance, 4) + " ohm"));
    if (!f.turns_fit) {
        lines.push_back(" The turns cannot fit on the winding length in one layer.");
    }
    for (std::string& line : lines) {
        while (!line.empty() && line.back() == '\n') {
            line.pop_back();
        }
    }
    return {{"inductance_mh", significant(1000 * computed, 5)},
            {"entered_mh", entered_mh},
            {"difference_percent", printf_string("%+.2f", difference)},
            {"turns_fit", f.turns_fit},
            {"lines", lines}};
}

const char* page_type(const std::string& path) {
    const auto ends = [&](const char* suffix) {
        const std::string s = suffix;
        return path.size() >= s.size() && path.compare(path.size() - s.size(), s.size(), s) == 0;
    };
    if (ends(".html")) {
        return "text/html; charset=utf-8";
    }
    if (ends(".js")) {
        return "text/javascript; charset=utf-8";
    }
    if (ends(".css")) {
        return "text/css; charset=utf-8";
    }
    if (ends(".png")) {
        return "image/png";
    }
    if (ends(".svg")) {
        return "image/svg+xml";
    }
    return "application/octet-stream";
}

} // namespace

StudioApi::StudioApi(std::filesystem::path folder, std::vector<PageFile> page)
    : folder_(std::move(folder)), page_(std::move(page)), cpus_(usable_cpus()),
      runs_(folder_, cpus_), sweeps_(folder_, cpus_) {
    for (PageFile& file : page_) {
        if (file.content_type == nullptr) {
            file.content_type = page_type(file.path);
        }
    }
}

ApiResponse StudioApi::serve_page(const std::string& path) const {
    const std::string wanted = path == "/" ? "/index.html" : path;
    for (const PageFile& file : page_) {
        if (wanted == file.path) {
            ApiResponse response;
            response.content_type = file.content_type;
            response.body.assign(reinterpret_cast<const char*>(file.bytes), file.size);
            response.headers.emplace_back("Cache-Control", "no-store");
            return response;
        }
    }
    return error_response(404, "No such page: " + path);
}

ApiResponse StudioApi::handle(const ApiRequest& request) {
    // Whatever fails is answered, so that the page can say what went wrong.
    try {
        return route(request);
    } catch (const std::exception& failure) {
        return error_response(500, std::string("The server failed: ") + failure.what());
    } catch (...) {
        return error_response(500, "The server failed.");
    }
}

std::string StudioApi::folder_name(const std::string& name) const {
    // The spelling on disk, which Windows would not tell by opening the folder.
    const auto lower = [](std::string text) {
        for (char& c : text) {
            c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        }
        return text;
    };
    const std::string wanted = lower(name);
    std::optional<std::string> found;
    std::error_code error;
    std::filesystem::directory_iterator entry(folder_, error);
    for (; !error && entry != std::filesystem::directory_iterator(); entry.increment(error)) {
        std::string known;
        try {
            known = entry->path().filename().string();
        } catch (const std::exception&) { // a name the narrow encoding cannot hold
            continue;
        }
        std::error_code ignored;
        if (known == name) {
            return known;
        }
        if (!found && lower(known) == wanted && entry->is_directory(ignored)) {
            found = known;
        }
    }
    return found.value_or(name);
}

std::vector<std::string> StudioApi::design_folders() const {
    std::vector<std::string> names;
    std::error_code error;
    std::filesystem::directory_iterator entry(folder_, error);
    for (; !error && entry != std::filesystem::directory_iterator(); entry.increment(error)) {
        std::string name;
        try {
            name = entry->path().filename().string();
        } catch (const std::exception&) { // a name the narrow encoding cannot hold
            continue;
        }
        std::error_code ignored;
        if (valid_design_name(name) && entry->is_directory(ignored) &&
            (std::filesystem::exists(entry->path() / "input.txt", ignored) ||
             std::filesystem::exists(entry->path() / kRunLogName, ignored))) {
            names.push_back(name);
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

bool StudioApi::running(const std::string& name) const {
    return runs_.running(name) || run_lock_holder(folder_ / name).has_value();
}

ApiResponse StudioApi::route(const ApiRequest& request) {
    const std::string path(target_path(request.target));
    const std::optional<std::vector<std::string>> segments = path_segments(path);
    if (!segments) {
        return error_response(400, "The request's path is badly escaped.");
    }
    const std::vector<std::string>& s = *segments;
    const bool get = request.method == "GET" || request.method == "HEAD";
    const bool post = request.method == "POST";
    if (s.empty() || s[0] != "api") {
        return get ? serve_page(path) : error_response(405, "Only GET is served here.");
    }
    if (s.size() == 2 && s[1] == "questions" && get) {
        return json_response(200, questions_json());
    }
    if (s.size() == 2 && s[1] == "check" && post) {
        DesignAnswers answers;
        if (auto error = body_answers(request.body, answers)) {
            return error_response(*error);
        }
        return json_response(200, check_json(check_design(answers)));
    }
    if (s.size() == 2 && s[1] == "read-input" && post) {
        json object;
        if (auto error = parse_body(request.body, object)) {
            return error_response(*error);
        }
        const auto text = object.find("text");
        if (text == object.end() || !text->is_string()) {
            return error_response(400, "The request lacks \"text\", the input.txt text.");
        }
        const std::string& file = text->get_ref<const std::string&>();
        if (file.size() > kLargestInputText) {
            return error_response(413, "An input.txt of more than 256 KiB is refused.");
        }
        const InputReading reading = read_input_text(file);
        return json_response(200, {{"answers", answers_object(reading.answers)},
                                   {"complete", reading.complete},
                                   {"refusals", refusals_json(reading.refusals)},
                                   {"notes", reading.notes},
                                   {"problems", problems_json(reading.reading.problems)}});
    }
    if (s.size() == 2 && s[1] == "input-text" && post) {
        DesignAnswers answers;
        if (auto error = body_answers(request.body, answers)) {
            return error_response(*error);
        }
        return json_response(200, {{"text", answers_file_text(answers)}});
    }
    if (s.size() == 2 && s[1] == "inductance" && post) {
        DesignAnswers answers;
        if (auto error = body_answers(request.body, answers)) {
            return error_response(*error);
        }
        const DesignVerdict verdict = check_design(answers);
        if (!verdict.complete) {
            return json_response(400, {{"error", "The dialogue refuses the design."},
                                       {"refusals", refusals_json(verdict.refusals)}});
        }
        // The check of orvalix-inductance, with its words.
        const CoilDesign& d = verdict.design;
        const std::string question = "question ";
        if (const std::optional<std::string> problem = winding_problem(
                {d.SecD, d.SecL, d.SecT, d.Sawg, question + "13 (secondary diameter)",
                 question + "14 (winding length)", question + "15 (turns)",
                 question + "16 (wire gauge)"})) {
            return error_response(400, as_sentence(*problem));
        }
        return json_response(200, inductance_json(verdict, answers));
    }
    if (s.size() == 2 && s[1] == "resonance" && post) {
        DesignAnswers answers;
        if (auto error = body_answers(request.body, answers)) {
            return error_response(*error);
        }
        const DesignVerdict verdict = check_design(answers);
        if (!verdict.complete) {
            return json_response(400, {{"error", "The dialogue refuses the design."},
                                       {"refusals", refusals_json(verdict.refusals)}});
        }
        const ResonanceAnswer answer = resonance_figures(verdict.design);
        return json_response(answer.status, answer.body);
    }
    if (s.size() == 2 && s[1] == "primary" && post) {
        return primary_request(request.body);
    }
    if (s.size() == 2 && s[1] == "designs" && get) {
        json list = json::array();
        const std::vector<std::string> names = design_folders();
        for (const std::string& name : names) {
            list.push_back({{"name", name},
                            {"answers", folder_answers(folder_ / name)},
                            {"last", runs_.last_json(name)},
                            {"running", running(name)}});
        }
        return json_response(200, list);
    }
    if (s.size() >= 3 && s[1] == "designs") {
        return design_request(request, s);
    }
    return error_response(404, "No such request: " + request.method + " " + path);
}

ApiResponse StudioApi::design_request(const ApiRequest& request,
                                      const std::vector<std::string>& s) {
    if (!valid_design_name(s[2])) {
        return error_response(400, "A design's name is 1 to 64 letters, digits, blanks, '_', '.' "
                                   "or '-', beginning with a letter or digit, not ending in a "
                                   "blank or '.', and not a device name of Windows (CON, PRN, "
                                   "AUX, NUL, COM1 to COM9, LPT1 to LPT9).");
    }
    // Names that differ in case only are one design, as on Windows.
    const std::string name = folder_name(s[2]);
    const std::filesystem::path folder = folder_ / name;
    const bool exists = std::filesystem::is_directory(folder);
    const std::string& method = request.method;
    if (s.size() == 3 && method == "PUT") {
        DesignAnswers answers;
        if (auto error = body_answers(request.body, answers)) {
            return error_response(*error);
        }
        const DesignVerdict verdict = check_design(answers);
        if (!verdict.refusals.empty()) {
            return json_response(400, {{"error", "The dialogue refuses an answer."},
                                       {"refusals", refusals_json(verdict.refusals)}});
        }
        if (runs_.running(name)) {
            return error_response(409, "The design \"" + name + "\" is calculating.");
        }
        if (const std::optional<long> holder = run_lock_holder(folder)) {
            return error_response(
                409,
                "Another program" +
                    (*holder > 0 ? " (process " + std::to_string(*holder) + ")" : std::string()) +
                    " is calculating in the folder \"" + name +
                    "\": its input.txt is not replaced under it.");
        }
        std::error_code error;
        std::filesystem::create_directory(folder, error);
        std::ofstream file(folder / "input.txt", std::ios::binary | std::ios::trunc);
        file << answers_file_text(answers);
        file.close();
        if (!file) {
            return error_response(500, "Cannot write " + (folder / "input.txt").string() + ".");
        }
        return json_response(
            200, {{"saved", true}, {"warnings", verdict.warnings}, {"errors", verdict.errors}});
    }
    if (!exists) {
        return error_response(404, "There is no design \"" + name + "\".");
    }
    if (s.size() == 3 && method == "GET") {
        json passes = json::array();
        if (const auto run = runs_.find(name)) {
            const std::lock_guard<std::mutex> hold(run->mutex);
            for (const PrintedPass& pass : run->passes) {
                passes.push_back(pass_json(pass));
            }
        } else if (const std::optional<LoggedRun> logged = logged_run(folder)) {
            for (const PrintedPass& pass : logged->table) {
                passes.push_back(pass_json(pass));
            }
        }
        return json_response(200, {{"name", name},
                                   {"answers", folder_answers(folder)},
                                   {"last", runs_.last_json(name)},
                                   {"running", running(name)},
                                   {"passes", passes}});
    }
    if (s.size() == 4 && s[3] == "calculate" && method == "POST") {
        const std::optional<std::string> text = read_text_file(folder / "input.txt");
        if (!text) {
            return error_response(404, "The design \"" + name + "\" has no input.txt.");
        }
        // Exactly as orvalix reads it, confirmation included.
        if (is_utf16_text(*text)) {
            return json_response(400, {{"error", "orvalix does not calculate this input.txt."},
                                       {"reasons", {trimmed_message(kAnswersUtf16)}}});
        }
        const DesignReading reading = read_answers_text(*text);
        if (!reading.confirmed()) {
            return json_response(400, {{"error", "orvalix does not calculate this input.txt."},
                                       {"reasons", reading.reasons()},
                                       {"refusals", refusals_json(reading.refusals)},
                                       {"errors", problem_messages(reading.problems)},
                                       {"problems", problems_json(reading.problems)}});
        }
        if (auto error = runs_.start(name, reading.design)) {
            return error_response(*error);
        }
        return json_response(202, {{"started", true}});
    }
    if (s.size() == 4 && s[3] == "sweep" && method == "POST") {
        json object;
        if (auto error = parse_body(request.body, object)) {
            return error_response(*error);
        }
        SweepRequest sweep;
        if (auto error = decode_sweep(object, sweep)) {
            return error_response(*error);
        }
        if (auto error = sweeps_.start(name, sweep)) {
            return error_response(*error);
        }
        return json_response(202, {{"started", true}});
    }
    if (s.size() == 5 && s[3] == "sweep" && s[4] == "stop" && method == "POST") {
        if (!sweeps_.stop(name)) {
            return error_response(409, "No sweep of the design \"" + name + "\" is calculating.");
        }
        return json_response(200, {{"stopping", true}});
    }
    if (s.size() == 4 && s[3] == "sweep" && method == "GET") {
        return json_response(200, sweeps_.state(name));
    }
    if (s.size() == 4 && s[3] == "stop" && method == "POST") {
        if (!runs_.stop(name)) {
            if (run_lock_holder(folder)) {
                return error_response(409, "Another program is calculating the design \"" + name +
                                               "\": stop it where it runs.");
            }
            return error_response(409, "The design \"" + name + "\" is not calculating.");
        }
        return json_response(200, {{"stopping", true}});
    }
    if (s.size() == 4 && s[3] == "passes" && method == "GET") {
        std::size_t from = 0;
        if (const std::optional<std::string> text = query_parameter(request.target, "from")) {
            // Digits only: stoul would read "-1" as the largest index.
            const auto [end, error] =
                std::from_chars(text->data(), text->data() + text->size(), from);
            if (text->empty() || error != std::errc() || end != text->data() + text->size()) {
                return error_response(400, "\"from\" must be a pass index: 0 or more.");
            }
        }
        return json_response(200, runs_.passes_after(name, from, kLongestPoll));
    }
    if (s.size() == 4 && s[3] == "field" && method == "GET") {
        // The unit and cell size of the design the dumps were made from, as its run
        // log lists it (the dumps hold neither); input.txt may have been saved since.
        std::optional<CoilDesign> made_from = logged_design(folder);
        if (!made_from) {
            if (const std::optional<std::string> text = read_text_file(folder / "input.txt")) {
                const DesignReading reading = read_answers_text(*text);
                if (reading.complete()) {
                    made_from = reading.design;
                }
            }
        }
        const bool known = made_from.has_value();
        std::optional<json> view =
            read_field_view(folder, known ? made_from->Mult : 1.0, known ? made_from->TermV : 0.0);
        if (!view) {
            return error_response(404, "The design \"" + name + "\" has no dumps yet.");
        }
        (*view)["unit"] = known ? unit_name(made_from->MultD) : "in";
        (*view)["cell"] = known ? design_drawing(*made_from, {})["cell"] : json(nullptr);
        return json_response(200, *view);
    }
    return error_response(404, "No such request: " + method + " " + request.target);
}

ApiResponse StudioApi::primary_request(const std::string& body) const {
    DesignAnswers answers;
    json object;
    if (auto error = body_answers(body, answers, &object)) {
        return error_response(*error);
    }
    const DesignVerdict verdict = check_design(answers);
    if (!verdict.complete) {
        return json_response(400, {{"error", "The dialogue refuses the design."},
                                   {"refusals", refusals_json(verdict.refusals)}});
    }
    PrimaryQuestion question;
    question.design = verdict.design;
    const auto text_of = [&object](const char* name) -> std::optional<std::string> {
        const auto member = object.find(name);
        if (member == object.end()) {
            return std::nullopt;
        }
        return member->is_string() ? member->get<std::string>() : member->dump();
    };
    // The limits and checks of orvalix-primary, with its words.
    std::string why;
    const std::optional<std::string> turns = text_of("turns");
    if (!turns) {
        return error_response(400, "The primary needs \"turns\", the primary's turns.");
    }
    const std::optional<double> turn_count = parse_plain_number(*turns, 1, kMostPrimaryTurns, &why);
    if (!turn_count) {
        return error_response(400, "\"turns\": " + why);
    }
    question.turns = static_cast<float>(*turn_count);
    const std::optional<std::string> conductor = text_of("conductor");
    const std::optional<std::string> awg = text_of("awg");
    if (conductor && awg) {
        return error_response(400, "\"conductor\" and \"awg\" exclude each other.");
    }
    if (conductor) {
        const std::optional<double> diameter =
            parse_plain_number(*conductor, 0, kLargestConductor, &why);
        if (!diameter) {
            return error_response(400, "\"conductor\": " + why);
        }
        if (!(*diameter > 0)) {
            return error_response(400,
                                  "\"conductor\": must be greater than zero, not " + *conductor);
        }
        question.conductor = static_cast<float>(*diameter);
    } else if (awg) {
        const std::optional<double> gauge = parse_wire_gauge(*awg, &why);
        if (!gauge) {
            return error_response(400, "\"awg\": " + why);
        }
        question.conductor = awg_diameter_inches(*gauge) / verdict.design.Mult;
    } else {
        return error_response(400, "The primary needs \"conductor\" (its diameter) or \"awg\".");
    }
    if (const std::optional<std::string> problem =
            primary_case_problem(verdict.design, question.conductor, "")) {
        return error_response(400, as_sentence(*problem));
    }
    const std::optional<std::string> tank = text_of("tank_capacitance");
    const std::optional<double> farads = tank ? parse_capacitance_farads(*tank) : std::nullopt;
    if (!farads) {
        return error_response(400, "\"tank_capacitance\" must be a capacitance with its unit, "
                                   "such as \"20nF\".");
    }
    question.tank = *farads;
    if (const std::optional<std::string> frequency = text_of("frequency")) {
        const std::optional<double> hertz = parse_frequency_hz(*frequency);
        if (!hertz) {
            return error_response(400, "\"frequency\" must be a frequency with its unit, such as "
                                       "\"204.05kHz\".");
        }
        question.frequency = *hertz;
        question.frequency_source = "as given";
    } else if (const std::optional<std::string> design = text_of("design")) {
        if (!valid_design_name(*design)) {
            return error_response(400, "No design may be named \"" + *design + "\".");
        }
        const std::optional<LoggedRun> logged = logged_run(folder_ / *design);
        if (!logged || logged->end == LoggedEnd::Unfinished) {
            return error_response(400, "The design \"" + *design +
                                           "\" has no finished run: give the frequency.");
        }
        // The run's frequency is the secondary's only when it ran the design asked about.
        const std::optional<CoilDesign> ran = logged_design(folder_ / *design);
        if (!ran || design_listing(*ran, ListingStyle::RunLog) !=
                        design_listing(verdict.design, ListingStyle::RunLog)) {
            return error_response(400, "The design \"" + *design + "\"'s " + kRunLogName +
                                           " belongs to another design: Calculate first, "
                                           "or give the frequency.");
        }
        question.frequency = std::stod(logged->last.frequency);
        question.frequency_source =
            *design + "/output.txt, pass " + std::to_string(logged->last.count);
        question.frequency_from_run = true;
    } else {
        return error_response(400, "The primary needs \"frequency\" or a \"design\" with a run.");
    }
    return json_response(200, primary_figures(question));
}

} // namespace orvalix::studio
