#include "base/coil_design.h"
#include "base/console_messages.h"
#include "dialogue/design_listing.h"
#include "field/grid_layout.h"
#include "magnetics/coaxial_circles.h"
#include "magnetics/coil_inductance.h"
#include "magnetics/section_inductance.h"
#include "programs/resonance/resonance_command.h"
#include "reports/run_log.h"
#include "resonance/winding_field.h"
#include "resonance/winding_modes.h"
#include "study/design_reader.h"
#include "study/resonance_study.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <Eigen/Cholesky>

#include <cmath>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace orvalix {

using test_support::CommandRun;
using test_support::read_file;
using test_support::TemporaryDirectory;
using test_support::write_file;

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kEpsilon0 = 8.8541878128e-12;
constexpr double kInchesPerMetre = 1 / 0.0254;

// A bare coil in metres in an empty room; array size 100 keeps the solves cheap.
CoilDesign bare_coil(float array_size = 100) {
    CoilDesign d;
    d.Acc = array_size;
    d.MultD = 5;
    d.Mult = kInchesPerMetre;
    d.Bare = 1;
    d.Ceil = 2.0f;
    d.Wall = 1.0f;
    d.SecB = 0.3f;
    d.SecD = 0.2f;
    d.SecL = 0.6f;
    d.SecT = 800;
    d.Sawg = 24;
    d.SecInd = 0.0274f;
    d.TermV = 1;
    return d;
}

// ------------------------------------------------------------------ the field

TEST(WindingField, CapacitanceMatrixIsSymmetricDefiniteAndSumsToTheWinding) {
    const CoilDesign design = bare_coil();
    const WindingField field(design, lay_onto_grid(design));
    for (const int sections : {5, 16}) {
        const Eigen::MatrixXd c = field.node_capacitance(sections, 2).matrix;
        ASSERT_EQ(c.rows(), sections + 1);
        const double largest = c.cwiseAbs().maxCoeff();
        EXPECT_LT((c - c.transpose()).cwiseAbs().maxCoeff(), 1e-12 * largest) << sections;
        EXPECT_EQ(Eigen::LLT<Eigen::MatrixXd>(c).info(), Eigen::Success) << sections;
        // The hat functions add up to the winding at one potential.
        EXPECT_NEAR(c.sum(), field.uniform_capacitance(), 1e-9 * field.uniform_capacitance());
        // Neighbouring points pull each other's charge negative.
        EXPECT_LT(c(1, 2), 0);
    }
}

// A long winding in a grounded can: the difference between two lengths is that of
// the coaxial line, 2 pi eps0 dL / ln(R / a), free of the ends.
TEST(WindingField, CoaxialCylinderInAGroundedCan) {
    CoilDesign design = bare_coil(150);
    design.Ceil = 3.5f;
    design.Wall = 0.5f;
    design.SecD = 0.1f;
    design.SecB = 0.75f;
    design.SecL = 1.0f;
    const GridLayout shorter_layout = lay_onto_grid(design);
    const double shorter = WindingField(design, shorter_layout).uniform_capacitance();
    design.SecL = 1.5f;
    const GridLayout longer_layout = lay_onto_grid(design);
    const double longer = WindingField(design, longer_layout).uniform_capacitance();
    // The grid's own lengths, radius and wall.
    const double cell = 1 / longer_layout.AcF;
    const double added = (longer_layout.SecL - shorter_layout.SecL) * cell;
    const double ratio = longer_layout.Wall / (longer_layout.SecD / 2);
    const double coaxial = 2 * kPi * kEpsilon0 * added / std::log(ratio);
    EXPECT_NEAR(longer - shorter, coaxial, 0.01 * coaxial);
}

// A sphere far from the room's walls, on a stub of winding: near 4 pi eps0 R, above
// it for the grounded room's images (about R / 2d for each of the floor, the
// ceiling and the wall at d = 20 R: some 7 %) and, at 5 cells of radius, for the
// painted outline's steps (some 6 %; 1.065 in all at 20 cells).
TEST(WindingField, SphereFarFromEverything) {
    CoilDesign design = bare_coil(150);
    design.Bare = 0;
    design.Ceil = 4.0f;
    design.Wall = 2.0f;
    design.SecD = 0.04f;
    design.SecB = 1.85f;
    design.SecL = 0.05f;
    design.TermH = 2.0f;
    design.TermR = 0.1f;
    const GridLayout layout = lay_onto_grid(design);
    const double radius = layout.TermR / layout.AcF;
    const double isolated = 4 * kPi * kEpsilon0 * radius;
    const double c = WindingField(design, layout).uniform_capacitance();
    EXPECT_GT(c, isolated);
    EXPECT_LT(c, 1.15 * isolated);
}

// ------------------------------------------------------------------ the inductance

TEST(SectionInductance, SumsToTheCurrentSheetAndMatchesMaxwellsFormula) {
    const double diameter = 0.2;
    const double length = 0.6;
    const double turns = 800;
    for (const int sections : {1, 7, 40}) {
        const std::vector<double> l = section_inductance_matrix(diameter, length, turns, sections);
        double sum = 0;
        for (const double entry : l) {
            sum += entry;
        }
        // The sheets' lengths telescope: the sum is the whole sheet's to the rounding.
        EXPECT_NEAR(sum, current_sheet_inductance(diameter, length, turns), 1e-9 * sum);
    }
    // Sections 0 and 5 of 20 against the double integral of Maxwell's formula over
    // both sheets: n^2 times the integral of (s - |u|) M(5 s + u) over |u| < s,
    // by Gauss-Legendre on 400 panels.
    const int sections = 20;
    const double step = length / sections;
    const double density = turns / length;
    const std::vector<double> l = section_inductance_matrix(diameter, length, turns, sections);
    const double nodes[] = {-0.7745966692414834, 0, 0.7745966692414834};
    const double weights[] = {5.0 / 9, 8.0 / 9, 5.0 / 9};
    double integral = 0;
    const int panels = 400;
    const double width = 2 * step / panels;
    for (int p = 0; p < panels; ++p) {
        const double centre = -step + (p + 0.5) * width;
        for (int k = 0; k < 3; ++k) {
            const double u = centre + nodes[k] * width / 2;
            integral += weights[k] * width / 2 * (step - std::fabs(u)) *
                        circles_mutual_inductance(diameter / 2, diameter / 2, 5 * step + u);
        }
    }
    EXPECT_NEAR(l[5], density * density * integral, 1e-6 * l[5]);
}

// ------------------------------------------------------------------ the modes

// A line of identical sections with no coupling between them but the series
// inductance and the capacitance of each end to ground is the discrete quarter-wave
// line: w_k = 2 / sqrt(L C) sin((2k - 1) pi / (2 (2M + 1))).
TEST(WindingModes, UniformLadderGivesTheDiscreteQuarterWaves) {
    const int m = 12;
    const double l_section = 2e-3;
    const double c_end = 1e-12;
    const NodeCapacitance c{Eigen::MatrixXd::Identity(m + 1, m + 1) * c_end,
                            Eigen::RowVectorXd::Zero(m + 1)};
    const Eigen::MatrixXd l = Eigen::MatrixXd::Identity(m, m) * l_section;
    const auto modes = winding_modes(c, l, 3);
    ASSERT_TRUE(modes);
    ASSERT_EQ(modes->size(), 3u);
    for (int k = 1; k <= 3; ++k) {
        const double w =
            2 / std::sqrt(l_section * c_end) * std::sin((2 * k - 1) * kPi / (2 * (2 * m + 1)));
        EXPECT_NEAR((*modes)[k - 1].frequency, w / (2 * kPi), 1e-9 * w) << k;
    }
    const WindingMode& f1 = modes->front();
    EXPECT_DOUBLE_EQ(f1.voltage.front(), 0);
    EXPECT_DOUBLE_EQ(f1.voltage.back(), 1);
    EXPECT_DOUBLE_EQ(f1.current.front(), 1);
    for (std::size_t n = 1; n < f1.voltage.size(); ++n) {
        EXPECT_GT(f1.voltage[n], f1.voltage[n - 1]); // rises to the top
        EXPECT_LT(f1.current[n], f1.current[n - 1]); // falls from the base
    }
}

TEST(WindingModes, CoarserCapacitanceIsTheCoarseHatsProjection) {
    const CoilDesign design = bare_coil();
    CoilDesign design_with_toroid = bare_coil();
    design_with_toroid.Bare = 0;
    design_with_toroid.TermH = 1.0f;
    design_with_toroid.TermR = 0.04f;
    design_with_toroid.TermD = 0.25f;
    for (const CoilDesign& d : {design, design_with_toroid}) {
        const WindingField f(d, lay_onto_grid(d));
        const NodeCapacitance coarse = f.node_capacitance(4, 1);
        const NodeCapacitance restricted = coarser_capacitance(f.node_capacitance(8, 1));
        const double scale = coarse.matrix.cwiseAbs().maxCoeff();
        EXPECT_LT((coarse.matrix - restricted.matrix).cwiseAbs().maxCoeff(), 1e-9 * scale);
        EXPECT_LT((coarse.terminal - restricted.terminal).cwiseAbs().maxCoeff(), 1e-9 * scale);
    }
}

// ------------------------------------------------------------------ the study

WindingMode f1_mode(const CoilDesign& design, std::optional<int> sections = std::nullopt) {
    ResonanceOptions options;
    options.sections = sections;
    options.grid_check = false;
    options.modes = 1;
    const ResonanceOutcome outcome = calculate_resonance(design, options);
    EXPECT_TRUE(outcome.result) << (outcome.problems.empty() ? "" : outcome.problems.front());
    return outcome.result ? outcome.result->modes.front() : WindingMode{};
}

double f1_of(const CoilDesign& design, std::optional<int> sections = std::nullopt) {
    return f1_mode(design, sections).frequency;
}

TEST(ResonanceStudy, DefaultSectionsAreConvergedAndTheInductanceIsTheCurrentSheet) {
    const CoilDesign design = bare_coil(160); // 66 cells of winding: up to 64 sections
    ResonanceOptions options;
    options.grid_check = false;
    const ResonanceOutcome outcome = calculate_resonance(design, options);
    ASSERT_TRUE(outcome.result);
    const ResonanceResult& r = *outcome.result;
    ASSERT_TRUE(r.sections_converged);
    const double doubled = f1_of(design, 2 * r.sections);
    EXPECT_LT(std::fabs(r.modes.front().frequency / doubled - 1), 0.0005);
    const double metre = 1.0;
    EXPECT_NEAR(r.low_frequency_inductance, current_sheet_inductance(0.2 * metre, 0.6 * metre, 800),
                1e-9);
    // The series pair gives f1 back; the overtones lie near 3 and 5 times f1.
    const double w1 = 2 * kPi * r.modes.front().frequency;
    EXPECT_NEAR(r.series_inductance * r.series_capacitance * w1 * w1, 1, 1e-12);
    ASSERT_EQ(r.modes.size(), 3u);
    EXPECT_GT(r.modes[1].frequency / r.modes[0].frequency, 2.0);
    EXPECT_LT(r.modes[1].frequency / r.modes[0].frequency, 3.0);
}

// A toroid on the winding lowers f1, a larger one more; a terminal shrunk to a
// point on the winding's top gives the bare coil back.
TEST(ResonanceStudy, TerminalsLowerTheQuarterWave) {
    const CoilDesign bare = bare_coil();
    CoilDesign toroid = bare;
    toroid.Bare = 0;
    toroid.TermH = 1.0f;
    toroid.TermR = 0.04f;
    toroid.TermD = 0.25f;
    CoilDesign larger = toroid;
    larger.TermR = 0.06f;
    larger.TermD = 0.45f;
    CoilDesign point = toroid;
    point.TermH = bare.SecB + bare.SecL;
    point.TermR = 0.001f;
    point.TermD = 0;
    const WindingMode bare_mode = f1_mode(bare, 16);
    const WindingMode toroid_mode = f1_mode(toroid, 16);
    const double f_bare = bare_mode.frequency;
    const double f_toroid = toroid_mode.frequency;
    // No current leaves a bare winding's top; the toroid draws a good part of the
    // base's.
    EXPECT_EQ(bare_mode.current.back(), 0);
    EXPECT_GT(toroid_mode.current.back(), 0.2);
    EXPECT_LT(toroid_mode.current.back(), 1);
    const double f_larger = f1_of(larger, 16);
    EXPECT_LT(f_toroid, 0.9 * f_bare);
    EXPECT_LT(f_larger, 0.95 * f_toroid);
    EXPECT_NEAR(f1_of(point, 16), f_bare, 0.005 * f_bare);
}

TEST(ResonanceStudy, TurnToTurnCapacitanceLowersF1Slightly) {
    const CoilDesign design = bare_coil();
    ResonanceOptions options;
    options.sections = 16;
    options.grid_check = false;
    const double without = calculate_resonance(design, options).result->modes.front().frequency;
    options.internal_capacitance = true;
    const ResonanceOutcome with = calculate_resonance(design, options);
    ASSERT_TRUE(with.result);
    // 800 turns of AWG 24 (0.511 mm) at a pitch of 0.75 mm around 0.2 m.
    const double pitch = 0.6 / 800;
    const double wire = 0.0254 * awg_diameter_inches(24);
    EXPECT_NEAR(with.result->turn_capacitance,
                kPi * kEpsilon0 * kPi * 0.2 / std::acosh(pitch / wire), 1e-18);
    const double f = with.result->modes.front().frequency;
    EXPECT_DOUBLE_EQ(with.result->f1_without_turns, without);
    EXPECT_LT(f, without);
    EXPECT_GT(f, 0.99 * without);
}

// ------------------------------------------------------------------ the program

CommandRun run_resonance(const std::vector<std::string>& arguments,
                         const std::filesystem::path& directory,
                         const std::filesystem::path& program = {}) {
    return test_support::run_command([&](std::ostream& out, std::ostream& errors) {
        return run_resonance_command(arguments, {out, errors, directory, program});
    });
}

// The bare coil above as the dialogue's answers.
const char* kBareAnswers =
    "100\n5\n1\n2\n1\n0\n0\n0\n0\n0\n0\n0.3\n0.2\n0.6\n800\n24\n27.4\n1\n1\n";

TEST(ResonanceCommand, PrintsTheModesAndWritesTheirProfiles) {
    TemporaryDirectory dir;
    write_file(dir.path() / "input.txt", kBareAnswers);
    const CommandRun run = run_resonance({"--sections", "8"}, dir.path());
    ASSERT_EQ(run.status, 0) << run.errors;
    // Lines "fN = DIGITS kHz", the name one of f1, f3, f5, perhaps more after two blanks.
    std::vector<double> frequencies;
    for (const std::string& line : test_support::split_lines(run.out)) {
        const std::size_t unit = line.find(" kHz");
        if (line.size() < 6 || line[0] != 'f' ||
            std::string("135").find(line[1]) == std::string::npos ||
            line.compare(2, 3, " = ") != 0 || unit == std::string::npos ||
            (unit + 4 != line.size() && line.compare(unit + 4, 2, "  ") != 0)) {
            continue;
        }
        const std::string digits = line.substr(5, unit - 5);
        ASSERT_EQ(digits.find_first_not_of("0123456789."), std::string::npos) << line;
        EXPECT_EQ(digits.size() - (digits.find('.') == std::string::npos ? 0 : 1), 5u) << line;
        frequencies.push_back(std::stod(digits));
    }
    ASSERT_EQ(frequencies.size(), 3u) << run.out;
    EXPECT_LT(frequencies[0], frequencies[1]);
    EXPECT_LT(frequencies[1], frequencies[2]);
    const std::vector<std::string> rows =
        test_support::split_lines(read_file(dir.path() / "resonance.csv"));
    ASSERT_EQ(rows.size(), 1 + 3 * 9u);
    EXPECT_EQ(rows[0], "mode,position,voltage,current");
    EXPECT_EQ(rows[1], "f1,0,0,1");
    EXPECT_EQ(rows[9].substr(0, 8), "f1,0.6,1");
    EXPECT_EQ(rows[10].substr(0, 3), "f3,");
}

// orvalix's C and F beside f1 when output.txt holds a run of the same design, and
// nothing from a run of another.
TEST(ResonanceCommand, ComparesWithOrvalixsRunOfTheSameDesign) {
    TemporaryDirectory dir;
    write_file(dir.path() / "input.txt", kBareAnswers);
    DesignRead read;
    ASSERT_FALSE(read_design(DesignRequest{dir.path(), std::nullopt, "", {}}, read));
    const auto run_log = [](const CoilDesign& design) {
        return std::string(kVersionLines) + design_listing(design, ListingStyle::RunLog) +
               kPassTableHeader + format_pass_line(1000, 20.5e-12f, 0.5f, 280000.0f) +
               format_pass_line(2000, 20.6e-12f, 0.001f, 279000.0f);
    };
    write_file(dir.path() / "output.txt", run_log(read.design));
    const CommandRun same = run_resonance({"--sections", "8"}, dir.path());
    ASSERT_EQ(same.status, 0) << same.errors;
    // "orvalix (output.txt, pass 2000[, unfinished]): C = 20.6… pF, F = 279.00 kHz; f1 is ±… %
    // against it"
    const std::size_t at = same.out.find("orvalix (output.txt, pass 2000");
    ASSERT_NE(at, std::string::npos) << same.out;
    const std::string line = same.out.substr(at, same.out.find('\n', at) - at);
    EXPECT_NE(line.find("): C = 20.6"), std::string::npos) << line;
    EXPECT_NE(line.find(" pF, F = 279.00 kHz; f1 is "), std::string::npos) << line;
    EXPECT_TRUE(line.ends_with(" % against it")) << line;
    const std::size_t sign = line.find("f1 is ") + 6;
    EXPECT_TRUE(line[sign] == '+' || line[sign] == '-') << line;

    CoilDesign other = read.design;
    other.SecT = 801;
    write_file(dir.path() / "output.txt", run_log(other));
    const CommandRun differs = run_resonance({"--sections", "8"}, dir.path());
    ASSERT_EQ(differs.status, 0) << differs.errors;
    EXPECT_EQ(differs.out.find("orvalix (output.txt"), std::string::npos) << differs.out;
}

#if !defined(_WIN32)
// --plot runs the plotting tool found beside the program on resonance.csv, and a
// tool that fails makes the run fail.
TEST(ResonanceCommand, PlotRunsTheToolBesideTheProgram) {
    TemporaryDirectory dir;
    write_file(dir.path() / "input.txt", kBareAnswers);
    const std::filesystem::path tools = dir.path() / "bin";
    std::filesystem::create_directory(tools);
    const std::filesystem::path tool = tools / "plot-resonance";
    const auto install = [&tool](const std::string& body) {
        write_file(tool, "#!/bin/sh\n" + body);
        std::filesystem::permissions(tool, std::filesystem::perms::owner_all);
    };
    install("head -1 \"$1\" > \"$1.seen\"\n");
    const CommandRun plotted =
        run_resonance({"--sections", "4", "--plot"}, dir.path(), tools / "orvalix-resonance");
    EXPECT_EQ(plotted.status, 0) << plotted.errors;
    EXPECT_EQ(read_file(dir.path() / "resonance.csv.seen"), "mode,position,voltage,current\n");

    install("exit 3\n");
    const CommandRun failed =
        run_resonance({"--sections", "4", "--plot"}, dir.path(), tools / "orvalix-resonance");
    EXPECT_EQ(failed.status, 1);
    EXPECT_NE(failed.errors.find("plot-resonance ended with status 3"), std::string::npos)
        << failed.errors;
}
#endif

TEST(ResonanceCommand, RefusesBadOptionsAndMissingDesigns) {
    TemporaryDirectory dir;
    struct Case {
        std::vector<std::string> arguments;
        bool design;
        int status;
        const char* says;
    };
    const Case cases[] = {
        {{"--sections", "0"}, true, 1, "--sections"},
        {{"--sections", "500"}, true, 1, "give a larger --array-size"},
        {{"--modes", "x"}, true, 1, "--modes"},
        {{"--array-size", "2"}, true, 1, "--array-size"},
        {{"--frobnicate"}, true, 2, "see --help"},
        {{}, false, 1, "input.txt"},
    };
    for (const Case& c : cases) {
        std::filesystem::remove(dir.path() / "input.txt");
        if (c.design) {
            write_file(dir.path() / "input.txt", kBareAnswers);
        }
        const CommandRun run = run_resonance(c.arguments, dir.path());
        EXPECT_EQ(run.status, c.status) << run.errors;
        EXPECT_NE(run.errors.find(c.says), std::string::npos) << run.errors;
        EXPECT_EQ(run.errors.rfind("orvalix-resonance: ", 0), 0u) << run.errors;
    }
    const CommandRun help = run_resonance({"--help"}, dir.path());
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("--internal-capacitance"), std::string::npos);
}

} // namespace

} // namespace orvalix
