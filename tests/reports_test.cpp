#include "base/coil_design.h"
#include "base/field_grid.h"
#include "dump_reference.h"
#include "reports/file_writer.h"
#include "reports/grid_dumps.h"
#include "reports/number_format.h"
#include "reports/ordered_blocks.h"
#include "reports/run_log.h"
#include "solver/pass_loop.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#if defined(_WIN32)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

namespace orvalix {

using test_support::read_file;
using test_support::split_lines;
using test_support::TemporaryDirectory;

namespace {

std::vector<std::string> values_of(const std::string& line) {
    std::vector<std::string> values;
    std::istringstream in(line);
    for (std::string value; in >> value;) {
        values.push_back(value);
    }
    return values;
}

// A 3 x 2 room whose potentials and node kinds name their cell: a = x + 10 y.
FieldGrid labelled_grid() {
    FieldGrid grid = make_grid(7, 6);
    for (int x = 0; x < grid.xsize; ++x) {
        for (int y = 0; y < grid.ysize; ++y) {
            grid.pot(x, y) = static_cast<float>(x + 10 * y);
            grid.kind(x, y) = x + 10 * y;
        }
    }
    return grid;
}

} // namespace

TEST(PassLine, Layout) {
    const std::pair<std::string, std::string> cases[] = {
        {format_pass_line(1000, 9.53596e-12f, 953496.25f, 320641.69f),
         "  1000   C=9.53596       Err%=953496.250000       F=320641.69\n"},
        {format_pass_line(1234000, 11.17626e-12f, 0.000054f, 296178.81f),
         "1234000   C=11.17626       Err%=0.000054       F=296178.81\n"},
        {format_pass_line(2000, 10e-12f, -0.5f, 12.5f),
         "  2000   C=10.00000       Err%=-0.500000       F=  12.50\n"},
        {format_pass_line(3000, 0.0f, -100.0f, 0.0f),
         "  3000   C=0.00000       Err%=-100.000000       F=   0.00\n"},
    };
    for (const auto& [line, expected] : cases) {
        EXPECT_EQ(line, expected);
    }
}

TEST(PassLine, ReadsBackAsPrinted) {
    const std::optional<PrintedPass> pass =
        parse_pass_line(text_lines(format_pass_line(2000, 10e-12f, -0.5f, 12.5f)).front());
    ASSERT_TRUE(pass.has_value());
    EXPECT_EQ(pass->count, 2000);
    EXPECT_EQ(pass->capacitance, "10.00000");
    EXPECT_EQ(pass->change, "-0.500000");
    EXPECT_EQ(pass->frequency, "12.50");
    // Lines of the header, the table's header and a line cut short are no pass lines.
    for (const char* line :
         {" Ceiling Height = 100.000000", "  Sweeps   Capacitance", "  3000   C=24.33",
          "  3000   C=24.33       Err%=0.1       F=", "C=1 Err%=2 F=3"}) {
        EXPECT_FALSE(parse_pass_line(line).has_value()) << line;
    }
}

TEST(PassLine, TextLinesDropLineEnds) {
    EXPECT_EQ(text_lines("a\r\nb\n\nc"), (std::vector<std::string>{"a", "b", "", "c"}));
}

TEST(RunLog, HeaderAndPassLines) {
    TemporaryDirectory dir;
    std::ostringstream console, errors;
    ReportFiles files(dir.path(), errors);
    CoilDesign d;
    d.Acc = 1000;
    d.Mult = 12;
    d.Bare = 1;
    d.Ceil = 10;
    d.SecInd = 0.045f;
    d.TermR = 2;
    d.TermD = 3;
    RunLog log(files);
    log.write_header(d);
    log.append_pass_line(console, PassResult{1000, 1e-11f, 5.0f, 1000.0f});
    log.append_pass_line(console, PassResult{2000, 1e-11f, 0.0f, 1000.0f, PassLoopEnd::Converged});
    const std::vector<std::string> lines = split_lines(read_file(dir.path() / "output.txt"));
    ASSERT_EQ(lines.size(), 29u);
    EXPECT_EQ(lines[0], " ORVALIX  V6.20C  Sept. 22, 2005 ");
    EXPECT_EQ(lines[1], "  ");
    EXPECT_EQ(lines[2], " Grid Size = 1000.000000");
    EXPECT_EQ(lines[3], " Scale Multiplier = 12.000000");
    EXPECT_EQ(lines[4], " Bare Coil");
    EXPECT_EQ(lines[5], " Ceiling Distance = 10.000000");
    EXPECT_EQ(lines[18], " Secondary Inductance (mH) = 45.000002");
    EXPECT_EQ(lines[20], " Terminal-1 Cord Diameter = 4.000000");
    EXPECT_EQ(lines[21], " Terminal-1 C-C Diameter (toroid only)= 3.000000");
    EXPECT_EQ(lines[24], " Terminal-2 C-C Diameter (toroid only)= 0.000000");
    EXPECT_EQ(lines[26], " Pass     Ccalc (pF)          Change            Fcalc (Hz)");
    EXPECT_EQ(lines[27] + "\n" + lines[28] + "\n", console.str());
    EXPECT_EQ(errors.str(), "");
}

TEST(GridDumps, MirroredLayoutOfASmallRoom) {
    TemporaryDirectory dir;
    std::ostringstream errors;
    ReportFiles files(dir.path(), errors);
    const FieldGrid grid = labelled_grid();
    write_node_map(grid, 3, 2, files);
    write_grid_dumps(grid, 3, 2, 1.0, 1.0, files);
    EXPECT_EQ(read_file(dir.path() / "diag.csv"), "23 22 21 20 21 22 23 \n"
                                                  "13 12 11 10 11 12 13 \n"
                                                  "3 2 1 0 1 2 3 \n");
    const std::vector<std::string> potentials = split_lines(read_file(dir.path() / "voutput.csv"));
    ASSERT_EQ(potentials.size(), 3u);
    EXPECT_EQ(potentials[1], "13.000000 12.000000 11.000000 10.000000 11.000000 12.000000 "
                             "13.000000 ");
    // One interior row (y = 1) of x = 2, 1, 1, 2.  At (1, 1) the neighbours are
    // 10, 12, 21 and 1: |11-10| + |11-12| + |11-21| + |11-1| = 22, / 4 = 5.5.
    EXPECT_EQ(read_file(dir.path() / "soutput.csv"), "5.500000 5.500000 5.500000 5.500000 \n");
    EXPECT_EQ(errors.str(), "");
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        EXPECT_EQ(entry.path().extension(), ".csv") << "no temporary file is left";
    }
}

TEST(GridDumps, FieldStrengthIsScaledToVoltsPerInch) {
    TemporaryDirectory dir;
    std::ostringstream errors;
    ReportFiles files(dir.path(), errors);
    FieldGrid grid = make_grid(8, 7);
    for (int x = 0; x < 8; ++x) {
        for (int y = 0; y < 7; ++y) {
            grid.pot(x, y) = static_cast<float>(0.1 * y);
        }
    }
    // The potential rises by 0.1 V per cell upwards and not at all outwards: the mean
    // of the four differences to the neighbours is (0 + 0 + 0.1 + 0.1) / 4.
    EXPECT_NEAR(field_strength(grid, 2, 2), 0.05, 1e-8);
    // With 2.4 cells per centimetre that is 0.12 V/cm, or 0.3048 V per inch.
    write_grid_dumps(grid, 4, 3, 2.4, 0.393700787402, files);
    const std::string row = "0.304800 0.304800 0.304800 0.304800 0.304800 0.304800 \n";
    EXPECT_EQ(read_file(dir.path() / "soutput.csv"), row + row);
}

TEST(GridDumps, EveryLineReadsTheSameBackwards) {
    TemporaryDirectory dir;
    std::ostringstream errors;
    ReportFiles files(dir.path(), errors);
    FieldGrid grid = make_grid(24, 19);
    std::mt19937 random(9);
    for (float& v : grid.a) {
        v = static_cast<float>(random() % 1000) / 7.0f;
    }
    write_node_map(grid, 20, 15, files);
    write_grid_dumps(grid, 20, 15, 3.0, 1.0, files);
    const std::pair<const char*, std::size_t> dumps[] = {
        {"diag.csv", 41}, {"voutput.csv", 41}, {"soutput.csv", 38}};
    for (const auto& [name, count] : dumps) {
        const std::string text = read_file(dir.path() / name);
        EXPECT_EQ(text.find(','), std::string::npos);
        const std::vector<std::string> lines = split_lines(text);
        EXPECT_EQ(lines.size(), std::string(name) == "soutput.csv" ? 14u : 16u) << name;
        for (const std::string& line : lines) {
            ASSERT_FALSE(line.empty());
            EXPECT_EQ(line.back(), ' ') << name;
            const std::vector<std::string> values = values_of(line);
            EXPECT_EQ(values.size(), count) << name;
            EXPECT_TRUE(std::equal(values.begin(), values.end(), values.rbegin())) << name;
        }
    }
}

TEST(ReportFiles, AFileThatCannotBeWrittenIsReportedOnceAndNothingIsLeftBehind) {
    TemporaryDirectory dir;
    std::filesystem::create_directory(dir.path() / "output.txt");
    std::filesystem::create_directory(dir.path() / "voutput.csv");
    std::ostringstream errors;
    ReportFiles files(dir.path(), errors);
    files.create("output.txt", "header\n");
    files.append("output.txt", "line\n");
    files.append("output.txt", "line\n");
    for (int pass = 0; pass < 3; ++pass) {
        files.replace("voutput.csv", [](const ReportFiles::ChunkWriter& write) { write("1 \n"); });
    }
    files.replace("soutput.csv", [](const ReportFiles::ChunkWriter& write) { write("2 \n"); });
    const std::vector<std::string> lines = split_lines(errors.str());
    ASSERT_EQ(lines.size(), 2u) << errors.str();
    EXPECT_EQ(lines[0].rfind("orvalix: cannot write output.txt: ", 0), 0u);
    EXPECT_EQ(lines[1].rfind("orvalix: cannot write voutput.csv: ", 0), 0u);
    EXPECT_EQ(read_file(dir.path() / "soutput.csv"), "2 \n");
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "voutput.csv.part"));
    EXPECT_EQ(files.shortfall(), "output.txt (missing), voutput.csv (missing)");
}

// A file is stale when an earlier version of it stays under its name, missing when
// none does, and complete again once a later write succeeds.
TEST(ReportFiles, TheShortfallTellsMissingFromStaleFiles) {
    TemporaryDirectory dir;
    std::ostringstream errors;
    ReportFiles files(dir.path(), errors);
    const auto replace = [&files](const char* name, const char* text) {
        files.replace(name, [text](const ReportFiles::ChunkWriter& write) { write(text); });
    };
    replace("voutput.csv", "1 \n");
    EXPECT_EQ(files.shortfall(), "");
    std::filesystem::create_directory(dir.path() / "voutput.csv.part");
    std::filesystem::create_directory(dir.path() / "soutput.csv.part");
    replace("voutput.csv", "2 \n");
    replace("soutput.csv", "2 \n");
    EXPECT_EQ(files.shortfall(), "soutput.csv (missing), voutput.csv (stale)");
    EXPECT_EQ(read_file(dir.path() / "voutput.csv"), "1 \n");
    std::filesystem::remove(dir.path() / "voutput.csv.part");
    replace("voutput.csv", "3 \n");
    EXPECT_EQ(files.shortfall(), "soutput.csv (missing)");
    EXPECT_EQ(split_lines(errors.str()).size(), 2u) << errors.str();
}

#if defined(_WIN32)
// A spreadsheet showing a dump holds it open without sharing it for deletion.  The
// dump cannot be replaced then: that is reported once, saying why; the file keeps
// its last contents, nothing is left beside it, and once the spreadsheet lets go
// the next pass replaces it.
TEST(ReportFiles, ADumpOpenInAnotherProgramIsReportedOnceAndReplacedWhenReleased) {
    TemporaryDirectory dir;
    std::ostringstream errors;
    ReportFiles files(dir.path(), errors);
    const auto pass = [&](const std::string& text) {
        files.replace("soutput.csv", [&](const ReportFiles::ChunkWriter& write) { write(text); });
    };
    pass("1 \n");
    const HANDLE held =
        CreateFileW((dir.path() / "soutput.csv").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    pass("2 \n");
    pass("3 \n");
    CloseHandle(held);
    EXPECT_EQ(errors.str(),
              "orvalix: cannot write soutput.csv: it may be open in another program\n");
    EXPECT_EQ(read_file(dir.path() / "soutput.csv"), "1 \n");
    pass("4 \n");
    EXPECT_EQ(read_file(dir.path() / "soutput.csv"), "4 \n");
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        names.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(names, std::vector<std::string>{"soutput.csv"});
    EXPECT_EQ(split_lines(errors.str()).size(), 1u);
}
#endif

TEST(GridDumps, FastWritersMatchThePlainDefinitionOnLargeGrids) {
    // Rooms large enough for many blocks of rows, and the tiny ones.
    const std::pair<int, int> rooms[] = {{300, 700}, {900, 40}, {2, 2}, {1, 5}, {0, 0}, {6, 1}};
    std::mt19937 random(11);
    for (const auto& [wall, ceil] : rooms) {
        FieldGrid grid = make_grid(wall + 4, ceil + 4);
        for (float& v : grid.a) {
            const std::uint32_t bits = static_cast<std::uint32_t>(random());
            v = random() % 5 == 0 ? std::bit_cast<float>(bits & 0x7f7fffffu)
                                  : static_cast<float>(random() % 2000001) / 1e6f - 1.0f;
            if (!std::isfinite(v)) {
                v = 0.25f;
            }
        }
        for (auto& kind : grid.p) {
            kind = static_cast<std::int32_t>(random() % 3) - 1;
        }
        TemporaryDirectory dir;
        std::ostringstream errors;
        ReportFiles files(dir.path(), errors);
        const float Wall = static_cast<float>(wall), Ceil = static_cast<float>(ceil);
        write_node_map(grid, Wall, Ceil, files);
        write_grid_dumps(grid, Wall, Ceil, 2.4, 0.393700787402, files);
        const std::pair<const char*, std::string> dumps[] = {
            {"diag.csv", node_map_text_reference(grid, Wall, Ceil)},
            {"voutput.csv", potential_dump_text_reference(grid, Wall, Ceil)},
            {"soutput.csv", field_dump_text_reference(grid, Wall, Ceil, 2.4, 0.393700787402)},
        };
        for (const auto& [name, expected] : dumps) {
            const std::string difference =
                test_support::first_difference(expected, read_file(dir.path() / name));
            EXPECT_TRUE(difference.empty())
                << wall << "x" << ceil << " " << name << ": " << difference;
        }
    }
}

void format_test_block(int block, int, std::string& text) {
    for (int i = 0; i <= block % 13; ++i) {
        text += std::to_string(block) + ":" + std::to_string(i) + " ";
    }
    text += "\n";
}

std::string test_blocks(int blocks) {
    std::string text;
    for (int block = 0; block < blocks; ++block) {
        format_test_block(block, 0, text);
    }
    return text;
}

// Also where the system starts fewer workers than asked for (start 1: none).
TEST(OrderedBlocks, TextDoesNotDependOnTheThreads) {
    std::vector<std::string> buffers;
    for (const int threads : {1, 2, 3, 7, 32}) {
        for (const int blocks : {0, 1, 2, 500}) {
            for (const int refused_from : {0, 1, 3}) {
                std::string text;
                write_blocks_in_order(
                    blocks, threads, buffers, format_test_block,
                    [&](std::string_view chunk) { text += chunk; },
                    test_support::starter_refusing_from(refused_from));
                EXPECT_EQ(text, test_blocks(blocks))
                    << threads << " threads, " << blocks << " blocks, start " << refused_from
                    << " refused";
            }
        }
    }
}

// A block that cannot be formatted or written stops the work: the exception
// reaches the caller (no worker is left waiting), and what was written is the text
// of the blocks before it, in order (when formatting fails, perhaps fewer).
TEST(OrderedBlocks, AFailingBlockStopsTheWorkAndReachesTheCaller) {
    constexpr int kBlocks = 300;
    constexpr int kFailing = 137;
    std::vector<std::string> buffers;
    for (const bool in_write : {false, true}) {
        for (const int threads : {1, 2, 8}) {
            for (const int refused_from : {0, 2}) {
                const auto format = [&](int block, int worker, std::string& text) {
                    if (!in_write && block == kFailing) {
                        throw std::runtime_error("cannot format");
                    }
                    format_test_block(block, worker, text);
                };
                std::string text;
                int written = 0;
                const auto write = [&](std::string_view chunk) {
                    if (in_write && written == kFailing) {
                        throw std::runtime_error("cannot write");
                    }
                    text += chunk;
                    ++written;
                };
                const std::string where = std::string(in_write ? "write" : "format") + ", " +
                                          std::to_string(threads) + " threads, start " +
                                          std::to_string(refused_from) + " refused";
                EXPECT_THROW(
                    write_blocks_in_order(kBlocks, threads, buffers, format, write,
                                          test_support::starter_refusing_from(refused_from)),
                    std::runtime_error)
                    << where;
                if (in_write) {
                    EXPECT_EQ(written, kFailing) << where;
                } else {
                    EXPECT_LE(written, kFailing) << where;
                }
                EXPECT_EQ(text, test_blocks(written)) << where;
            }
        }
    }
}

TEST(ReportFiles, ReplacingAFileLeavesOnlyTheNewestOnce) {
    TemporaryDirectory dir;
    std::ostringstream errors;
    {
        ReportFiles files(dir.path(), errors);
        for (int pass = 1; pass <= 5; ++pass) {
            files.replace("voutput.csv", [pass](const ReportFiles::ChunkWriter& write) {
                write(std::string(100000 * pass, static_cast<char>('0' + pass)));
            });
            const std::string text = read_file(dir.path() / "voutput.csv");
            EXPECT_EQ(text, std::string(100000 * pass, static_cast<char>('0' + pass)));
        }
    }
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        names.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(names, std::vector<std::string>{"voutput.csv"});
    EXPECT_EQ(errors.str(), "");
}

} // namespace orvalix
