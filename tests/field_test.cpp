#include "base/coil_design.h"
#include "base/field_grid.h"
#include "field/design_feasibility.h"
#include "field/electrode_painting.h"
#include "field/grid_layout.h"
#include "field/layout_warnings.h"
#include "field/measuring_circle.h"
#include "field/secondary_winding.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace orvalix {

namespace {

using Cell = std::pair<int, int>;

// The conductor cells of a grid (node kind 1).
std::set<Cell> conductor_cells(const FieldGrid& grid) {
    std::set<Cell> cells;
    for (int x = 0; x < grid.xsize; ++x) {
        for (int y = 0; y < grid.ysize; ++y) {
            if (grid.kind(x, y) == kConductorNode) {
                cells.insert({x, y});
            }
        }
    }
    return cells;
}

// The cells a walk produces.
template <typename Walk> std::set<Cell> walked_cells(Walk walk) {
    std::set<Cell> cells;
    walk([&](std::int64_t x, std::int64_t y, float) {
        cells.insert({static_cast<int>(x), static_cast<int>(y)});
        return true;
    });
    return cells;
}

std::set<Cell> cells_of(void (*walk)(const GridLayout&, const CellSink&), const GridLayout& g) {
    return walked_cells([&](const CellSink& sink) { walk(g, sink); });
}

std::set<Cell> row(int y, int x_from, int x_to) {
    std::set<Cell> cells;
    for (int x = x_from; x <= x_to; ++x) {
        cells.insert({x, y});
    }
    return cells;
}

std::set<Cell> column(int x, int y_from, int y_to) {
    std::set<Cell> cells;
    for (int y = y_from; y <= y_to; ++y) {
        cells.insert({x, y});
    }
    return cells;
}

// A coil already on the grid: the answers painting reads (the coil's kind, the top
// voltage, the winding) and a layout in cells.
struct Laid {
    CoilDesign a;
    GridLayout g;
};

std::set<Cell> terminal_cells(const Laid& d, int terminal) {
    return walked_cells(
        [&](const CellSink& sink) { for_each_terminal_cell(d.a, d.g, terminal, sink); });
}

// A 200 x 200 room, a terminated winding from 40 to 160 at radius 20, no terminal
// size.
Laid design_in_cells() {
    Laid d;
    d.g.Ceil = 200;
    d.g.Wall = 200;
    d.g.SecB = 40;
    d.g.SecL = 120;
    d.g.SecD = 40;
    d.g.TermH = 160;
    d.g.TermH2 = 160;
    d.a.TermV = 1;
    d.a.Bare = 0;
    return d;
}

// A design as entered, in inches, whose grid scale comes to exactly one cell per
// inch: array size 100 over a room 100 high with walls at 100.
CoilDesign design_as_entered() {
    CoilDesign d;
    d.Acc = 100;
    d.MultD = 3;
    d.Mult = 1;
    d.Bare = 0;
    d.Ceil = 100;
    d.Wall = 100;
    d.PriH = 5;
    d.PriD0 = 12;
    d.PriD = 30;
    d.PriH1 = 5;
    d.SecB = 10;
    d.SecD = 10;
    d.SecL = 40;
    d.SecT = 800;
    d.Sawg = 24;
    d.SecInd = 0.02f;
    d.TermH = 55;
    d.TermR = 5;
    d.TermH2 = 55;
    d.TermV = 1;
    return d;
}

} // namespace

TEST(GridLayout, FirstScaleSpansTheRoomWithArraySizeSquaredCells) {
    struct Case {
        float Acc, Ceil, Wall;
        double AcF;
    };
    // sqrt(Acc^2 / (Ceil Wall)) taken as a float: 120 x 120 cells over 250 x 200
    // give sqrt(0.288) = 0.5366563146..., held as the float nearest it.
    const Case cases[] = {{1000, 100, 100, 10.0}, {120, 250, 200, 0.53665632f}};
    for (const Case& c : cases) {
        CoilDesign d;
        d.Acc = c.Acc;
        d.Ceil = c.Ceil;
        d.Wall = c.Wall;
        EXPECT_EQ(initial_grid_scale(d), c.AcF) << c.Acc;
    }
}

TEST(GridLayout, SnapsTheScaleToAWholeCellRadius) {
    // Acc 250 over 100 x 100 gives 2.5 cells per unit; the radius of 12.5 cells is
    // cut to 12, so the scale becomes 2.4.
    CoilDesign d;
    d.Acc = 250;
    d.SecD = 10;
    d.Ceil = 100;
    d.Wall = 100;
    const GridLayout g = lay_onto_grid(d);
    EXPECT_DOUBLE_EQ(g.AcF, 2.4);
    EXPECT_EQ(g.SecD, 24.0f);
    EXPECT_EQ(g.Ceil, 240.0f);
    EXPECT_EQ(g.Wall, 240.0f);
    EXPECT_EQ(d.Ceil, 100.0f) << "the answers keep the user's unit";
    const FieldGrid grid = allocate_grid(g);
    EXPECT_EQ(grid.xsize, 244);
    EXPECT_EQ(grid.ysize, 244);
    EXPECT_EQ(grid.pot(243, 243), 0.0f);
}

TEST(GridLayout, KeepsAWholeRadiusScaleAndRoundsHalvesUp) {
    CoilDesign d;
    d.Acc = 100;
    d.Ceil = 100;
    d.Wall = 100;
    d.SecD = 8;
    d.PriH = 2.5f;
    d.PriD = 3.49f;
    d.SecL = 0.5f;
    d.TermR = 3.3f;
    d.TermD2 = 7.25f;
    const GridLayout g = lay_onto_grid(d);
    EXPECT_EQ(g.AcF, 1.0);
    EXPECT_EQ(g.PriH, 3.0f);
    EXPECT_EQ(g.PriD, 3.0f);
    EXPECT_EQ(g.SecL, 1.0f);
    EXPECT_EQ(g.TermR, 3.3f) << "terminal sizes keep their fractions";
    EXPECT_EQ(g.TermD2, 7.25f);
}

TEST(GridLayout, PlacesTheMeasuringCircleOnTheLengthsInCells) {
    // Ceil 100, first terminal reaching 90 (centre 80, radius 10), base 10: g0 =
    // floor((80 + 90) / 4 + 0.5) = 43, centre PriH + 43.5.
    CoilDesign d;
    d.Acc = 100;
    d.Ceil = d.Wall = 100;
    d.SecD = 10;
    d.SecB = 10;
    d.PriH = 20;
    d.TermH = d.TermH2 = 80;
    d.TermR = 10;
    const GridLayout g = lay_onto_grid(d);
    EXPECT_EQ(g.Htot, 90.0f);
    EXPECT_EQ(g.g0, 43.0f);
    EXPECT_EQ(g.y_zero, 63.5f);
    EXPECT_EQ(g.Lfac, 1.0f) << "terminated";
}

TEST(MeasuringCircle, RadiusIsAQuarterOfTheReachesWithHalvesUp) {
    GridLayout d;
    d.TermH = 80;
    d.TermR = 4;
    d.TermD = 12; // reach 90
    d.TermH2 = 84;
    d.TermR2 = 6; // reach 90 as well: the first terminal stays
    d.SecB = 10;
    d.Ceil = 100;
    d.PriH = 20;
    place_measuring_circle(d);
    EXPECT_EQ(d.Htot, 90.0f);
    EXPECT_EQ(d.g0, 43.0f);
    EXPECT_EQ(d.y_zero, 63.5f) << "the centre: PriH + g0 + 0.5";
    d.TermH2 = 86;
    place_measuring_circle(d);
    EXPECT_EQ(d.Htot, 92.0f) << "a second terminal that reaches farther sets Htot";
}

TEST(ElectrodePainting, PrimarySegments) {
    struct Case {
        float inner_d, outer_d, inner_h, outer_h;
        std::set<Cell> cells;
    };
    const Case cases[] = {
        {40, 80, 10, 10, row(10, 20, 40)},    // flat
        {40, 40, 10, 30, column(20, 10, 30)}, // vertical
    };
    for (const Case& c : cases) {
        Laid d = design_in_cells();
        d.g.PriD0 = c.inner_d;
        d.g.PriD = c.outer_d;
        d.g.PriH = c.inner_h;
        d.g.PriH1 = c.outer_h;
        EXPECT_EQ(cells_of(for_each_primary_cell, d.g), c.cells);
    }
}

TEST(ElectrodePainting, WidePrimarySamplesLeaveGaps) {
    Laid d = design_in_cells();
    d.g.PriD0 = 0;
    d.g.PriD = 300;
    d.g.PriH = d.g.PriH1 = 10;
    const std::set<Cell> cells = cells_of(for_each_primary_cell, d.g);
    EXPECT_FALSE(cells.count({0, 10}));
    EXPECT_FALSE(cells.count({1, 10}));
    EXPECT_TRUE(cells.count({150, 10}));
    EXPECT_EQ(cells.size(), 100u);
    EXPECT_EQ(row(10, 0, 150).size() - cells.size(), 51u) << "about a third stays unpainted";
}

TEST(ElectrodePainting, PaintedPrimaryIsGroundedAndFixed) {
    Laid d = design_in_cells();
    d.g.PriD0 = 40;
    d.g.PriD = 80;
    d.g.PriH = d.g.PriH1 = 10;
    FieldGrid grid = allocate_grid(d.g);
    grid.pot(30, 10) = 7.0f;
    paint_primary_and_strike_rail(d.g, grid);
    EXPECT_EQ(grid.pot(30, 10), 0.0f);
    EXPECT_EQ(grid.kind(30, 10), kConductorNode);
    EXPECT_EQ(grid.kind(0, 0), kConductorNode) << "no strike rail paints the cell (0, 0)";
    EXPECT_EQ(conductor_cells(grid).size(), 22u);
}

TEST(ElectrodePainting, StrikeRailIsOneCell) {
    Laid d = design_in_cells();
    d.g.StriH = 30;
    d.g.StriD = 0;
    EXPECT_EQ(cells_of(for_each_strike_rail_cell, d.g), (std::set<Cell>{{0, 30}}));
    d.g.StriD = 100;
    EXPECT_EQ(cells_of(for_each_strike_rail_cell, d.g), (std::set<Cell>{{50, 30}}));
}

TEST(ElectrodePainting, SphereOutlineWithLeadAndFreeInside) {
    Laid d = design_in_cells();
    d.g.SecB = 30;
    d.g.SecL = 50; // the lead runs from 80 up to the centre at 100
    d.g.TermH = 100;
    d.g.TermR = 10;
    d.g.TermD = 0;
    const std::set<Cell> cells = terminal_cells(d, 1);
    for (int y = 80; y <= 100; ++y) {
        EXPECT_TRUE(cells.count({0, y})) << "lead and centre at " << y;
    }
    EXPECT_TRUE(cells.count({0, 90}));
    EXPECT_TRUE(cells.count({0, 110}));
    EXPECT_TRUE(cells.count({10, 100}));
    EXPECT_FALSE(cells.count({5, 100}));
    for (const auto& [x, y] : cells) {
        EXPECT_GE(x, 0);
        const double distance = std::hypot(x, y - 100.0);
        EXPECT_TRUE(x == 0 || std::fabs(distance - 10) < 1.0) << x << "," << y;
    }
}

TEST(ElectrodePainting, OutlineHas41AnglesPlusTopAndBottom) {
    Laid d = design_in_cells();
    d.g.TermH = 100;
    d.g.SecB = 150; // no lead: the centre lies below the top of the winding
    d.g.TermR = 10;
    d.g.TermD = 0;
    int calls = 0;
    for_each_terminal_cell(d.a, d.g, 1, [&](std::int64_t, std::int64_t, float potential) {
        EXPECT_EQ(potential, d.a.TermV);
        ++calls;
        return true;
    });
    EXPECT_EQ(calls, 1 + 41 + 2) << "disc cell, outline angles, top and bottom";
}

TEST(ElectrodePainting, ToroidPaintsDiscBothHalvesTopAndBottom) {
    Laid d = design_in_cells();
    d.g.SecB = 150;
    d.g.TermH = 120;
    d.g.TermR = 5;
    d.g.TermD = 40;
    const std::set<Cell> cells = terminal_cells(d, 1);
    for (const Cell& cell : row(120, 0, 20)) {
        EXPECT_TRUE(cells.count(cell)) << cell.first;
    }
    EXPECT_TRUE(cells.count({20, 125}));
    EXPECT_TRUE(cells.count({20, 115}));
    EXPECT_TRUE(cells.count({15, 120}));
    EXPECT_TRUE(cells.count({25, 120}));
    for (const auto& [x, y] : cells) {
        if (y != 120) {
            EXPECT_GE(x, 15);
            EXPECT_LE(x, 25);
            EXPECT_GE(y, 115);
            EXPECT_LE(y, 125);
        }
    }
}

TEST(ElectrodePainting, ToroidWithAFatCordGetsOnlyItsOuterHalf) {
    Laid d = design_in_cells();
    d.g.SecB = 150;
    d.g.TermH = 120;
    d.g.TermR = 12;
    d.g.TermD = 20;
    for (const auto& [x, y] : terminal_cells(d, 1)) {
        if (y != 120) {
            EXPECT_GE(x, 10) << "no cell of the inner half at " << x << "," << y;
        }
    }
}

TEST(ElectrodePainting, BareCoilPaintsOnlyTheAxisAtTheTopOfTheWinding) {
    Laid d = design_in_cells();
    d.a.Bare = 1;
    d.g.TermH = d.g.TermH2 = d.g.SecB + d.g.SecL;
    d.a.TermV = 1;
    FieldGrid grid = allocate_grid(d.g);
    paint_terminals_and_marks(d.a, d.g, grid);
    EXPECT_EQ(conductor_cells(grid), (std::set<Cell>{{0, 160}}));
    EXPECT_EQ(grid.pot(0, 160), 1.0f);
}

TEST(ElectrodePainting, MeasuringMarksAreFreeAndKeepThePotential) {
    Laid d = design_in_cells();
    d.g.PriH = 10;
    d.g.g0 = 60;
    d.g.y_zero = measuring_circle_centre(d.g);
    EXPECT_EQ(d.g.y_zero, 70.5f);
    FieldGrid grid = allocate_grid(d.g);
    paint_secondary(d.a, d.g, grid);
    paint_terminals_and_marks(d.a, d.g, grid);
    std::set<Cell> marks;
    for (int x = 0; x < grid.xsize; ++x) {
        for (int y = 0; y < grid.ysize; ++y) {
            if (grid.kind(x, y) == kMeasuringMark) {
                marks.insert({x, y});
                EXPECT_NEAR(std::hypot(x, y - 70.5), 59.5, 1.0);
            }
        }
    }
    EXPECT_TRUE(marks.count({0, 11})) << "the half-circle starts just above the primary";
    EXPECT_TRUE(marks.count({60, 71})) << "widest point, radius 59.5 about 70.5";
    // The half-circle crosses the winding column (radius 20, rows 40 to 160) near
    // row 126: those cells are free now and start from their painted potential.
    int crossings = 0;
    for (const auto& [x, y] : marks) {
        if (x == 20 && y > 40 && y <= 160) {
            ++crossings;
            EXPECT_GT(grid.pot(x, y), 0.5f);
        }
    }
    EXPECT_GT(crossings, 0);
}

TEST(SecondaryWinding, ProfilesRiseFromZeroToOnePointZeroOne) {
    for (const float bare : {0.0f, 1.0f}) {
        Laid d = design_in_cells();
        d.a.Bare = bare;
        d.a.SecT = 900;
        d.a.Sawg = 24;
        d.a.SecInd = 0.03f;
        d.a.TermV = 1000;
        FieldGrid grid = allocate_grid(d.g);
        paint_secondary(d.a, d.g, grid);
        EXPECT_EQ(conductor_cells(grid), column(20, 40, 160));
        EXPECT_EQ(grid.pot(20, 40), 0.0f);
        EXPECT_FLOAT_EQ(grid.pot(20, 160), 1010.0f);
        EXPECT_FLOAT_EQ(grid.pot(20, 100), bare != 0 ? 582.5f : 526.25f) << "nz = 0.5";
    }
}

TEST(SecondaryWinding, OneCellWindingHasTwoCells) {
    Laid d = design_in_cells();
    d.g.SecL = 1;
    d.a.TermV = 2;
    FieldGrid grid = allocate_grid(d.g);
    paint_secondary(d.a, d.g, grid);
    EXPECT_EQ(conductor_cells(grid), column(20, 40, 41));
    EXPECT_EQ(grid.pot(20, 40), 0.0f);
    EXPECT_FLOAT_EQ(grid.pot(20, 41), 2.02f);
}

TEST(SecondaryWinding, InductanceFactor) {
    Laid d = design_in_cells();
    d.a.SecT = 900;
    d.a.Sawg = 24;
    d.a.SecInd = 0.03f;
    compute_inductance_factor(d.a, d.g);
    EXPECT_EQ(d.g.Lfac, 1.0f) << "terminated";
    EXPECT_EQ(d.g.Sles, 0.0f);

    d.a.Bare = 1;
    compute_inductance_factor(d.a, d.g);
    EXPECT_NEAR(d.g.SecWD, 0.0201, 0.0001);
    EXPECT_NEAR(d.g.Sles, 26.0, 0.1);
    EXPECT_NEAR(d.g.Lfac, 0.87, 0.005);

    // Gauge 1 is 7.348 mm thick (AWG: 0.005 inch x 92^(35/39)), 7.348 / 25.4 inch;
    // gauge 0 is thicker by the ratio of two gauges, 92^(1/39) = 1.12293220.
    d.a.Sawg = 1;
    compute_inductance_factor(d.a, d.g);
    EXPECT_FLOAT_EQ(d.g.SecWD, 7.348 / 25.4);
    d.a.Sawg = 0;
    compute_inductance_factor(d.a, d.g);
    const double gauge_0 = 7.348 / 25.4 * 1.12293220;
    EXPECT_NEAR(d.g.SecWD, gauge_0, 5e-7 * gauge_0);
}

TEST(SecondaryWinding, InductanceFactorOfTheRecordedBareCoil) {
    // The bare coil of the golden run 01, in centimetres, laid onto its grid.
    CoilDesign d;
    d.Bare = 1;
    d.Ceil = 250;
    d.Wall = 200;
    d.Acc = 120; // 120 x 120 cells over the room
    d.PriH = d.PriH1 = 15;
    d.PriD0 = 20;
    d.PriD = 50;
    d.SecB = 20;
    d.SecD = 15;
    d.SecL = 60;
    d.SecT = 1000;
    d.Sawg = 26;
    d.SecInd = 0.03f;
    d.TermH = d.TermH2 = 80;
    d.TermV = 1;
    const GridLayout g = lay_onto_grid(d);
    // The run's last pass shows C=11.17626 pF and F=296178.81 Hz.  From
    // F = 1 / (2 pi sqrt(Lfac x 30 mH x C)), Lfac = 0.8612209; C's five printed
    // decimals fix it to within 1e-6.
    EXPECT_NEAR(g.Lfac, 0.8612209, 1e-6);
}

TEST(DesignFeasibility, AcceptsADesignThatFits) {
    EXPECT_TRUE(find_design_problems(design_as_entered(), 1ull << 40).empty());
}

TEST(DesignFeasibility, NamesEveryReasonADesignCannotBeCalculated) {
    struct Case {
        const char* what;
        void (*change)(CoilDesign&);
        const char* reason;
    };
    const Case cases[] = {
        {"no secondary", [](CoilDesign& d) { d.SecD = 0; }, "diameter is 0"},
        {"thin secondary", [](CoilDesign& d) { d.SecD = 1.5f; }, "less than one grid cell"},
        {"short winding", [](CoilDesign& d) { d.SecL = 0.4f; }, "shorter than one grid cell"},
        {"wide primary", [](CoilDesign& d) { d.PriD = 210; }, "primary lies outside"},
        {"far strike rail",
         [](CoilDesign& d) {
             d.StriD = 220;
             d.StriH = 10;
         },
         "strike rail lies outside"},
        {"high terminal", [](CoilDesign& d) { d.TermH = d.TermH2 = 104; }, "first terminal"},
        {"high second terminal", [](CoilDesign& d) { d.TermH2 = 110; }, "second terminal"},
        // 1.01 times the largest float overflows on the winding's top cells.
        {"top voltage beyond a float", [](CoilDesign& d) { d.TermV = 3.4e38f; },
         "top voltage is too large"},
        {"winding through the ceiling", [](CoilDesign& d) { d.SecL = 100; }, "winding lies"},
        // Ceil 100, reach 90, base 10, primary at 20: g0 = 43, top row 108 > 103.
        {"high primary",
         [](CoilDesign& d) {
             d.TermH = d.TermH2 = 85;
             d.PriH = d.PriH1 = 20;
         },
         "measuring circle"},
    };
    for (const Case& c : cases) {
        CoilDesign d = design_as_entered();
        c.change(d);
        const std::vector<std::string> problems =
            problem_messages(find_design_problems(d, 1ull << 40));
        bool named = false;
        for (const std::string& problem : problems) {
            named = named || problem.find(c.reason) != std::string::npos;
        }
        EXPECT_TRUE(named) << c.what;
    }
}

// A refusal names what lies outside the grid and nothing that does not exist.
TEST(DesignFeasibility, NamesOnlyWhatLiesOutside) {
    struct Case {
        const char* what;
        void (*change)(CoilDesign&);
        const char* named;
        const char* not_named;
    };
    const Case cases[] = {
        // No second terminal: the second height, below the first, took the first's.
        {"first terminal above the ceiling, no second",
         [](CoilDesign& d) { d.TermH = d.TermH2 = 120; }, "first terminal and its lead",
         "second terminal"},
        {"first terminal through the ceiling, centre inside",
         [](CoilDesign& d) {
             d.TermH = d.TermH2 = 95;
             d.TermR = 10;
         },
         "The first terminal lies outside", "second terminal"},
        {"a second terminal above the first",
         [](CoilDesign& d) {
             d.TermH = 120;
             d.TermH2 = 130;
             d.TermR2 = 2;
         },
         "second terminal", "winding"},
        {"a second terminal that is only a lead above the first",
         [](CoilDesign& d) { d.TermH2 = 110; }, "second terminal", "first terminal"},
        {"a bare coil through the ceiling",
         [](CoilDesign& d) {
             d.Bare = 1;
             d.SecL = 100;
             d.TermH = d.TermH2 = d.SecB + d.SecL;
             d.TermR = 0;
         },
         "winding lies", "terminal"},
    };
    for (const Case& c : cases) {
        CoilDesign d = design_as_entered();
        c.change(d);
        std::string all;
        for (const std::string& problem : problem_messages(find_design_problems(d, 1ull << 40))) {
            all += problem + "\n";
        }
        EXPECT_NE(all.find(c.named), std::string::npos) << c.what << ":\n" << all;
        EXPECT_EQ(all.find(c.not_named), std::string::npos) << c.what << ":\n" << all;
    }
}

TEST(DesignFeasibility, TheLargestTopVoltageWhosePotentialsAreFiniteIsAccepted) {
    CoilDesign d = design_as_entered();
    d.TermV = 3.3e38f; // 1.01 times it is still below the largest float
    EXPECT_TRUE(find_design_problems(d, 1ull << 40).empty());
}

TEST(DesignFeasibility, AdvisesALargerArraySizeOnlyWhereOneIsAllowed) {
    struct Case {
        float Acc;
        const char* advice;
    };
    for (const Case& c :
         {Case{100, "; use a larger array size."}, Case{99999, "; use a larger array size."},
          Case{100000, ", even at the largest array size."}}) {
        CoilDesign d = design_as_entered();
        d.Acc = c.Acc;
        d.SecD = 1e-3f; // far below one cell at any array size
        const std::vector<std::string> problems =
            problem_messages(find_design_problems(d, 1ull << 40));
        ASSERT_EQ(problems.size(), 1u) << c.Acc;
        EXPECT_NE(problems[0].find("less than one grid cell"), std::string::npos);
        EXPECT_EQ(problems[0].substr(problems[0].size() - std::string(c.advice).size()), c.advice)
            << c.Acc;
    }
}

TEST(DesignFeasibility, CountsTheMemoryTheCalculationNeeds) {
    const CoilDesign d = design_as_entered();
    std::int32_t seen_wall = 0, seen_ceil = 0;
    const MemoryNeed need = [&](std::int32_t wall, std::int32_t ceil) {
        seen_wall = wall;
        seen_ceil = ceil;
        return std::uint64_t{5000000};
    };
    EXPECT_TRUE(find_design_problems(d, 5000000, need).empty());
    EXPECT_EQ(seen_wall, 100) << "the room in cells";
    EXPECT_EQ(seen_ceil, 100);
    const std::vector<std::string> problems =
        problem_messages(find_design_problems(d, 4999999, need));
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_NE(problems[0].find("needs 5 MiB of memory"), std::string::npos) << problems[0];
}

TEST(DesignFeasibility, RefusesAGridLargerThanTheMemory) {
    const CoilDesign d = design_as_entered();
    const std::uint64_t needed = grid_memory_bytes(104, 104);
    EXPECT_TRUE(find_design_problems(d, needed).empty());
    const std::vector<std::string> problems = problem_messages(find_design_problems(d, needed - 1));
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_NE(problems[0].find("memory"), std::string::npos);
}

TEST(DesignFeasibility, ChecksTheDesignAsScaledWithoutChangingIt) {
    CoilDesign d = design_as_entered();
    d.Acc = 123;
    const CoilDesign before = d;
    find_design_problems(d, 1ull << 40);
    EXPECT_EQ(d.Ceil, before.Ceil);
    EXPECT_EQ(d.SecD, before.SecD);
}

// What the grid cannot hold of a design it can calculate, on the one-cell-per-inch
// design: its sphere (radius 5 at 55) lies well inside the measuring circle (radius
// 34.5 about (0, 40.5)), whose bottom is at the primary's height, 5.
TEST(LayoutWarnings, NameWhatTheGridCannotHold) {
    const auto toroid = [](CoilDesign& d, float ring) {
        d.TermD = ring;
        d.TermR = 5;
    };
    struct Case {
        const char* what;
        std::function<void(CoilDesign&)> change;
        std::vector<std::string> starts; // the beginning of each warning, in order
    };
    const Case cases[] = {
        {"the design as it is", [](CoilDesign&) {}, {}},
        // A ring of 70 ends 3 cells inside the circle (its outer cell at 40.4 from the
        // centre of a circle of 43.5); one of 80 ends on it.
        {"a toroid inside the circle", [&](CoilDesign& d) { toroid(d, 70); }, {}},
        {"a toroid reaching the circle",
         [&](CoilDesign& d) { toroid(d, 80); },
         {"Terminal-1 reaches the measuring circle"}},
        {"a second toroid reaching the circle",
         [&](CoilDesign& d) {
             d.TermH2 = 58;
             d.TermR2 = 5;
             d.TermD2 = 80;
         },
         {"Terminal-2 reaches the measuring circle"}},
        // A second terminal of no size paints its lead up the axis to its centre,
        // past the circle's top (93 for a reach of 95).
        {"a lead of no terminal past the circle's top",
         [](CoilDesign& d) { d.TermH2 = 95; },
         {"Terminal-2 reaches the measuring circle"}},
        // Its base cell (5, 6), at 0 V, and the cell above it, in the circle's lower
        // half, are crossed: the method puts the circle's bottom there.
        {"a winding standing on the circle's bottom",
         [](CoilDesign& d) {
             d.SecB = 5;
             d.SecL = 45;
         },
         {}},
        {"a bare winding reaching past the circle's top",
         [](CoilDesign& d) {
             d.Bare = 1;
             d.SecL = 85;
             d.TermH = d.TermH2 = 95;
             d.TermR = 0;
         },
         {"The secondary winding reaches the measuring circle"}},
        // A winding wider than the circle: the circle (27.5 about (0, 33.5) for the
        // bare top at 30) passes inside its upper half, which lies in the circle's
        // lower half; the terminated coil's circle (34.5 about (0, 40.5)) likewise.
        {"a wide bare winding beyond the circle's side",
         [](CoilDesign& d) {
             d.Bare = 1;
             d.SecD = 70;
             d.SecL = 20;
             d.TermH = d.TermH2 = 30;
             d.TermR = 0;
         },
         {"The secondary winding reaches the measuring circle"}},
        {"a wide winding under a terminal, beyond the circle's side",
         [](CoilDesign& d) {
             d.SecD = 70;
             d.SecL = 20;
         },
         {"The secondary winding reaches the measuring circle"}},
        // Its upper half (30 to 50 at column 25) lies inside the circle; below it the
        // circle leaves out the cells under about 17, as it leaves out any base.
        {"a wide winding whose lower half only lies beyond the circle",
         [](CoilDesign& d) { d.SecD = 50; },
         {}},
        {"a bare winding inside the circle",
         [](CoilDesign& d) {
             d.Bare = 1;
             d.TermH = d.TermH2 = 50;
             d.TermR = 0;
         },
         {}},
        {"a sphere of no size", [](CoilDesign& d) { d.TermR = 0; }, {"Terminal-1 has no size"}},
        // A radius of 0.4 keeps every outline cell at the centre; 0.5 reaches the
        // cell above it.
        {"a sphere under a cell",
         [](CoilDesign& d) { d.TermR = 0.4f; },
         {"Terminal-1 is smaller than a grid cell"}},
        {"a sphere of one cell", [](CoilDesign& d) { d.TermR = 0.5f; }, {}},
        {"a toroid of cord 0",
         [&](CoilDesign& d) {
             toroid(d, 20);
             d.TermR = 0;
         },
         {"Terminal-1's cord diameter is 0"}},
        {"a toroid of a thin cord",
         [&](CoilDesign& d) {
             toroid(d, 20);
             d.TermR = 0.3f;
         },
         {"Terminal-1's cord is thinner than a grid cell"}},
        {"a second toroid of cord 0",
         [](CoilDesign& d) {
             d.TermH2 = 70;
             d.TermD2 = 20;
         },
         {"Terminal-2's cord diameter is 0"}},
        {"a strike rail in the room",
         [](CoilDesign& d) {
             d.StriH = 30;
             d.StriD = 40;
         },
         {}},
        {"a strike rail on the floor",
         [](CoilDesign& d) { d.StriD = 30; },
         {"The strike rail lies on the floor"}},
        {"a strike rail in the wall",
         [](CoilDesign& d) {
             d.StriH = 10;
             d.StriD = 200;
         },
         {"The strike rail lies in the wall"}},
        {"a strike rail on the winding",
         [](CoilDesign& d) {
             d.StriH = 20;
             d.StriD = 10;
         },
         {"The strike rail lies on the secondary winding"}},
        {"a strike rail in the toroid's plane",
         [&](CoilDesign& d) {
             toroid(d, 40);
             d.StriH = 55;
             d.StriD = 20;
         },
         {"The strike rail lies on Terminal-1"}},
        // Beside the circle's widest point its marks cross the cells (34, 38) to (34, 42).
        {"a strike rail on the measuring circle",
         [](CoilDesign& d) {
             d.StriH = 40;
             d.StriD = 68;
         },
         {"The strike rail lies on the measuring circle"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CoilDesign d = design_as_entered();
        c.change(d);
        ASSERT_TRUE(find_design_problems(d, 1ull << 40).empty());
        const std::vector<std::string> warnings = layout_warnings(d);
        ASSERT_EQ(warnings.size(), c.starts.size()) << (warnings.empty() ? "" : warnings[0]);
        for (std::size_t i = 0; i < warnings.size(); ++i) {
            EXPECT_EQ(warnings[i].rfind(c.starts[i], 0), 0u) << warnings[i];
        }
    }
}

// The measuring circle's marks free the conductor cells they cross: the cells the
// warning names are those a run relaxes although painted.
TEST(LayoutWarnings, AReachingTerminalHasCellsTheMarksFree) {
    for (const float ring : {70.0f, 80.0f}) {
        CoilDesign d = design_as_entered();
        d.TermD = ring;
        const GridLayout g = lay_onto_grid(d);
        FieldGrid grid = allocate_grid(g);
        paint_primary_and_strike_rail(g, grid);
        paint_secondary(d, g, grid);
        paint_terminals_and_marks(d, g, grid);
        bool freed = false;
        for_each_terminal_cell(d, g, 1, [&](std::int64_t x, std::int64_t y, float) {
            freed = freed || grid.kind(static_cast<std::int32_t>(x),
                                       static_cast<std::int32_t>(y)) != kConductorNode;
            return true;
        });
        EXPECT_EQ(freed, !layout_warnings(d).empty()) << ring;
    }
}

} // namespace orvalix
