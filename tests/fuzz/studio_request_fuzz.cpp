// libFuzzer target for the studio's request decoding: the input is a request as
// the server has read it, its header fields one to a line (method, target, Host,
// Origin, Cookie, X-Studio-Token), then its body.  Whatever it holds, the gate
// must admit only the loopback host with the token, and decoding must end with an
// answer or a 4xx error: a decoded design's answers are one line each and finite
// as the dialogue reads them, a name admitted stays one folder inside, and the
// dialogue's check and the input.txt reading run on whatever was decoded.  The
// API answers each request that changes no file (GETs, and the POSTs that only
// compute) with valid JSON, never 500, over a folder that does not exist.

#include "programs/studio/design_answers.h"
#include "programs/studio/design_check.h"
#include "programs/studio/design_sweep.h"
#include "programs/studio/request_gate.h"
#include "programs/studio/studio_api.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

using namespace orvalix::studio;

void require(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "property violated: %s\n", what);
        std::abort();
    }
}

std::string_view next_line(std::string_view& text) {
    const std::size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    return line;
}

const std::string kToken = "00112233445566778899aabbccddeeff";

// The routes that read no design's files for writing and start no run.
bool answered_here(std::string_view method, std::string_view target) {
    if (method == "GET" || method == "HEAD") {
        return true;
    }
    const std::string_view path = target_path(target);
    return method == "POST" &&
           (path == "/api/check" || path == "/api/read-input" || path == "/api/input-text" ||
            path == "/api/inductance" || path == "/api/primary");
}

// Every answer is a JSON document the page can parse: nlohmann's parser refuses
// text that is not UTF-8.
void check_answer(std::string_view method, std::string_view target, const std::string& body) {
    static StudioApi api("studio-fuzz-no-such-folder", {});
    const ApiResponse answer = api.handle({std::string(method), std::string(target), body});
    require(answer.status != 500, "a request that made the server fail");
    require(answer.status >= 200 && answer.status < 500, "a status that is no answer");
    require(answer.content_type == "application/json", "an answer that is not JSON");
    const nlohmann::json parsed = nlohmann::json::parse(answer.body, nullptr, false);
    require(!parsed.is_discarded(), "an answer that is not valid JSON in UTF-8");
    if (answer.status >= 400) {
        require(parsed.is_object() && parsed.contains("error"), "a refusal without its message");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    RequestHead head;
    head.method = next_line(rest);
    head.target = next_line(rest);
    head.host = next_line(rest);
    head.origin = next_line(rest);
    head.cookie = next_line(rest);
    head.token = next_line(rest);
    const std::string body(rest);

    const GateVerdict verdict = judge_request(head, 8080, kToken);
    if (verdict.allowed) {
        require(head.host == "127.0.0.1:8080" || head.host == "localhost:8080" ||
                    head.host == "[::1]:8080",
                "a foreign host admitted");
        require(verdict.token_in_query || head.token == kToken ||
                    head.cookie.find(kToken) != std::string_view::npos,
                "admitted without the token");
    } else {
        require(verdict.status == 401 || verdict.status == 403, "a refusal that is not 4xx");
    }

    if (const auto segments = path_segments(target_path(head.target))) {
        for (const std::string& segment : *segments) {
            if (valid_design_name(segment)) {
                require(segment.find_first_of("/\\:") == std::string::npos && segment != "." &&
                            segment != "..",
                        "a name that leaves the folder");
            }
        }
    }

    const nlohmann::json object = nlohmann::json::parse(body, nullptr, false);
    if (object.is_object()) {
        if (const auto answers = object.find("answers"); answers != object.end()) {
            DesignAnswers decoded;
            const std::optional<RequestError> error = decode_answers(*answers, decoded);
            if (error) {
                require(error->status >= 400 && error->status < 500, "an error that is not 4xx");
                require(!error->message.empty(), "an error without a message");
            } else {
                require(decoded.lines.size() == (decoded.bare ? 18u : 24u), "answers missing");
                for (const AnswerText& line : decoded.lines) {
                    require(line.text.find_first_of("\r\n") == std::string::npos,
                            "an answer of more than one line");
                }
                const DesignVerdict checked = check_design(decoded);
                require(checked.complete || checked.refusals.size() <= 1,
                        "refusals after the first");
                for (const Refusal& refusal : checked.refusals) {
                    require(!refusal.message.empty(), "a refusal without its message");
                }
                if (checked.complete && checked.errors.empty()) {
                    (void)design_drawing(checked.design, checked.problems);
                }
                const InputReading again = read_input_text(answers_file_text(decoded));
                require(again.refusals.size() == checked.refusals.size() || !checked.complete,
                        "the written input.txt reads differently");
            }
        }
        SweepRequest sweep;
        if (!decode_sweep(object, sweep)) {
            const orvalix::Variation& range = sweep.variation;
            require(orvalix::parse_decimal(range.from) && orvalix::parse_decimal(range.to),
                    "a sweep's end that is not a plain decimal");
            require(std::strtod(range.from.c_str(), nullptr) <=
                        std::strtod(range.to.c_str(), nullptr),
                    "a sweep that runs backwards");
            require(range.step || sweep.target_hz, "a sweep with neither a step nor a target");
            require(range.values.size() <= 64, "a sweep of more variants than the page may ask");
        }
    }
    if (body.size() < 64 * 1024) {
        (void)read_input_text(body);
    }
    if (answered_here(head.method, head.target)) {
        check_answer(head.method, head.target, body);
    }
    return 0;
}
