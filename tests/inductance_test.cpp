#include "base/coil_design.h"
#include "base/units.h"
#include "dialogue/answer_reader.h"
#include "dialogue/parameter_dialogue.h"
#include "interrupt_support.h"
#include "magnetics/coil_inductance.h"
#include "programs/inductance/inductance_command.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace orvalix {

using test_support::read_file;
using test_support::sum_over_turns;
using test_support::TemporaryDirectory;

namespace {

// ------------------------------------------------------------------ the command

using Args = std::vector<std::string>;

using test_support::CommandRun;
using test_support::figure;

CommandRun run_command(const std::vector<std::string>& arguments,
                       const std::filesystem::path& directory = ".") {
    return test_support::run_command([&](std::ostream& out, std::ostream& errors) {
        return run_inductance_command(arguments, {out, errors, directory});
    });
}

std::string join(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        text += line + "\n";
    }
    return text;
}

// A bare coil in centimetres: 15 cm diameter, 60 cm winding, 1000 turns of AWG 26,
// 30 mH entered; then the top voltage and the confirmation.
const std::vector<std::string> kBareCoil = {"120",  "2",  "1",  "250", "200", "15", "20",
                                            "50",   "15", "0",  "0",   "20",  "15", "60",
                                            "1000", "26", "30", "1",   "1"};

std::vector<std::string> answers_with(std::size_t index, const std::string& answer) {
    std::vector<std::string> answers = kBareCoil;
    answers[index] = answer;
    return answers;
}

std::vector<std::string> first_answers(std::size_t count) {
    return {kBareCoil.begin(), kBareCoil.begin() + static_cast<std::ptrdiff_t>(count)};
}

TEST(InductanceCommand, RejectsBadInputWithOneLine) {
    struct Case {
        const char* name;
        Args arguments;
        std::optional<Args> input_txt;
        int status;
        std::string message;
    };
    const std::vector<std::string> full = {"--units", "2",       "--diameter", "15",    "--length",
                                           "60",      "--turns", "1000",       "--awg", "26"};
    const auto with_option = [&full](const std::string& name, const std::string& value) {
        std::vector<std::string> arguments = full;
        for (std::size_t i = 0; i + 1 < arguments.size(); i += 2) {
            if (arguments[i] == name) {
                arguments[i + 1] = value;
                return arguments;
            }
        }
        arguments.push_back(name);
        arguments.push_back(value);
        return arguments;
    };
    const auto without_option = [&full](const std::string& name) {
        std::vector<std::string> arguments;
        for (std::size_t i = 0; i + 1 < full.size(); i += 2) {
            if (full[i] != name) {
                arguments.push_back(full[i]);
                arguments.push_back(full[i + 1]);
            }
        }
        return arguments;
    };
    std::vector<std::string> refused_inductance = first_answers(16);
    refused_inductance.push_back("0");
    std::vector<std::string> twice = full;
    twice.insert(twice.end(), {"--turns", "10"});
    const std::string p = "orvalix-inductance: ";
    const Args kNoArguments;
    const std::vector<Case> cases = {
        {"no answers file", kNoArguments, std::nullopt, 1,
         p + "no input.txt to read; give the winding with --units, --diameter, --length, "
             "--turns and --awg (see --help)"},
        {"no such --input", Args{"--input", "coil.txt"}, std::nullopt, 1,
         p + "no coil.txt to read; give the winding with --units, --diameter, --length, "
             "--turns and --awg (see --help)"},
        {"array size refused", kNoArguments, answers_with(0, "50"), 1,
         p + "input.txt, question 1 (array size): must be between 100 and 100000; orvalix "
             "stops there"},
        {"file ends at the units", kNoArguments, first_answers(1), 1,
         p + "input.txt ends before question 2 (units) is answered"},
        {"file ends before the diameter", kNoArguments, first_answers(12), 1,
         p + "input.txt ends before question 13 (secondary diameter) is answered"},
        {"file ends before the gauge", kNoArguments, first_answers(15), 1,
         p + "input.txt ends before question 16 (wire gauge) is answered"},
        {"zero diameter", kNoArguments, answers_with(12, "0"), 1,
         p + "input.txt, question 13 (secondary diameter): must be greater than zero, not 0"},
        {"zero length", kNoArguments, answers_with(13, "0"), 1,
         p + "input.txt, question 14 (winding length): must be greater than zero, not 0"},
        {"turns with no number", kNoArguments, answers_with(14, "none"), 1,
         p + "input.txt, question 15 (turns): must be at least 1, not 0"},
        {"gauge beyond the table", kNoArguments, answers_with(15, "60"), 1,
         p + "input.txt, question 16 (wire gauge): must be between 0000 (-3) and 56, not 60"},
        {"inductance refused, then the end", kNoArguments, refused_inductance, 1,
         p + "input.txt, question 17 (secondary inductance): must be a number greater than "
             "zero"},
        {"missing option", without_option("--length"), std::nullopt, 2,
         p + "missing --length (the winding length); give all of --units, --diameter, "
             "--length, --turns and --awg, or none of them to read input.txt (see --help)"},
        {"unit not known", with_option("--units", "yards"), std::nullopt, 1,
         p + "--units: 'yards' is not a unit: 1 to 5, or mm, cm, in, ft, m"},
        {"unit out of range", with_option("--units", "6"), std::nullopt, 1,
         p + "--units: '6' is not a unit: 1 to 5, or mm, cm, in, ft, m"},
        {"diameter not a number", with_option("--diameter", "15cm"), std::nullopt, 1,
         p + "--diameter: '15cm' is not a number"},
        {"diameter beyond a float", with_option("--diameter", "1e39"), std::nullopt, 1,
         p + "--diameter: '1e39' is out of range: its size must be at most 3.4e38"},
        {"turns beyond a float", with_option("--turns", "1e39"), std::nullopt, 1,
         p + "--turns: '1e39' is out of range: its size must be at most 3.4e38"},
        {"gauge of five noughts", with_option("--awg", "00000"), std::nullopt, 1,
         p + "--awg: must be between 0000 (-3) and 56, not 00000"},
        {"zero diameter option", with_option("--diameter", "0"), std::nullopt, 1,
         p + "--diameter: must be greater than zero, not 0"},
        {"negative length", with_option("--length", "-60"), std::nullopt, 1,
         p + "--length: must be greater than zero, not -60"},
        {"half a turn", with_option("--turns", "0.5"), std::nullopt, 1,
         p + "--turns: must be at least 1, not 0.5"},
        {"gauge not known", with_option("--awg", "thick"), std::nullopt, 1,
         p + "--awg: 'thick' is not a wire gauge"},
        {"gauge too thin", with_option("--awg", "57"), std::nullopt, 1,
         p + "--awg: must be between 0000 (-3) and 56, not 57"},
        {"negative inductance", with_option("--inductance", "-30"), std::nullopt, 1,
         p + "--inductance: must be greater than zero, not -30"},
        {"unknown option", with_option("--colour", "red"), std::nullopt, 2,
         p + "unknown option '--colour' (see --help)"},
        {"option without value", Args{"--units", "2", "--diameter"}, std::nullopt, 2,
         p + "--diameter needs a value (see --help)"},
        {"stray argument", Args{"input.txt"}, std::nullopt, 2,
         p + "unexpected argument 'input.txt' (see --help)"},
        {"option twice", twice, std::nullopt, 2, p + "--turns is given twice (see --help)"},
        {"input with options", with_option("--input", "input.txt"), std::nullopt, 2,
         p + "--input and the winding options exclude each other (see --help)"},
        {"inductance without options", Args{"--inductance", "30"}, kBareCoil, 2,
         p + "--inductance goes with the winding options (see --help)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryDirectory directory;
        if (c.input_txt) {
            test_support::write_file(directory.path() / "input.txt", join(*c.input_txt));
        }
        const CommandRun run = run_command(c.arguments, directory.path());
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.errors, c.message + "\n");
        EXPECT_EQ(run.out, "");
    }
}

TEST(InductanceCommand, HelpDescribesTheOptions) {
    const CommandRun run = run_command({"--turns", "3", "--help"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.errors, "");
    for (const char* option :
         {"--input", "--units", "--diameter", "--length", "--turns", "--awg", "--inductance"}) {
        EXPECT_NE(run.out.find(option), std::string::npos) << option;
    }
    for (const char* status :
         {"Exit status: 0 when the program did what it was asked", "1 when it could not",
          "a winding whose turns cannot fit", "2 for a usage error",
          "an input.txt holds the gauge as a number: 0000 there is 0"}) {
        EXPECT_NE(test_support::unwrapped(run.out).find(status), std::string::npos) << status;
    }
}

// 0000 is 4/0 as an option, but the number 0 in an input.txt, as orvalix reads it.
TEST(InductanceCommand, NooughtsAreAGaugeAsAnOptionAndANumberInAFile) {
    TemporaryDirectory directory;
    test_support::write_file(directory.path() / "input.txt", join(answers_with(15, "0000")));
    const std::string file = run_command({}, directory.path()).out;
    EXPECT_NE(file.find("1000 turns of AWG 0\n"), std::string::npos) << file;
    const CommandRun option = run_command(
        {"--units", "cm", "--diameter", "15", "--length", "60", "--turns", "100", "--awg", "0000"});
    EXPECT_NE(option.out.find("100 turns of AWG 0000\n"), std::string::npos) << option.out;
}

// The printed figures without the first line, which names where they came from.
std::string figures_of(const CommandRun& run) {
    return run.out.substr(run.out.find('\n') + 1);
}

TEST(InductanceCommand, FileAndOptionsInAnyUnitGiveTheSameFigures) {
    TemporaryDirectory directory;
    test_support::write_file(directory.path() / "input.txt", join(kBareCoil));
    const CommandRun from_file = run_command({}, directory.path());
    ASSERT_EQ(from_file.status, 0) << from_file.errors;
    EXPECT_EQ(from_file.errors, "");
    EXPECT_EQ(from_file.out.substr(0, from_file.out.find('\n')),
              " The secondary's inductance from its winding (input.txt)");

    const CommandRun in_cm = run_command({"--units", "cm", "--diameter", "15", "--length", "60",
                                          "--turns", "1000", "--awg", "26", "--inductance", "30"});
    ASSERT_EQ(in_cm.status, 0) << in_cm.errors;
    EXPECT_EQ(figures_of(in_cm), figures_of(from_file));

    // The same coil in millimetres and in metres.
    const std::optional<double> sheet = figure(from_file.out, "Inductance as a current sheet");
    const std::optional<double> round =
        figure(from_file.out, "Inductance with round wire (enter this)");
    ASSERT_TRUE(sheet && round);
    for (const auto& [unit, diameter, length] :
         {std::tuple{"1", "150", "600"}, std::tuple{"m", "0.15", "0.6"}}) {
        const CommandRun run = run_command({"--units", unit, "--diameter", diameter, "--length",
                                            length, "--turns", "1000", "--awg", "26"});
        ASSERT_EQ(run.status, 0) << run.errors;
        EXPECT_EQ(figure(run.out, "Inductance as a current sheet"), sheet) << unit;
        EXPECT_EQ(figure(run.out, "Inductance with round wire (enter this)"), round) << unit;
    }
}

TEST(InductanceCommand, ReadsTheFileAsTheDialogueDoes) {
    TemporaryDirectory directory;
    test_support::write_file(directory.path() / "input.txt", join(kBareCoil));
    const CommandRun plain = run_command({}, directory.path());
    ASSERT_EQ(plain.status, 0) << plain.errors;

    // A refused diameter: the dialogue asks again and reads the next line.
    std::vector<std::string> refused = kBareCoil;
    refused.insert(refused.begin() + 12, "-15");
    test_support::write_file(directory.path() / "input.txt", join(refused));
    const CommandRun again = run_command({}, directory.path());
    ASSERT_EQ(again.status, 0) << again.errors;
    const std::string note = " Note: the dialogue refused 1 answer(s) in the file and read the "
                             "next line in their place, as orvalix does.\n";
    const std::size_t at = again.out.find(note);
    ASSERT_NE(at, std::string::npos) << again.out;
    EXPECT_EQ(again.out.substr(0, at) + again.out.substr(at + note.size()), plain.out);

    // A refused inductance counts too; refusals after it (the top voltage) do not.
    std::vector<std::string> later = kBareCoil;
    later.insert(later.begin() + 16, "0");
    later.insert(later.begin() + 18, "0.5");
    test_support::write_file(directory.path() / "input.txt", join(later));
    const CommandRun refused_later = run_command({}, directory.path());
    ASSERT_EQ(refused_later.status, 0) << refused_later.errors;
    EXPECT_EQ(refused_later.out, again.out);

    // A byte-order mark and comment lines change nothing.
    test_support::write_file(directory.path() / "input.txt",
                             "\xEF\xBB\xBF* a comment\n" + join(kBareCoil));
    EXPECT_EQ(run_command({}, directory.path()).out, plain.out);

    // Without its inductance the file still gives every figure, and no comparison.
    test_support::write_file(directory.path() / "input.txt", join(first_answers(16)));
    const CommandRun no_inductance = run_command({}, directory.path());
    ASSERT_EQ(no_inductance.status, 0) << no_inductance.errors;
    EXPECT_EQ(figure(no_inductance.out, "Entered inductance"), std::nullopt);
    EXPECT_EQ(figure(no_inductance.out, "Inductance with round wire (enter this)"),
              figure(plain.out, "Inductance with round wire (enter this)"));

    // --input names another answers file.
    EXPECT_EQ(figures_of(run_command({"--input", (directory.path() / "input.txt").string()})),
              figures_of(no_inductance));
}

// The built program writes what the command gives, byte for byte: its lines end
// with LF alone on every system, as orvalix's do, on standard output and error.
TEST(InductanceCommand, TheProgramEndsItsLinesWithLineFeedsAlone) {
    TemporaryDirectory directory;
    const std::filesystem::path work = directory.path() / "work";
    std::filesystem::create_directory(work);
    const auto run_program = [&] {
        interrupt_support::DetachedRun run(std::filesystem::path(ORVALIX_INDUCTANCE_EXECUTABLE),
                                           work, directory.path() / "stdout.txt",
                                           directory.path() / "stderr.txt");
        const std::optional<interrupt_support::ChildExit> exit =
            run.wait_for(test_support::kPatience);
        EXPECT_TRUE(exit.has_value()) << "the program did not end";
        return CommandRun{exit ? exit->code : -1, read_file(directory.path() / "stdout.txt"),
                          read_file(directory.path() / "stderr.txt")};
    };

    // Without input.txt: an error on standard error.
    const CommandRun failing = run_program();
    const CommandRun failing_here = run_command({}, work);
    EXPECT_NE(failing.status, 0);
    EXPECT_FALSE(failing.errors.empty());
    EXPECT_EQ(failing.errors, failing_here.errors);

    test_support::write_file(work / "input.txt", join(kBareCoil));
    const CommandRun report = run_program();
    const CommandRun report_here = run_command({}, work);
    ASSERT_EQ(report.status, 0) << report.errors;
    EXPECT_FALSE(report.out.empty());
    EXPECT_EQ(report.out.find('\r'), std::string::npos) << "a carriage return on standard output";
    EXPECT_EQ(report.out, report_here.out);
}

TEST(InductanceCommand, WarnsWhenTheEnteredInductanceIsMoreThanFivePercentOff) {
    const WindingFigures f = winding_figures({0.15, 0.6, 1000, awg_diameter_inches(26) * 0.0254});
    struct Case {
        double ratio;
        bool warning;
    };
    for (const Case& c : {Case{1.049, false}, Case{1.051, true}, Case{0.951, false},
                          Case{0.949, true}, Case{1.0, false}}) {
        char entered[32];
        std::snprintf(entered, sizeof entered, "%.6g", 1000 * f.round_wire * c.ratio);
        const CommandRun run =
            run_command({"--units", "2", "--diameter", "15", "--length", "60", "--turns", "1000",
                         "--awg", "26", "--inductance", entered});
        ASSERT_EQ(run.status, 0) << run.errors;
        EXPECT_NEAR(*figure(run.out, "Difference, entered against computed"), 100 * (c.ratio - 1),
                    0.011)
            << c.ratio;
        EXPECT_EQ(run.out.find(" Warning: the entered inductance differs from the computed one "
                               "by more than 5 %.\n") != std::string::npos,
                  c.warning)
            << c.ratio;
    }
}

TEST(InductanceCommand, EndsWithALineThatReadsBackAsTheComputedInductance) {
    const CommandRun run = run_command(
        {"--units", "2", "--diameter", "15", "--length", "60", "--turns", "1000", "--awg", "26"});
    ASSERT_EQ(run.status, 0) << run.errors;
    const std::vector<std::string> lines = test_support::split_lines(run.out);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], " Line for input.txt, question 17 (inductance in mH):");
    std::istringstream last(lines.back() + "\n");
    AnswerBuffer buffer;
    ASSERT_TRUE(read_answer(last, buffer));
    const std::optional<float> answer = parse_float_answer(buffer);
    ASSERT_TRUE(answer);
    const WindingFigures f = winding_figures({0.15, 0.6, 1000, awg_diameter_inches(26) * 0.0254});
    EXPECT_NEAR(*answer / (1000 * f.round_wire), 1, 1e-4);
    EXPECT_EQ(*answer,
              static_cast<float>(*figure(run.out, "Inductance with round wire (enter this)")));
}

// 5000 turns of AWG 24 (0.0201 in) need 100.5 in: far more than a 24 in winding.
TEST(InductanceCommand, SaysPlainlyWhenTheTurnsCannotFit) {
    const std::string refusal = "orvalix-inductance: the winding cannot be wound: its turns cannot "
                                "fit on its length in one layer; no line for input.txt\n";
    TemporaryDirectory directory;
    std::vector<std::string> crowded = kBareCoil;
    crowded[14] = "10000"; // question 15, the turns
    test_support::write_file(directory.path() / "input.txt", join(crowded));
    struct Case {
        const char* name;
        Args arguments;
        const char* says; // the line of the figures that tells why
    };
    const std::vector<Case> cases = {
        {"options",
         {"--units", "3", "--diameter", "6", "--length", "24", "--turns", "5000", "--awg", "24",
          "--inductance", "3"},
         " The turns cannot fit on the winding length: 5000 turns of AWG 24 need at least 100.5 "
         "in of winding, the winding is 24 in.\n"},
        {"answers file",
         {},
         " The turns cannot fit on the winding length: 10000 turns of AWG 26 "
         "need at least 404.9 cm of winding, the winding is 60 cm.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CommandRun run = run_command(c.arguments, directory.path());
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.errors, refusal);
        EXPECT_NE(run.out.find(c.says), std::string::npos) << run.out;
        EXPECT_NE(run.out.find("not computed: the wire does not fit in one layer"),
                  std::string::npos);
        EXPECT_EQ(run.out.find("Line for input.txt"), std::string::npos) << run.out;
        // The entered inductance is compared with the current sheet, hundreds of
        // millihenries, not 3 or 30.
        EXPECT_NE(run.out.find(" Warning:"), std::string::npos);
        EXPECT_GT(*figure(run.out, "Computed inductance (current sheet)"), 500);
    }

    // 1190 turns of the same wire do fit on 24 in.
    const CommandRun fits = run_command(
        {"--units", "3", "--diameter", "6", "--length", "24", "--turns", "1190", "--awg", "24"});
    EXPECT_EQ(fits.status, 0) << fits.errors;
    EXPECT_EQ(fits.out.find("cannot fit"), std::string::npos);
    EXPECT_TRUE(figure(fits.out, "Inductance with round wire (enter this)"));
    EXPECT_NE(fits.out.find("Line for input.txt"), std::string::npos);
}

// ------------------------------------------------------------------ validation coils

// The bare secondaries measured in examples/validation: their entered inductances
// were computed as current sheets.
TEST(ValidationCoils, ComeOutAtTheEnteredInductance) {
    for (int coil = 1; coil <= 5; ++coil) {
        const std::filesystem::path file = std::filesystem::path(ORVALIX_SOURCE_DIR) / "examples" /
                                           "validation" /
                                           ("coil" + std::to_string(coil) + "_a150.txt");
        SCOPED_TRACE(file.string());
        const CommandRun run = run_command({"--input", file.string()});
        ASSERT_EQ(run.status, 0) << run.errors;
        const std::optional<double> entered = figure(run.out, "Entered inductance");
        const std::optional<double> sheet = figure(run.out, "Inductance as a current sheet");
        const std::optional<double> round =
            figure(run.out, "Inductance with round wire (enter this)");
        const std::optional<double> wheeler = figure(run.out, "Wheeler's long-coil approximation");
        ASSERT_TRUE(entered && sheet && round && wheeler) << run.out;
        EXPECT_NEAR(*sheet / *entered, 1, 0.005);

        // The winding as orvalix reads it, summed turn by turn: the round-wire figure
        // must be the nearer one.
        std::ifstream answers(file);
        CoilDesign design;
        std::ostringstream discard;
        ASSERT_EQ(ask_design(design, {answers, discard}), DialogueOutcome::Completed);
        const double metres = inches_per_unit(design.MultD) * 0.0254;
        const double wire = awg_diameter_inches(design.Sawg) * 0.0254;
        const int turns = static_cast<int>(design.SecT);
        const double turn_by_turn =
            1000 *
            sum_over_turns(design.SecD * metres / 2, design.SecL * metres / turns, wire, turns);
        EXPECT_LT(std::fabs(*round - turn_by_turn), 0.1 * std::fabs(*sheet - turn_by_turn));
        std::printf("coil%d: entered %.3f mH, current sheet %.3f, round wire %.3f (%+.3f %%), "
                    "Wheeler %.3f, turn by turn %.3f\n",
                    coil, *entered, *sheet, *round, 100 * (*round / *sheet - 1), *wheeler,
                    turn_by_turn);
    }
}

} // namespace

// Figures that cannot be written are an error of the program's own.
TEST(InductanceCommand, FiguresThatCannotBeWrittenFail) {
    test_support::TemporaryDirectory directory;
    test_support::FailingOutput out;
    std::ostringstream errors;
    const int status = run_inductance_command(
        {"--units", "in", "--diameter", "6", "--length", "24", "--turns", "900", "--awg", "24"},
        {out, errors, directory.path()});
    EXPECT_EQ(status, 1);
    EXPECT_EQ(errors.str(),
              "orvalix-inductance: cannot write the figures to the standard output\n");
}

} // namespace orvalix
