#include "programs/sweep/sweep_command.h"

#include "base/coil_design.h"
#include "dialogue/answer_lines.h"
#include "dialogue/answer_reader.h"
#include "dialogue/console.h"
#include "dialogue/parameter_dialogue.h"
#include "field/grid_layout.h"
#include "platform/memory_info.h"
#include "platform/worker_group.h"
#include "programs/command_line.h"
#include "reports/file_writer.h"
#include "reports/run_log.h"
#include "study/calculation.h"
#include "study/variant_run.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <string_view>

namespace orvalix {

namespace {

constexpr const char* kProgram = "orvalix-sweep";
constexpr const char* kSweepFolder = "sweep";
constexpr const char* kTableName = "sweep.csv";
constexpr const char* kJobListName = "jobs.txt";
constexpr const char* kJobConsoleName = "console.txt";
constexpr long long kMostVariants = 10000;

using Failure = CommandFailure;

Failure usage_error(const std::string& what) {
    return orvalix::usage_error(kProgram, what);
}

Failure bad_value(const std::string& what) {
    return Failure{1, std::string(kProgram) + ": " + what};
}

std::string usage_text() {
    std::string text =
        "Usage: orvalix-sweep --vary NAME=FROM:TO:STEP [--vary NAME=FROM:TO:STEP]\n"
        "                     [--input FILE] [--dumps]\n"
        "       orvalix-sweep --target-frequency F --vary NAME=FROM:TO[:STEP] [--input FILE]\n"
        "       orvalix-sweep --prepare DIR --vary NAME=FROM:TO:STEP ... [--program PATH]\n"
        "       orvalix-sweep --collect DIR\n"
        "\n"
        "Calculates variants of the design in input.txt, each with the answer to one\n"
        "question replaced, exactly as orvalix calculates it, several at once on the\n"
        "CPUs this process may use.  Variant VALUE of NAME is written to\n"
        "sweep/NAME=VALUE/input.txt and calculated in that folder (its output.txt).\n"
        "A second --vary makes a grid: sweep/NAME1=V1/NAME2=V2/.  The table of the\n"
        "results goes to standard output and to sweep/sweep.csv; a variant that the\n"
        "dialogue refuses, or that cannot be calculated, is a row that says why.\n"
        "Running the same sweep again reuses every variant whose output.txt shows a\n"
        "finished run.\n"
        "\n"
        "  --vary NAME=FROM:TO:STEP  the values FROM, FROM + STEP, ... up to TO of the\n"
        "                   answer to question NAME (a name below, or its number),\n"
        "                   in the design's unit\n"
        "  --input FILE     the design to vary instead of input.txt\n"
        "  --dumps          write each variant's grid dumps too (diag.csv, voutput.csv,\n"
        "                   soutput.csv)\n"
        "  --jobs N         calculate at most N variants at once (default: one per CPU\n"
        "                   this process may use); the CPUs are shared out among them\n"
        "  --target-frequency F\n"
        "                   search the value of the one --vary answer between FROM and\n"
        "                   TO that gives F (200kHz, 0.2MHz or 200000Hz): the two\n"
        "                   neighbouring values, a grid cell apart (or STEP), whose\n"
        "                   frequencies lie either side of F, and the value between\n"
        "                   them interpolated\n"
        "  --prepare DIR    only write the variants' folders into DIR, with DIR/jobs.txt:\n"
        "                   one line per folder that runs orvalix there, for GNU\n"
        "                   parallel or any batch scheduler\n"
        "  --program PATH   the orvalix that the lines of jobs.txt run (default: orvalix)\n"
        "  --collect DIR    tabulate the results of the folders in DIR (DIR/sweep.csv)\n"
        "  --help           print this text\n"
        "\n"
        "Questions (NAME, or its number):\n";
    for (const QuestionName& question : question_names()) {
        char line[160];
        std::snprintf(line, sizeof line, "  %2d  %-24s %s\n", question.number, question.name,
                      question.meaning);
        text += line;
    }
    text += "\n"
            "Exit status: 0 after the table, also when variants were refused; 1 for a bad\n"
            "value; 2 for a usage error.\n";
    return text;
}

// ---------------------------------------------------------------- values

// A decimal as typed: an optional sign, digits, optionally a point and digits.
struct Decimal {
    long long units = 0; // the value times 10^decimals
    int decimals = 0;
};

std::optional<Decimal> parse_decimal(const std::string& text) {
    std::size_t at = 0;
    bool negative = false;
    if (at < text.size() && (text[at] == '-' || text[at] == '+')) {
        negative = text[at] == '-';
        ++at;
    }
    Decimal value;
    bool digits = false;
    bool point = false;
    for (; at < text.size(); ++at) {
        const char ch = text[at];
        if (ch == '.' && !point) {
            point = true;
            continue;
        }
        if (ch < '0' || ch > '9' || value.units > 100000000000000LL) {
            return std::nullopt;
        }
        digits = true;
        value.units = value.units * 10 + (ch - '0');
        if (point) {
            ++value.decimals;
        }
    }
    if (!digits || value.decimals > 9) {
        return std::nullopt;
    }
    if (negative) {
        value.units = -value.units;
    }
    return value;
}

long long scaled(const Decimal& value, int decimals) {
    long long units = value.units;
    for (int i = value.decimals; i < decimals; ++i) {
        units *= 10;
    }
    return units;
}

std::string decimal_text(long long units, int decimals) {
    const bool negative = units < 0;
    const unsigned long long magnitude = negative ? 0ULL - static_cast<unsigned long long>(units)
                                                  : static_cast<unsigned long long>(units);
    std::string digits = std::to_string(magnitude);
    if (decimals > 0) {
        while (digits.size() <= static_cast<std::size_t>(decimals)) {
            digits.insert(0, "0");
        }
        digits.insert(digits.size() - static_cast<std::size_t>(decimals), ".");
    }
    return (negative && magnitude != 0 ? "-" : "") + digits;
}

// A value in plain decimals with at most `decimals` of them, trailing zeros cut.
std::string number_text(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    std::string result = text;
    if (result.find('.') != std::string::npos) {
        while (result.back() == '0') {
            result.pop_back();
        }
        if (result.back() == '.') {
            result.pop_back();
        }
    }
    if (result == "-0") {
        result = "0";
    }
    return result;
}

struct Variation {
    QuestionName question;
    std::string from;
    std::string to;
    std::optional<std::string> step;
    std::vector<std::string> values; // when STEP is given: FROM, FROM + STEP, ... TO
};

std::optional<Failure> parse_variation(const std::string& text, Variation& variation) {
    const std::size_t equals = text.find('=');
    if (equals == std::string::npos) {
        return usage_error("--vary needs NAME=FROM:TO:STEP, not '" + text + "'");
    }
    const std::optional<QuestionName> question = find_question(text.substr(0, equals));
    if (!question) {
        return usage_error("--vary: no question is named '" + text.substr(0, equals) + "'");
    }
    variation.question = *question;
    std::vector<std::string> parts;
    std::stringstream range(text.substr(equals + 1));
    for (std::string part; std::getline(range, part, ':');) {
        parts.push_back(part);
    }
    if (parts.size() < 2 || parts.size() > 3) {
        return usage_error("--vary " + std::string(question->name) + " needs FROM:TO:STEP, not '" +
                           text.substr(equals + 1) + "'");
    }
    std::optional<Decimal> numbers[3];
    for (std::size_t i = 0; i < parts.size(); ++i) {
        numbers[i] = parse_decimal(parts[i]);
        if (!numbers[i]) {
            return bad_value("--vary " + std::string(question->name) + ": '" + parts[i] +
                             "' is not a plain decimal number");
        }
    }
    variation.from = parts[0];
    variation.to = parts[1];
    const int decimals = std::max(
        {numbers[0]->decimals, numbers[1]->decimals, numbers[2] ? numbers[2]->decimals : 0});
    const long long from = scaled(*numbers[0], decimals);
    const long long to = scaled(*numbers[1], decimals);
    if (to < from) {
        return bad_value("--vary " + std::string(question->name) + ": TO (" + parts[1] +
                         ") is below FROM (" + parts[0] + ")");
    }
    if (parts.size() == 3) {
        variation.step = parts[2];
        const long long step = scaled(*numbers[2], decimals);
        if (step <= 0) {
            return bad_value("--vary " + std::string(question->name) +
                             ": STEP must be greater than zero, not " + parts[2]);
        }
        if ((to - from) / step + 1 > kMostVariants) {
            return bad_value("--vary " + std::string(question->name) + ": more than " +
                             std::to_string(kMostVariants) + " values");
        }
        for (long long value = from; value <= to; value += step) {
            variation.values.push_back(decimal_text(value, decimals));
        }
    }
    return std::nullopt;
}

std::optional<double> parse_frequency(const std::string& text) {
    std::string number = text;
    double scale = 1;
    const auto ends_with = [&number](std::string_view unit) {
        if (number.size() > unit.size()) {
            std::string end = number.substr(number.size() - unit.size());
            std::transform(end.begin(), end.end(), end.begin(),
                           [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
            if (end == unit) {
                number.erase(number.size() - unit.size());
                return true;
            }
        }
        return false;
    };
    if (ends_with("khz")) {
        scale = 1e3;
    } else if (ends_with("mhz")) {
        scale = 1e6;
    } else if (ends_with("hz")) {
        scale = 1;
    }
    while (!number.empty() && number.back() == ' ') {
        number.pop_back();
    }
    char* end = nullptr;
    const double value = std::strtod(number.c_str(), &end);
    if (number.empty() || *end != '\0' || !std::isfinite(value) || !(value > 0)) {
        return std::nullopt;
    }
    return value * scale;
}

// ---------------------------------------------------------------- the design

struct BaseDesign {
    std::string text;
    AnswerLines lines;
    CoilDesign design; // as the dialogue left it, lengths in the user's unit
};

std::optional<Failure> read_base(const std::filesystem::path& path, const std::string& shown,
                                 BaseDesign& base) {
    const std::optional<std::string> text = read_text_file(path);
    std::error_code error;
    if (!text || std::filesystem::is_directory(path, error)) {
        return bad_value("cannot read " + shown);
    }
    base.text = *text;
    base.lines = locate_answer_lines(base.text);
    std::istringstream in(base.text.rfind("\xEF\xBB\xBF", 0) == 0 ? base.text.substr(3)
                                                                  : base.text);
    std::ostringstream discard;
    ask_design(base.design, DialogueIo{in, discard});
    return std::nullopt;
}

std::optional<Failure> check_question(const BaseDesign& base, const std::string& shown,
                                      const QuestionName& question) {
    const auto found = base.lines.accepted_line.find(question.number);
    if (found == base.lines.accepted_line.end()) {
        if (base.lines.bare && question.number >= 18 && question.number <= 23) {
            return bad_value(shown + " describes a bare coil: question " +
                             std::to_string(question.number) + " (" + question.name +
                             ") is not asked");
        }
        return bad_value(shown + " ends before question " + std::to_string(question.number) + " (" +
                         question.name + ") is answered");
    }
    if (line_length(base.text, found->second) >= AnswerBuffer::kCapacity - 1) {
        return bad_value(shown + ": the answer to question " + std::to_string(question.number) +
                         " stands on a line longer than the dialogue reads at once");
    }
    return std::nullopt;
}

// ---------------------------------------------------------------- variants

struct Variant {
    std::vector<std::string> values; // one per variation
    std::filesystem::path folder;    // relative to the sweep's folder
    std::string label;               // "terminal-height=30"
    std::string text;                // its input.txt
    VariantResult result;
};

Variant make_variant(const BaseDesign& base, const std::vector<Variation>& variations,
                     const std::vector<std::string>& values) {
    Variant variant;
    variant.values = values;
    variant.text = base.text;
    for (std::size_t i = 0; i < variations.size(); ++i) {
        // Names come from the question table and values are plain decimals, so a
        // folder name holds no separator and no "..".
        const std::string part = std::string(variations[i].question.name) + "=" + values[i];
        variant.folder /= part;
        variant.label += (i > 0 ? " " : "") + part;
        variant.text = replace_line(
            variant.text, base.lines.accepted_line.at(variations[i].question.number), values[i]);
    }
    return variant;
}

// Writes the variant's input.txt unless it is there already with a finished run.
// Returns whether the variant must be calculated.
bool place_variant(const std::filesystem::path& root, Variant& variant, std::ostream& errors) {
    const std::filesystem::path folder = root / variant.folder;
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    const std::optional<std::string> present = read_text_file(folder / kAnswersFileName);
    if (present && *present == variant.text) {
        const std::optional<std::string> log = read_text_file(folder / kRunLogName);
        if (const std::optional<VariantResult> finished =
                log ? finished_run_in_log(*log) : std::nullopt) {
            variant.result = *finished;
            return false;
        }
    }
    ReportFiles files(folder, errors);
    files.remove_earlier(kRunLogName);
    files.remove_earlier(kJobConsoleName);
    if (!files.create(kAnswersFileName, variant.text)) {
        variant.result.end = VariantEnd::Failed;
        variant.result.reasons = {"cannot write " + (variant.folder / kAnswersFileName).string()};
        return false;
    }
    return true;
}

// ---------------------------------------------------------------- the table

std::string csv_field(const std::string& text) {
    if (text.find_first_of(",\"\n") == std::string::npos) {
        return text;
    }
    std::string quoted = "\"";
    for (const char ch : text) {
        quoted += ch;
        if (ch == '"') {
            quoted += '"';
        }
    }
    return quoted + "\"";
}

std::string joined(const std::vector<std::string>& parts, const char* separator) {
    std::string text;
    for (const std::string& part : parts) {
        text += (text.empty() ? "" : separator) + part;
    }
    return text;
}

std::string end_text(const VariantResult& result) {
    std::string text = variant_end_name(result.end);
    if (!result.reasons.empty()) {
        text += ": " + joined(result.reasons, "; ");
    }
    return text;
}

std::string csv_table(const std::vector<std::string>& names, const std::vector<Variant>& rows) {
    std::string text;
    for (const std::string& name : names) {
        text += name + ",";
    }
    text += "C_pF,F_kHz,passes,end,reason\n";
    for (const Variant& row : rows) {
        for (const std::string& value : row.values) {
            text += value + ",";
        }
        const VariantResult& r = row.result;
        text += r.capacitance_pf + "," +
                (r.has_figures() ? hertz_to_kilohertz(r.frequency_hz) : std::string()) + "," +
                (r.has_figures() ? std::to_string(r.passes) : std::string()) + "," +
                variant_end_name(r.end) + "," + csv_field(joined(r.reasons, "; ")) + "\n";
    }
    return text;
}

void print_table(std::ostream& out, const std::vector<std::string>& names,
                 const std::vector<Variant>& rows) {
    std::vector<std::vector<std::string>> cells;
    std::vector<std::string> header = names;
    header.insert(header.end(), {"C (pF)", "F (kHz)", "passes", "end"});
    cells.push_back(header);
    for (const Variant& row : rows) {
        std::vector<std::string> line = row.values;
        const VariantResult& r = row.result;
        line.push_back(r.has_figures() ? r.capacitance_pf : "-");
        line.push_back(r.has_figures() ? hertz_to_kilohertz(r.frequency_hz) : "-");
        line.push_back(r.has_figures() ? std::to_string(r.passes) : "-");
        line.push_back(end_text(r));
        cells.push_back(line);
    }
    std::vector<std::size_t> widths(header.size(), 0);
    for (const auto& line : cells) {
        for (std::size_t i = 0; i + 1 < line.size(); ++i) {
            widths[i] = std::max(widths[i], line[i].size());
        }
    }
    for (const auto& line : cells) {
        std::string text;
        for (std::size_t i = 0; i < line.size(); ++i) {
            text += " " + line[i];
            if (i + 1 < line.size()) {
                text.append(widths[i] - line[i].size() + 2, ' ');
            }
        }
        out << text << "\n";
    }
    out.flush();
}

bool numerically_before(const Variant& a, const Variant& b) {
    for (std::size_t i = 0; i < a.values.size() && i < b.values.size(); ++i) {
        const double x = std::strtod(a.values[i].c_str(), nullptr);
        const double y = std::strtod(b.values[i].c_str(), nullptr);
        if (x != y) {
            return x < y;
        }
    }
    return false;
}

// ---------------------------------------------------------------- running

std::string clock_text(double seconds) {
    const long long whole = std::llround(seconds);
    char text[32];
    if (whole >= 3600) {
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", whole / 3600, whole / 60 % 60,
                      whole % 60);
    } else {
        std::snprintf(text, sizeof text, "%lld:%02lld", whole / 60, whole % 60);
    }
    return text;
}

// Runs the variants that need it, several at once, and rewrites the sweep's table
// after each, so that the finished rows stay when the sweep is stopped.
class VariantRunner {
  public:
    VariantRunner(const SweepCommandIo& io, std::filesystem::path root, bool dumps, int jobs)
        : io_(io), root_(std::move(root)), dumps_(dumps), jobs_(jobs) {}

    // `on_finished` is called, one call at a time, as each variant finishes.
    void run(std::vector<Variant*> pending, const std::function<void()>& on_finished) {
        if (pending.empty()) {
            return;
        }
        const int most = jobs_ > 0 ? std::min(jobs_, io_.cpus) : io_.cpus;
        int runs = std::max(1, std::min(most, static_cast<int>(pending.size())));
        // One run per CPU while there are as many variants: the relaxation of a small
        // grid gains less from more threads than from another design beside it.
        const int threads = std::max(1, io_.cpus / runs);
        // Each run checks the memory it needs against what is free when it starts,
        // not counting the runs beside it: as many at once as the largest fits.
        const std::uint64_t largest = largest_memory(pending, threads);
        if (largest > 0) {
            const std::uint64_t fit =
                std::max<std::uint64_t>(1, available_memory_bytes() / largest);
            runs = static_cast<int>(std::min<std::uint64_t>(static_cast<std::uint64_t>(runs), fit));
        }
        std::vector<VariantProgress> progress(pending.size());
        std::vector<std::atomic<int>> state(pending.size()); // 0 waiting, 1 running, 2 done
        std::atomic<std::size_t> next{0};
        std::mutex mutex;
        std::condition_variable changed;
        std::size_t finished = 0;
        const auto started = std::chrono::steady_clock::now();

        const auto work = [&](int /*worker*/, int /*workers*/) {
            for (std::size_t i = next++; i < pending.size(); i = next++) {
                state[i] = 1;
                VariantResult result = run_variant(root_ / pending[i]->folder,
                                                   VariantSettings{dumps_, threads}, &progress[i]);
                std::lock_guard<std::mutex> lock(mutex);
                pending[i]->result = std::move(result);
                state[i] = 2;
                ++finished;
                on_finished();
                changed.notify_all();
            }
        };
        WorkerGroup group;
        if (group.start(runs, work) == 0) {
            work(0, 1);
        }
        {
            std::unique_lock<std::mutex> lock(mutex);
            while (finished < pending.size()) {
                changed.wait_for(lock, std::chrono::milliseconds(500));
                if (io_.show_progress) {
                    show_progress(pending, progress, state, finished, started);
                }
            }
        }
        group.join();
        if (io_.show_progress) {
            io_.errors << "\r\x1b[K" << std::flush;
        }
    }

  private:
    // The memory of the largest variant's calculation; 0 when none can be told.
    std::uint64_t largest_memory(const std::vector<Variant*>& pending, int threads) const {
        std::uint64_t largest = 0;
        for (const Variant* variant : pending) {
            const bool marked = variant->text.rfind("\xEF\xBB\xBF", 0) == 0;
            std::istringstream in(marked ? variant->text.substr(3) : variant->text);
            std::ostringstream discard;
            CoilDesign design;
            if (ask_design(design, DialogueIo{in, discard}) != DialogueOutcome::Completed) {
                continue;
            }
            const GridLayout layout = lay_onto_grid(design);
            if (!(layout.Wall >= 1 && layout.Ceil >= 1 && layout.Wall < 1e7f &&
                  layout.Ceil < 1e7f)) {
                continue;
            }
            largest =
                std::max(largest, calculation_memory_bytes(static_cast<std::int32_t>(layout.Wall),
                                                           static_cast<std::int32_t>(layout.Ceil),
                                                           dumps_, threads));
        }
        return largest;
    }

    void show_progress(const std::vector<Variant*>& pending,
                       const std::vector<VariantProgress>& progress,
                       const std::vector<std::atomic<int>>& state, std::size_t finished,
                       std::chrono::steady_clock::time_point started) {
        const double elapsed =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        std::string running;
        int shown = 0;
        for (std::size_t i = 0; i < pending.size(); ++i) {
            if (state[i] == 1) {
                if (shown++ < 4) {
                    running += (running.empty() ? "" : ", ") + pending[i]->label + " pass " +
                               std::to_string(progress[i].passes.load());
                }
            }
        }
        if (shown > 4) {
            running += ", ...";
        }
        std::string line =
            " " + std::to_string(finished) + " of " + std::to_string(pending.size()) + " done";
        if (!running.empty()) {
            line += "; running " + running;
        }
        line += "; " + clock_text(elapsed) + " elapsed";
        if (finished > 0) {
            const double per_variant = elapsed / static_cast<double>(finished);
            line += ", about " +
                    clock_text(per_variant * static_cast<double>(pending.size() - finished)) +
                    " left";
        }
        io_.errors << "\r\x1b[K" << line << std::flush;
    }

    const SweepCommandIo& io_;
    std::filesystem::path root_;
    bool dumps_;
    int jobs_; // the most variants at once; 0: one per CPU
};

// ---------------------------------------------------------------- the commands

struct Options {
    bool help = false;
    bool dumps = false;
    std::vector<std::string> vary;
    std::map<std::string, std::string> values; // input, target-frequency, prepare, collect, program
};

std::optional<Failure> parse_options(const std::vector<std::string>& arguments, Options& options) {
    static const std::set<std::string> kValued = {"input",   "target-frequency", "prepare",
                                                  "collect", "program",          "jobs"};
    LongOptions parsed;
    if (std::optional<Failure> failure = parse_long_options(kProgram, arguments, kValued, parsed,
                                                            OptionKinds{{"dumps"}, {"vary"}})) {
        return failure;
    }
    options.help = parsed.help;
    options.dumps = parsed.flags.count("dumps") > 0;
    options.vary = std::move(parsed.repeated["vary"]);
    options.values = std::move(parsed.values);
    return std::nullopt;
}

// A column's title: the question's name, and the design's unit for a length.
std::string column_title(const QuestionName& question, std::int32_t unit_choice) {
    static const char* const kUnits[] = {"mm", "cm", "in", "ft", "m"};
    std::string title = question.name;
    if (question.length && unit_choice >= 1 && unit_choice <= 5) {
        title += std::string(" (") + kUnits[unit_choice - 1] + ")";
    }
    return title;
}

std::vector<std::string> names_of(const std::vector<Variation>& variations,
                                  const BaseDesign& base) {
    std::vector<std::string> names;
    names.reserve(variations.size());
    for (const Variation& variation : variations) {
        names.push_back(column_title(variation.question, base.design.MultD));
    }
    return names;
}

std::vector<Variant> grid_of(const BaseDesign& base, const std::vector<Variation>& variations) {
    std::vector<Variant> variants;
    if (variations.size() == 1) {
        for (const std::string& value : variations[0].values) {
            variants.push_back(make_variant(base, variations, {value}));
        }
    } else {
        for (const std::string& first : variations[0].values) {
            for (const std::string& second : variations[1].values) {
                variants.push_back(make_variant(base, variations, {first, second}));
            }
        }
    }
    return variants;
}

std::string shell_quoted(const std::string& text) {
    std::string quoted = "'";
    for (const char ch : text) {
        if (ch == '\'') {
            quoted += "'\\''";
        } else {
            quoted += ch;
        }
    }
    return quoted + "'";
}

int prepare(const std::vector<Variation>& variations, const BaseDesign& base,
            const std::filesystem::path& root, const std::string& program,
            const SweepCommandIo& io) {
    std::vector<Variant> variants = grid_of(base, variations);
    std::string jobs;
    std::size_t finished = 0;
    for (Variant& variant : variants) {
        // A folder that holds a finished run of the same design needs no job.
        if (!place_variant(root, variant, io.errors)) {
            ++finished;
            continue;
        }
        // One calculation per line, in the variant's folder.  setsid detaches it from
        // any terminal, so that orvalix's closing prompt finds no keyboard to wait for.
        jobs += "cd " + shell_quoted(variant.folder.generic_string()) + " && setsid -w " +
                shell_quoted(program) + " >" + kJobConsoleName + " 2>&1 </dev/null\n";
    }
    ReportFiles files(root, io.errors);
    if (!files.create(kJobListName, jobs)) {
        return 1;
    }
    io.out << " " << variants.size() << " variant folders";
    if (finished > 0) {
        io.out << ", " << finished << " of them with a finished run,";
    }
    io.out << " and the job list " << (root / kJobListName).generic_string() << "\n";
    return 0;
}

// The folders NAME=VALUE (or NAME1=V1/NAME2=V2) of `root` with an input.txt.
std::vector<Variant> folders_in(const std::filesystem::path& root,
                                std::vector<std::string>& names) {
    std::vector<Variant> variants;
    std::error_code error;
    const auto split =
        [](const std::string& part) -> std::optional<std::pair<std::string, std::string>> {
        const std::size_t equals = part.find('=');
        if (equals == std::string::npos || !find_question(part.substr(0, equals)) ||
            !parse_decimal(part.substr(equals + 1))) {
            return std::nullopt;
        }
        return std::make_pair(part.substr(0, equals), part.substr(equals + 1));
    };
    for (std::filesystem::recursive_directory_iterator it(root, error), end; !error && it != end;
         it.increment(error)) {
        if (it.depth() > 2 || it->path().filename() != kAnswersFileName) {
            continue;
        }
        const std::filesystem::path relative = it->path().parent_path().lexically_relative(root);
        Variant variant;
        std::vector<std::string> these;
        bool fits = !relative.empty();
        for (const std::filesystem::path& part : relative) {
            const auto named = split(part.string());
            if (!named) {
                fits = false;
                break;
            }
            these.push_back(named->first);
            variant.values.push_back(named->second);
        }
        if (!fits || (!names.empty() && these != names)) {
            continue;
        }
        names = these;
        variant.folder = relative;
        variant.label = joined(these, " ");
        variants.push_back(std::move(variant));
    }
    std::sort(variants.begin(), variants.end(), numerically_before);
    return variants;
}

int collect(const std::filesystem::path& root, const SweepCommandIo& io) {
    std::vector<std::string> names;
    std::vector<Variant> variants = folders_in(root, names);
    if (variants.empty()) {
        io.errors << kProgram << ": no variant folders NAME=VALUE with an input.txt in "
                  << root.generic_string() << "\n";
        return 1;
    }
    for (Variant& variant : variants) {
        variant.result = collect_variant(root / variant.folder);
    }
    // The unit, as the first variant's dialogue reads it.
    BaseDesign first;
    read_base(root / variants.front().folder / kAnswersFileName, kAnswersFileName, first);
    for (std::string& name : names) {
        name = column_title(*find_question(name), first.design.MultD);
    }
    print_table(io.out, names, variants);
    ReportFiles files(root, io.errors);
    files.create(kTableName, csv_table(names, variants));
    return 0;
}

int sweep(const std::vector<Variation>& variations, const BaseDesign& base, bool dumps, int jobs,
          const SweepCommandIo& io) {
    const std::filesystem::path root = io.directory / kSweepFolder;
    std::vector<Variant> variants = grid_of(base, variations);
    std::vector<Variant*> pending;
    for (Variant& variant : variants) {
        if (place_variant(root, variant, io.errors)) {
            pending.push_back(&variant);
        }
    }
    const std::vector<std::string> names = names_of(variations, base);
    ReportFiles files(root, io.errors);
    VariantRunner runner(io, root, dumps, jobs);
    runner.run(pending, [&] {
        files.replace(kTableName, [&](const ReportFiles::ChunkWriter& write) {
            write(csv_table(names, variants));
        });
    });
    files.replace(kTableName, [&](const ReportFiles::ChunkWriter& write) {
        write(csv_table(names, variants));
    });
    print_table(io.out, names, variants);
    return 0;
}

// The lattice of the search: FROM + k * step for k = 0 .. count, both ends on it.
struct Lattice {
    double from = 0;
    double step = 0;
    long long count = 0;
    int decimals = 4;
    std::string value(long long k) const {
        return number_text(from + step * static_cast<double>(k), decimals);
    }
};

Lattice search_lattice(const Variation& variation, const BaseDesign& base) {
    Lattice lattice;
    lattice.from = std::strtod(variation.from.c_str(), nullptr);
    const double to = std::strtod(variation.to.c_str(), nullptr);
    double step = 0;
    if (variation.step) {
        step = std::strtod(variation.step->c_str(), nullptr);
    } else if (variation.question.length) {
        // One grid cell of the design as given: a length moves the design on the grid
        // in whole cells, so values closer than that give the same frequency.
        const double AcF = snapped_grid_scale(base.design);
        step = AcF > 0 ? 1.0 / AcF : (to - lattice.from) / 100;
    } else if (variation.question.number == 1) {
        step = 1;
    } else {
        step = (to - lattice.from) / 1000;
    }
    lattice.count = step > 0 ? std::max(1LL, std::llround((to - lattice.from) / step)) : 1;
    lattice.count = std::min(lattice.count, kMostVariants);
    lattice.step = (to - lattice.from) / static_cast<double>(lattice.count);
    const int from_decimals = parse_decimal(variation.from)->decimals;
    lattice.decimals = std::max(from_decimals, 4);
    return lattice;
}

int search(const Variation& variation, double target, const BaseDesign& base, int jobs,
           const SweepCommandIo& io) {
    const std::filesystem::path root = io.directory / kSweepFolder;
    const Lattice lattice = search_lattice(variation, base);
    std::map<long long, Variant> done;
    const std::vector<std::string> names = names_of({variation}, base);
    ReportFiles files(root, io.errors);
    const auto rows = [&done] {
        std::vector<Variant> list;
        list.reserve(done.size());
        for (const auto& [k, variant] : done) {
            list.push_back(variant);
        }
        return list;
    };
    const auto write_table = [&] {
        files.replace(kTableName, [&](const ReportFiles::ChunkWriter& write) {
            write(csv_table(names, rows()));
        });
    };
    VariantRunner runner(io, root, false, jobs);
    const auto evaluate = [&](const std::set<long long>& points) {
        std::vector<long long> order;
        for (const long long k : points) {
            if (done.count(k) == 0) {
                done.emplace(k, make_variant(base, {variation}, {lattice.value(k)}));
                order.push_back(k);
            }
        }
        std::vector<Variant*> pending;
        for (const long long k : order) {
            if (place_variant(root, done.at(k), io.errors)) {
                pending.push_back(&done.at(k));
            }
        }
        runner.run(pending, write_table);
        write_table();
    };
    const auto side = [&](long long k) { return done.at(k).result.frequency() >= target; };
    const auto kilohertz = [&](long long k) {
        return hertz_to_kilohertz(done.at(k).result.frequency_hz) + " kHz";
    };

    evaluate({0, lattice.count});
    for (const long long end : {0LL, lattice.count}) {
        if (!done.at(end).result.has_figures()) {
            print_table(io.out, names, rows());
            io.out << " " << variation.question.name << " = " << done.at(end).values[0]
                   << " gives no frequency (" << end_text(done.at(end).result) << "): no search.\n";
            return 1;
        }
    }
    const std::string target_text = number_text(target / 1000, 6) + " kHz";
    if (side(0) == side(lattice.count)) {
        print_table(io.out, names, rows());
        io.out << " The target " << target_text
               << " lies outside the range: " << variation.question.name << " = "
               << done.at(0).values[0] << " gives " << kilohertz(0) << ", "
               << variation.question.name << " = " << done.at(lattice.count).values[0] << " gives "
               << kilohertz(lattice.count) << ".\n";
        return 0;
    }
    long long lo = 0;
    long long hi = lattice.count;
    while (hi - lo > 1) {
        // A secant step between the bracketing values, and the rest of the CPUs'
        // worth of runs spread evenly over the bracket.
        const double f_lo = done.at(lo).result.frequency();
        const double f_hi = done.at(hi).result.frequency();
        std::set<long long> points;
        const long long inside = hi - lo - 1;
        const int runs = jobs > 0 ? std::min(jobs, io.cpus) : io.cpus;
        const long long spread = std::min<long long>(std::max(1, runs), inside);
        if (f_hi != f_lo) {
            const double guess = static_cast<double>(lo) +
                                 (target - f_lo) / (f_hi - f_lo) * static_cast<double>(hi - lo);
            points.insert(std::clamp(std::llround(guess), lo + 1, hi - 1));
        }
        for (long long i = 1; static_cast<long long>(points.size()) < spread && i <= spread; ++i) {
            points.insert(lo + (hi - lo) * i / (spread + 1));
        }
        points.insert(lo + (hi - lo) / 2);
        evaluate(points);
        // The bracket narrows to the first neighbouring pair with the target between.
        long long previous = lo;
        for (auto it = done.upper_bound(lo); it != done.end() && it->first <= hi; ++it) {
            if (!it->second.result.has_figures()) {
                io.out << " " << variation.question.name << " = " << it->second.values[0]
                       << " gives no frequency (" << end_text(it->second.result)
                       << "): no search.\n";
                print_table(io.out, names, rows());
                return 1;
            }
            if (side(it->first) != side(previous)) {
                lo = previous;
                hi = it->first;
                break;
            }
            previous = it->first;
        }
    }
    print_table(io.out, names, rows());
    const double f_lo = done.at(lo).result.frequency();
    const double f_hi = done.at(hi).result.frequency();
    const double v_lo = std::strtod(done.at(lo).values[0].c_str(), nullptr);
    const double v_hi = std::strtod(done.at(hi).values[0].c_str(), nullptr);
    const double between =
        f_hi == f_lo ? v_lo : v_lo + (target - f_lo) / (f_hi - f_lo) * (v_hi - v_lo);
    io.out << " The target " << target_text << " lies between " << variation.question.name << " = "
           << done.at(lo).values[0] << " (" << kilohertz(lo) << ") and " << variation.question.name
           << " = " << done.at(hi).values[0] << " (" << kilohertz(hi) << ").\n";
    io.out << " Interpolated between them: " << variation.question.name << " = "
           << number_text(between, lattice.decimals) << ".\n";
    return 0;
}

std::optional<Failure> run(const std::vector<std::string>& arguments, const SweepCommandIo& io,
                           int& status) {
    Options options;
    if (std::optional<Failure> failure = parse_options(arguments, options)) {
        return failure;
    }
    if (options.help) {
        io.out << usage_text();
        status = 0;
        return std::nullopt;
    }
    const auto has = [&options](const char* name) { return options.values.count(name) > 0; };
    if (has("collect")) {
        if (!options.vary.empty() || has("input") || has("prepare") || has("target-frequency") ||
            has("program") || options.dumps) {
            return usage_error("--collect takes no other option");
        }
        status = collect(io.directory / options.values.at("collect"), io);
        return std::nullopt;
    }
    if (options.vary.empty()) {
        return usage_error("give what to vary: --vary NAME=FROM:TO:STEP");
    }
    if (options.vary.size() > 2) {
        return usage_error("--vary is given more than twice; a sweep varies one or two answers");
    }
    if (has("program") && !has("prepare")) {
        return usage_error("--program goes with --prepare");
    }
    std::vector<Variation> variations(options.vary.size());
    for (std::size_t i = 0; i < options.vary.size(); ++i) {
        if (std::optional<Failure> failure = parse_variation(options.vary[i], variations[i])) {
            return failure;
        }
    }
    if (variations.size() == 2 && variations[0].question.number == variations[1].question.number) {
        return usage_error("both --vary options name question " +
                           std::to_string(variations[0].question.number));
    }
    std::optional<double> target;
    if (has("target-frequency")) {
        target = parse_frequency(options.values.at("target-frequency"));
        if (!target) {
            return bad_value("--target-frequency: '" + options.values.at("target-frequency") +
                             "' is not a frequency (200kHz, 0.2MHz, 200000Hz)");
        }
        if (variations.size() != 1 || has("prepare") || options.dumps) {
            return usage_error("--target-frequency takes one --vary NAME=FROM:TO and no "
                               "--prepare or --dumps");
        }
    } else {
        for (const Variation& variation : variations) {
            if (!variation.step) {
                return usage_error("--vary " + std::string(variation.question.name) +
                                   " needs a STEP: NAME=FROM:TO:STEP");
            }
        }
        if (variations.size() == 2 && static_cast<long long>(variations[0].values.size()) *
                                              static_cast<long long>(variations[1].values.size()) >
                                          kMostVariants) {
            return bad_value("more than " + std::to_string(kMostVariants) + " variants");
        }
    }
    int jobs = 0;
    if (has("jobs")) {
        const std::string& text = options.values.at("jobs");
        char* end = nullptr;
        const long value = std::strtol(text.c_str(), &end, 10);
        if (text.empty() || *end != '\0' || value < 1 || value > 100000) {
            return bad_value("--jobs: '" + text + "' is not a number of variants from 1 up");
        }
        jobs = static_cast<int>(value);
    }
    const std::string shown = has("input") ? options.values.at("input") : kAnswersFileName;
    BaseDesign base;
    if (std::optional<Failure> failure = read_base(io.directory / shown, shown, base)) {
        return failure;
    }
    for (const Variation& variation : variations) {
        if (std::optional<Failure> failure = check_question(base, shown, variation.question)) {
            return failure;
        }
    }
    if (has("prepare")) {
        const std::string program = has("program") ? options.values.at("program") : "orvalix";
        status =
            prepare(variations, base, io.directory / options.values.at("prepare"), program, io);
    } else if (target) {
        status = search(variations[0], *target, base, jobs, io);
    } else {
        status = sweep(variations, base, options.dumps, jobs, io);
    }
    return std::nullopt;
}

} // namespace

int run_sweep_command(const std::vector<std::string>& arguments, const SweepCommandIo& io) {
    int status = 0;
    if (const std::optional<Failure> failure = run(arguments, io, status)) {
        io.errors << failure->message << "\n";
        return failure->status;
    }
    return status;
}

} // namespace orvalix
