// The studio's request decoding and its gate, without a server: the rules a
// request must pass, answers objects turned into answer lines, refusals told with
// the dialogue's message, quantities with units, and the field read from dumps.

#include "base/quantities.h"
#include "dialogue/answer_lines.h"
#include "dialogue/design_listing.h"
#include "programs/studio/companion_figures.h"
#include "programs/studio/design_answers.h"
#include "programs/studio/design_check.h"
#include "programs/studio/design_sweep.h"
#include "programs/studio/field_view.h"
#include "programs/studio/http_server.h"
#include "programs/studio/request_gate.h"
#include "programs/studio/studio_command.h"
#include "programs/sweep/sweep_command.h"
#include "study/cpu_budget.h"
#include "test_support.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cmath>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace orvalix::studio {

namespace {

using nlohmann::json;

const std::string kToken = "0123456789abcdef0123456789abcdef";
constexpr unsigned kPort = 8123;

json toroid_answers() {
    return json::parse(R"({"array-size":150, "units":3, "coil-kind":2, "ceiling":96, "wall":72,
        "primary-height":8, "primary-inner-diameter":8, "primary-outer-diameter":24,
        "primary-outer-height":8, "strike-rail-height":0, "strike-rail-diameter":0,
        "secondary-base":10, "secondary-diameter":6, "secondary-length":24, "turns":900,
        "wire-gauge":24, "inductance":25, "terminal-height":38, "terminal-diameter":4,
        "toroid-diameter":16, "terminal2-height":0, "terminal2-diameter":0,
        "toroid2-diameter":0, "top-voltage":1})");
}

} // namespace

TEST(RequestGate, AdmitsOnlyTheLoopbackWithTheTokenAndItsOwnOrigin) {
    struct Case {
        const char* what;
        RequestHead head;
        int status; // 200: allowed
    };
    const std::string header = kToken;
    const std::string cookie = "theme=dark; studio_token_8123=" + kToken;
    const std::string other_port_cookie = "studio_token_8124=" + kToken;
    const std::string query = "/?token=" + kToken;
    const std::string short_token = kToken.substr(1);
    const std::string other_cookie = "token=" + kToken;
    const Case cases[] = {
        {"header token", {"GET", "/api/designs", "127.0.0.1:8123", "", "", header}, 200},
        {"cookie token", {"GET", "/api/designs", "localhost:8123", "", cookie, ""}, 200},
        {"query token", {"GET", query, "[::1]:8123", "", "", ""}, 200},
        {"no token", {"GET", "/api/designs", "127.0.0.1:8123", "", "", ""}, 401},
        {"token one short", {"GET", "/api/designs", "127.0.0.1:8123", "", "", short_token}, 401},
        {"token in another cookie", {"GET", "/", "127.0.0.1:8123", "", other_cookie, ""}, 401},
        {"cookie of the server on another port",
         {"GET", "/api/designs", "127.0.0.1:8123", "", other_port_cookie, ""},
         401},
        {"foreign host", {"GET", "/api/designs", "attacker.example:8123", "", "", header}, 403},
        {"host without port", {"GET", "/api/designs", "127.0.0.1", "", "", header}, 403},
        {"host on another port", {"GET", "/api/designs", "127.0.0.1:81234", "", "", header}, 403},
        {"host with a suffix",
         {"GET", "/", "127.0.0.1:8123.attacker.example", "", "", header},
         403},
        {"POST from its origin",
         {"POST", "/api/check", "127.0.0.1:8123", "http://127.0.0.1:8123", "", header},
         200},
        {"POST without origin", {"POST", "/api/check", "127.0.0.1:8123", "", "", header}, 200},
        {"POST from elsewhere",
         {"POST", "/api/check", "127.0.0.1:8123", "http://attacker.example", "", header},
         403},
        {"PUT from another port",
         {"PUT", "/api/designs/a", "127.0.0.1:8123", "http://127.0.0.1:9", "", header},
         403},
        {"POST from https",
         {"POST", "/", "localhost:8123", "https://localhost:8123", "", header},
         403},
        {"GET with a foreign origin",
         {"GET", "/api/designs", "127.0.0.1:8123", "http://attacker.example", "", header},
         200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const GateVerdict verdict = judge_request(c.head, kPort, kToken);
        EXPECT_EQ(verdict.allowed ? 200 : verdict.status, c.status) << verdict.message;
        EXPECT_EQ(verdict.allowed, verdict.message.empty());
    }
    // An Origin header sent empty is not the page's own: refused on a change only.
    RequestHead empty_origin{"POST", "/api/check", "127.0.0.1:8123", "", "", header};
    empty_origin.origin_given = true;
    EXPECT_EQ(judge_request(empty_origin, kPort, kToken).status, 403);
    empty_origin.method = "GET";
    EXPECT_TRUE(judge_request(empty_origin, kPort, kToken).allowed);
    EXPECT_TRUE(judge_request(cases[2].head, kPort, kToken).token_in_query);
    EXPECT_FALSE(judge_request(cases[0].head, kPort, kToken).token_in_query);
}

TEST(RequestGate, ABrowserWithoutTheTokenGetsAPageThatSaysWhereTheAddressIs) {
    const RequestHead page{"GET", "/", "127.0.0.1:8123", "", "", ""};
    const GateVerdict verdict = judge_request(page, kPort, kToken);
    ASSERT_EQ(verdict.status, 401);
    EXPECT_TRUE(verdict.page);
    const std::string html = refusal_page(verdict, kPort);
    EXPECT_NE(html.find("<html"), std::string::npos);
    EXPECT_NE(html.find("printed in its console"), std::string::npos);
    EXPECT_NE(html.find("http://127.0.0.1:8123/?token="), std::string::npos);
    // The API's refusals stay JSON for the page's own requests.
    EXPECT_FALSE(
        judge_request({"GET", "/api/designs", "127.0.0.1:8123", "", "", ""}, kPort, kToken).page);
    EXPECT_FALSE(judge_request({"POST", "/", "127.0.0.1:8123", "", "", ""}, kPort, kToken).page);
    // A foreign Host's refusal says so, without the hint about the token.
    const GateVerdict foreign =
        judge_request({"GET", "/", "attacker.example:8123", "", "", ""}, kPort, kToken);
    EXPECT_EQ(foreign.status, 403);
    EXPECT_EQ(refusal_page(foreign, kPort).find("token"), std::string::npos);
    EXPECT_EQ(token_cookie_name(8123), "studio_token_8123");
}

TEST(RequestGate, SplitsPathsAndQueries) {
    EXPECT_EQ(target_path("/api/designs/a/passes?from=3"), "/api/designs/a/passes");
    EXPECT_EQ(query_parameter("/x?a=1&from=3", "from"), "3");
    EXPECT_EQ(query_parameter("/x?from=%33%34", "from"), "34");
    EXPECT_EQ(query_parameter("/x?a=1", "from"), std::nullopt);
    EXPECT_EQ(query_parameter("/x?from=%3", "from"), std::nullopt);
    EXPECT_EQ(path_segments("/api/designs/a%2Fb/x"),
              (std::vector<std::string>{"api", "designs", "a/b", "x"}));
    EXPECT_EQ(path_segments("/api/designs/%zz"), std::nullopt);
}

TEST(DesignNames, StayOneFolderInside) {
    for (const char* name : {"toroid", "Coil 2", "a.b-c_d", "9", "x.txt"}) {
        EXPECT_TRUE(valid_design_name(name)) << name;
    }
    for (const std::string& name : std::vector<std::string>{
             "", ".", "..", "a/b", "a\\b", "/tmp", "C:", "-x", " a", "a ", "a.", ".hidden", "a\nb",
             std::string(65, 'a'), std::string("a\0b", 3)}) {
        EXPECT_FALSE(valid_design_name(name)) << name;
    }
    // The device names of Windows, refused on every system.
    for (const char* name : {"CON", "con", "Prn.txt", "AUX", "nul.tar.gz", "COM1", "com9", "LPT1",
                             "lpt9.csv", "CON .txt"}) {
        EXPECT_FALSE(valid_design_name(name)) << name;
    }
    for (const char* name : {"COM10", "COM0", "LPT", "console", "auxiliary", "nul-2", "a.con"}) {
        EXPECT_TRUE(valid_design_name(name)) << name;
    }
}

TEST(ServerLimits, DefaultWaitsCloseASlowHeaderWithinAMinute) {
    const ServerLimits defaults;
    EXPECT_GT(defaults.header.count(), 0);
    EXPECT_LT(defaults.header, std::chrono::seconds(60));
    EXPECT_LT(defaults.body, std::chrono::seconds(60));
    EXPECT_LT(defaults.idle, std::chrono::seconds(60));
    EXPECT_GT(defaults.connections, 300u);

    const std::optional<ServerLimits> given = parse_timeouts("2:0.5:30");
    ASSERT_TRUE(given);
    EXPECT_EQ(given->header, std::chrono::milliseconds(2000));
    EXPECT_EQ(given->body, std::chrono::milliseconds(500));
    EXPECT_EQ(given->idle, std::chrono::milliseconds(30000));
    EXPECT_EQ(given->write, defaults.write);
    for (const char* text : {"", "2", "2:3", "2:3:4:5", "0:1:1", "-1:1:1", "a:1:1", "1:1:", "1::1",
                             "1:1:3601", "1 :1:1", "nan:1:1", "inf:1:1"}) {
        EXPECT_FALSE(parse_timeouts(text)) << text;
    }
}

TEST(AnswersObject, BecomesTheAnswerLinesInTheDialoguesOrder) {
    DesignAnswers answers;
    ASSERT_EQ(decode_answers(toroid_answers(), answers), std::nullopt);
    ASSERT_EQ(answers.lines.size(), 24u);
    EXPECT_FALSE(answers.bare);
    EXPECT_EQ(answer_lines_text(answers).substr(0, 11), "150\n3\n2\n96\n");
    EXPECT_EQ(answers_object(answers)["terminal-height"], "38");

    json bare = toroid_answers();
    bare["coil-kind"] = "1";
    for (const char* name : {"terminal-height", "terminal-diameter", "toroid-diameter"}) {
        bare.erase(name);
    }
    ASSERT_EQ(decode_answers(bare, answers), std::nullopt);
    EXPECT_TRUE(answers.bare);
    EXPECT_EQ(answers.lines.size(), 18u) << "a bare coil's terminals are not asked";
}

TEST(AnswersObject, RefusesWhatTheDialogueCannotRead) {
    struct Case {
        const char* what;
        json change; // merged into the toroid's answers; null removes
        const char* words;
    };
    const Case cases[] = {
        {"missing", {{"turns", nullptr}}, "\"turns\" (question 15) is missing"},
        {"unknown", {{"colour", 1}}, "Unknown answer \"colour\""},
        {"a list", {{"wall", json::array({72})}}, "must be a number"},
        {"true", {{"wall", true}}, "must be a number"},
        {"1e39", {{"ceiling", 1e39}}, "beyond the range"},
        {"-1e39 typed", {{"ceiling", "-1e39"}}, "beyond the range"},
        {"two lines", {{"wall", "72\n0"}}, "one line"},
        {"too long", {{"wall", std::string(300, '7')}}, "too long"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        json answers = toroid_answers();
        for (const auto& item : c.change.items()) {
            if (item.value().is_null()) {
                answers.erase(item.key());
            } else {
                answers[item.key()] = item.value();
            }
        }
        DesignAnswers decoded;
        decoded.lines.push_back({1, "kept"});
        const std::optional<RequestError> error = decode_answers(answers, decoded);
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(error->status, 400);
        EXPECT_NE(error->message.find(c.words), std::string::npos) << error->message;
        EXPECT_EQ(decoded.lines.size(), 1u) << "nothing is changed by a refused request";
    }
    DesignAnswers decoded;
    EXPECT_TRUE(decode_answers(json::array(), decoded).has_value());
}

TEST(DesignCheck, TellsTheFirstRefusalWithTheDialoguesMessage) {
    struct Case {
        const char* name;
        json value;
        int question;
        const char* message;
    };
    const Case cases[] = {
        {"array-size", 99, 1, "Must be between 100 and 100000!"},
        {"units", 0, 2, "Try again!"},
        {"wall", 40, 5, "The walls are too close to the coil!"},
        {"secondary-diameter", -6, 13, "Must be greater than or equal to zero!"},
        {"terminal2-height", -1, 21, "Must be greater than or equal to zero!"},
        {"top-voltage", 0, 24, "Must be greater than or equal to 1!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        json answers = toroid_answers();
        answers[c.name] = c.value;
        DesignAnswers decoded;
        ASSERT_EQ(decode_answers(answers, decoded), std::nullopt);
        const DesignVerdict verdict = check_design(decoded);
        EXPECT_FALSE(verdict.complete);
        ASSERT_EQ(verdict.refusals.size(), 1u);
        EXPECT_EQ(verdict.refusals[0].question, c.question);
        EXPECT_EQ(verdict.refusals[0].message, c.message);
    }
}

// The check returns the summary's warnings, those of the grid and the wire table
// among them, beside no error: the design can be calculated.
TEST(DesignCheck, ReturnsTheWarningsTheSummaryPrints) {
    struct Case {
        const char* name;
        json value;
        const char* warning;
    };
    const Case cases[] = {
        {"toroid-diameter", 80,
         "Terminal-1 reaches the measuring circle: the capacitance is not the coil's (a higher "
         "ceiling gives a larger circle)."},
        {"terminal-diameter", 0,
         "Terminal-1's cord diameter is 0: the toroid is painted as a flat disc one cell thick."},
        {"wire-gauge", 60, "The wire gauge 60 lies outside the wire table, from 0000 (-3) to 56."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        json answers = toroid_answers();
        answers[c.name] = c.value;
        DesignAnswers decoded;
        ASSERT_EQ(decode_answers(answers, decoded), std::nullopt);
        const DesignVerdict verdict = check_design(decoded);
        ASSERT_TRUE(verdict.complete);
        EXPECT_EQ(verdict.warnings, std::vector<std::string>{c.warning});
        EXPECT_TRUE(verdict.errors.empty());
    }
}

TEST(DesignCheck, ReadsAnInputFileAsTheProgramDoes) {
    const std::string text = test_support::read_file(std::filesystem::path(ORVALIX_SOURCE_DIR) /
                                                     "examples/toroid_coil/input.txt");
    InputReading reading = read_input_text(text);
    EXPECT_TRUE(reading.complete);
    EXPECT_TRUE(reading.refusals.empty());
    EXPECT_EQ(answers_object(reading.answers), answers_object([] {
                  DesignAnswers a;
                  decode_answers(toroid_answers(), a);
                  return a;
              }()));
    // The written file reads back to the same answers.
    const InputReading again = read_input_text(answers_file_text(reading.answers));
    EXPECT_EQ(answers_object(again.answers), answers_object(reading.answers));
    EXPECT_TRUE(again.complete);

    reading = read_input_text("\xEF\xBB\xBF"
                              "99\n150\n3\n");
    ASSERT_EQ(reading.refusals.size(), 1u);
    EXPECT_EQ(reading.refusals[0].message, "Must be between 100 and 100000!");
    EXPECT_FALSE(reading.complete);
    // A refused array size ends the run: no line is read in its place.
    ASSERT_EQ(reading.notes.size(), 2u);
    EXPECT_NE(reading.notes[1].find("ends the run"), std::string::npos) << reading.notes[1];
}

// The page's answers are the dialogue's reading of a file's lines: written out
// again as input.txt, they read to the design the file gives, line for line.
TEST(DesignCheck, AnswersReadFromAFileWriteTheSameDesign) {
    const std::string toroid = test_support::read_file(std::filesystem::path(ORVALIX_SOURCE_DIR) /
                                                       "examples/toroid_coil/input.txt");
    const DesignReading original = read_answers_text(toroid);
    ASSERT_TRUE(original.confirmed());
    const auto answer_line = [&](int question) { return original.answers().at(question)->line; };
    // 255 characters are read at once: the rest of the line is a line of its own.
    std::string long_comment = "*";
    long_comment.append(254, '-').append("0");
    std::string long_answer = "0";
    long_answer.append(254, ' ').append("0");
    struct Case {
        const char* what;
        std::string text;
        const char* kept_as; // the page's text of the strike rail's height
    };
    const Case cases[] = {
        {"a blank, then a star", replace_line(toroid, answer_line(10), " *"), "*"},
        {"a dash", replace_line(toroid, answer_line(10), "-"), "-"},
        {"an empty line", replace_line(toroid, answer_line(10), ""), ""},
        {"a number with words after it", replace_line(toroid, answer_line(10), " 0.0 none"), "0.0"},
        {"a long comment whose tail is the answer",
         replace_line(toroid, answer_line(10), long_comment), "0"},
        {"a long answer line whose tail is the next answer",
         replace_line(replace_line(toroid, answer_line(11), "*"), answer_line(10), long_answer),
         "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const InputReading read = read_input_text(c.text);
        ASSERT_TRUE(read.complete);
        EXPECT_EQ(answers_object(read.answers)["strike-rail-height"], c.kept_as);
        // Through the answers object, as the page sends them back.
        DesignAnswers decoded;
        ASSERT_EQ(decode_answers(answers_object(read.answers), decoded), std::nullopt);
        const DesignReading written = read_answers_text(answers_file_text(decoded));
        const DesignReading direct = read_answers_text(c.text);
        ASSERT_EQ(written.confirmed(), direct.confirmed());
        EXPECT_EQ(design_listing(written.design, ListingStyle::RunLog),
                  design_listing(direct.design, ListingStyle::RunLog));
    }
}

TEST(DesignCheck, ConfirmationAsTheProgramReadsIt) {
    const std::string toroid = test_support::read_file(std::filesystem::path(ORVALIX_SOURCE_DIR) /
                                                       "examples/toroid_coil/input.txt");
    const std::size_t last = toroid.rfind("\n1");
    ASSERT_NE(last, std::string::npos);
    const std::string answers = toroid.substr(0, last + 1);
    struct Case {
        const char* confirmation;
        bool confirmed;
        const char* note; // nothing when confirmed
    };
    const Case cases[] = {
        {"1\n", true, nullptr},
        {"2\n", true, nullptr},
        {"0\n", false, "is 0 or holds no number"},
        {"yes\n", false, "is 0 or holds no number"},
        {"\n", false, "is 0 or holds no number"},
        {"", false, "no confirmation line"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.confirmation);
        const InputReading read = read_input_text(answers + c.confirmation);
        EXPECT_EQ(read.reading.confirmed(), c.confirmed);
        EXPECT_EQ(read.reading.reasons().empty(), c.confirmed);
        if (c.note != nullptr) {
            ASSERT_FALSE(read.notes.empty());
            EXPECT_NE(read.notes.back().find(c.note), std::string::npos) << read.notes.back();
        }
    }
}

TEST(DesignCheck, DrawsTheDesignAsTheGridPaintsIt) {
    DesignAnswers decoded;
    ASSERT_EQ(decode_answers(toroid_answers(), decoded), std::nullopt);
    const DesignVerdict verdict = check_design(decoded);
    ASSERT_TRUE(verdict.complete);
    const json drawing = design_drawing(
        verdict.design, {{DesignPart::FirstTerminal, "The first terminal lies outside the grid."}});
    const double cell = drawing["cell"];
    EXPECT_DOUBLE_EQ(cell, 0.6) << "the secondary's radius is five whole cells";
    EXPECT_DOUBLE_EQ(drawing["winding"]["radius"].get<double>(), 3.0);
    // Heights are whole cells: 10 in becomes 17 cells, 10.2 in.
    EXPECT_DOUBLE_EQ(drawing["winding"]["base"].get<double>(), 10.2);
    EXPECT_DOUBLE_EQ(drawing["primary"]["outer_radius"].get<double>(), 12.0);
    EXPECT_EQ(drawing["strike_rail"], nullptr);
    EXPECT_EQ(drawing["problems"][0]["what"], "terminal 1");
}

TEST(Quantities, OneRuleForFrequenciesAndCapacitances) {
    struct Case {
        const char* text;
        double hertz; // 0: refused
    };
    for (const Case& c : std::initializer_list<Case>{{"204.05kHz", 204050},
                                                     {"204.05 khz", 204050},
                                                     {"0.2 MHz", 200000},
                                                     {"200000Hz", 200000},
                                                     {"200", 0},
                                                     {"200 mHz", 0},
                                                     {"200 kHzz", 0},
                                                     {"-5kHz", 0},
                                                     {"1e39Hz", 0},
                                                     {"nan Hz", 0},
                                                     {"", 0}}) {
        SCOPED_TRACE(c.text);
        const std::optional<double> hertz = parse_frequency_hz(c.text);
        EXPECT_EQ(hertz.value_or(0), c.hertz);
    }
    for (const Case& c : std::initializer_list<Case>{{"20nF", 20e-9},
                                                     {"20 nf", 20e-9},
                                                     {"0.02uF", 0.02e-6},
                                                     {"20000 pF", 20000e-12},
                                                     {"20", 0},
                                                     {"20 mF", 20e-3},
                                                     {"1e39nF", 0},
                                                     {"0nF", 0}}) {
        SCOPED_TRACE(c.text);
        const std::optional<double> farads = parse_capacitance_farads(c.text);
        ASSERT_EQ(farads.has_value(), c.hertz != 0);
        if (farads) {
            EXPECT_NEAR(*farads, c.hertz, c.hertz * 1e-15);
        }
    }
}

TEST(FieldView, ReadsTheDumpsFromTheAxisOut) {
    const std::filesystem::path golden = test_support::golden_dir("01_bare_cm");
    const std::optional<json> view = read_field_view(golden, 1 / 2.54, 0, 400);
    ASSERT_TRUE(view.has_value());
    const int ysize = (*view)["ysize"];
    const int xsize = (*view)["xsize"];
    EXPECT_EQ(ysize, 134);
    EXPECT_EQ(xsize, 108) << "215 mirrored values a row: the axis and 107 cells out";
    const json& potential = (*view)["potential"];
    ASSERT_EQ(potential.size(), 134u);
    EXPECT_EQ(potential[0].size(), 108u);
    EXPECT_EQ(potential[133][0], 0) << "the top row of the file is the ceiling, last here";
    double highest = 0;
    for (const json& row : potential) {
        for (const json& value : row) {
            highest = std::max(highest, value.get<double>());
        }
    }
    EXPECT_EQ(highest, 1.0);
    EXPECT_GT((*view)["peak_field"]["value"].get<double>(), 0);
    const std::optional<json> coarse = read_field_view(golden, 1, 0, 50);
    EXPECT_EQ((*coarse)["stride"], 3);
    EXPECT_EQ((*coarse)["potential"].size(), 45u);
    EXPECT_EQ(read_field_view(golden / "missing", 1, 0), std::nullopt);

    // With the run's top voltage the potentials are per volt of it, and the node
    // map's three kinds come as they are.
    const std::optional<json> scaled = read_field_view(golden, 1 / 2.54, 4, 400);
    ASSERT_TRUE(scaled.has_value());
    EXPECT_EQ((*scaled)["top_voltage"], 4);
    const double dump_top = (*view)["top_voltage"];
    EXPECT_NEAR((*scaled)["potential"][60][20].get<double>(),
                potential[60][20].get<double>() * dump_top / 4, 1e-6);
    std::set<int> kinds;
    for (const json& row : (*scaled)["conductors"]) {
        for (const json& kind : row) {
            kinds.insert(kind.get<int>());
        }
    }
    EXPECT_EQ(kinds, (std::set<int>{-1, 0, 1}));
}

// The command line's exit statuses: 0 for what was asked, 1 for a refused value,
// 2 for a usage error; each refusal is one line.  None of these starts a server.
TEST(StudioCommand, ExitStatusesFollowTheOneRule) {
    test_support::TemporaryDirectory directory;
    const std::string missing = (directory.path() / "none").string();
    const std::string folder = directory.path().string();
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        int status;
        std::string errors;
    };
    const std::vector<Case> cases = {
        {"help", {"--help"}, 0, ""},
        {"unknown option",
         {"--colour", folder},
         2,
         "orvalix-studio: unknown option '--colour' (see --help)\n"},
        {"port without a number",
         {"--port"},
         2,
         "orvalix-studio: --port needs a port number (see --help)\n"},
        {"two folders",
         {folder, folder},
         2,
         "orvalix-studio: one FOLDER only, not also '" + folder + "' (see --help)\n"},
        {"port out of range",
         {"--port", "70000", folder},
         1,
         "orvalix-studio: --port: must be a port number from 1 to 65535, not '70000'\n"},
        {"port not a number",
         {"--port=web", folder},
         1,
         "orvalix-studio: --port: must be a port number from 1 to 65535, not 'web'\n"},
        {"timeouts without a value",
         {"--timeouts"},
         2,
         "orvalix-studio: --timeouts needs HEADER:BODY:IDLE in seconds (see --help)\n"},
        {"timeouts of zero",
         {"--timeouts=0:1:1", folder},
         1,
         "orvalix-studio: --timeouts: must be HEADER:BODY:IDLE, each in seconds above 0 and at "
         "most 3600, not '0:1:1'\n"},
        {"no such folder",
         {"--no-browser", missing},
         1,
         "orvalix-studio: " + missing + " is not a folder\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::ostringstream out;
        std::ostringstream errors;
        EXPECT_EQ(run_studio_command(c.arguments, {}, out, errors), c.status);
        EXPECT_EQ(errors.str(), c.errors);
        if (c.status == 0) {
            const std::string help = test_support::unwrapped(out.str());
            EXPECT_NE(help.find("Exit status: 0 when the program did what it was asked"),
                      std::string::npos)
                << help;
            EXPECT_NE(help.find("2 for a usage error"), std::string::npos) << help;
        } else {
            EXPECT_EQ(out.str(), "");
        }
    }
}

// The page's search and orvalix-sweep's over a range where F rises and falls: the
// same brackets, each with the same interpolated value.
TEST(SweepBoard, ASearchGivesTheBracketsOrvalixSweepPrints) {
    const test_support::TemporaryDirectory directory;
    std::string toroid = test_support::read_file(std::filesystem::path(ORVALIX_SOURCE_DIR) /
                                                 "examples" / "toroid_coil" / "input.txt");
    toroid.replace(toroid.find("\n150\n"), 5, "\n100\n"); // a small grid: cheap variants
    for (const char* folder : {"coil", "console"}) {
        std::filesystem::create_directories(directory.path() / folder);
        test_support::write_file(directory.path() / folder / "input.txt", toroid);
    }
    SweepRequest request;
    ASSERT_FALSE(decode_sweep(
        {{"vary", "terminal-height"}, {"from", "20"}, {"to", "46"}, {"target_frequency", "200kHz"}},
        request));
    CpuBudget cpus(2);
    SweepBoard board(directory.path(), cpus);
    ASSERT_FALSE(board.start("coil", request));
    std::ostringstream out;
    std::ostringstream errors;
    const int status = orvalix::run_sweep_command(
        {"--target-frequency", "200kHz", "--vary", "terminal-height=20:46"},
        {out, errors, directory.path() / "console", false, 2});
    ASSERT_EQ(status, 0) << errors.str();
    json state = board.state("coil");
    const auto deadline = std::chrono::steady_clock::now() + test_support::kPatience;
    while (state["running"] == true && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        state = board.state("coil");
    }
    ASSERT_EQ(state["running"], false);
    // "  between terminal-height = A (F kHz) and terminal-height = B (F kHz): interpolated
    // terminal-height = V", one line per bracket.
    json printed = json::array();
    std::istringstream lines(out.str());
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::vector<std::string> w;
        for (std::string word; words >> word;) {
            w.push_back(word);
        }
        if (w.size() == 16 && w[0] == "between") {
            printed.push_back({{"low", w[3]}, {"high", w[9]}, {"interpolated", w[15]}});
        }
    }
    ASSERT_GE(printed.size(), 2u) << out.str();
    EXPECT_EQ(state["target"]["brackets"], printed) << state.dump() << "\n" << out.str();
    EXPECT_EQ(state["target"]["monotonic"], false);
    EXPECT_NE(out.str().find(" F is not monotonic over the range: "), std::string::npos);
}

} // namespace orvalix::studio
