#include "dialogue/terminal_placement.h"

#include "base/coil_design.h"

#include <algorithm>
#include <cmath>

namespace orvalix {

namespace {

struct Point {
    double r; // from the axis
    double h; // above the floor
};

// The distance from `p` to the segment from `a` to `b`.
double distance_to_segment(Point p, Point a, Point b) {
    const double dr = b.r - a.r;
    const double dh = b.h - a.h;
    const double length2 = dr * dr + dh * dh;
    double t = 0;
    if (length2 > 0) {
        t = std::clamp(((p.r - a.r) * dr + (p.h - a.h) * dh) / length2, 0.0, 1.0);
    }
    return std::hypot(p.r - (a.r + t * dr), p.h - (a.h + t * dh));
}

struct Terminal {
    const char* name;
    double height; // of the centre
    double radius; // of the sphere or the cord
    double ring;   // centre-to-centre diameter; 0 for a sphere
};

void check(const Terminal& terminal, const CoilDesign& d, std::vector<std::string>& warnings) {
    const std::string name = terminal.name;
    const double top = static_cast<double>(d.SecB) + static_cast<double>(d.SecL);
    // The body's section: a disc round the cord's centre (the axis for a sphere).
    const Point centre{terminal.ring / 2, terminal.height};
    const auto reaches = [&](Point a, Point b) {
        return terminal.radius > 0 && distance_to_segment(centre, a, b) < terminal.radius;
    };
    if (terminal.height < top) {
        warnings.push_back(name + " center is below the top of the secondary.");
    }
    const Point inner_turn{d.PriD0 / 2.0, d.PriH};
    const Point outer_turn{d.PriD / 2.0, d.PriH1};
    if ((d.PriD0 > 0 || d.PriD > 0) && reaches(inner_turn, outer_turn)) {
        warnings.push_back(name + " overlaps the primary.");
    }
    const Point rail{d.StriD / 2.0, d.StriH};
    if (d.StriD > 0 && d.StriH > 0 && reaches(rail, rail)) {
        warnings.push_back(name + " overlaps the strike rail.");
    }
    const Point base{d.SecD / 2.0, d.SecB};
    const Point winding_top{d.SecD / 2.0, top};
    if (d.SecL > 0 && reaches(base, winding_top)) {
        warnings.push_back(name + " overlaps the secondary winding.");
    }
}

} // namespace

std::vector<std::string> terminal_placement_warnings(const CoilDesign& d) {
    std::vector<std::string> warnings;
    if (is_bare(d)) {
        return warnings;
    }
    check(Terminal{"Terminal-1", d.TermH, d.TermR, d.TermD}, d, warnings);
    if (d.TermR2 > 0 || d.TermD2 > 0) {
        check(Terminal{"Terminal-2", d.TermH2, d.TermR2, d.TermD2}, d, warnings);
    }
    return warnings;
}

} // namespace orvalix
