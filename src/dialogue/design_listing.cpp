#include "dialogue/design_listing.h"

#include "base/coil_design.h"

#include <cstdio>

namespace orvalix {

namespace {

void append_value_line(std::string& text, const char* label, double value,
                       const char* equals = " = ") {
    char line[512];
    std::snprintf(line, sizeof line, " %s%s%f\n", label, equals, value);
    text += line;
}

} // namespace

std::string design_listing(const CoilDesign& d, ListingStyle style) {
    const bool console = style == ListingStyle::ConsoleSummary;
    // The run log writes "(toroid only)= " without a blank before the sign.
    const char* toroid_equals = console ? " = " : "= ";
    std::string text;
    append_value_line(text, "Grid Size", d.Acc);
    append_value_line(text, "Scale Multiplier", d.Mult);
    text += is_bare(d) ? " Bare Coil\n" : " Terminated Coil\n";
    append_value_line(text, console ? "Ceiling Height" : "Ceiling Distance", d.Ceil);
    append_value_line(text, "Wall Distance", d.Wall);
    append_value_line(text, "Primary Height (Inner Turn)", d.PriH);
    append_value_line(text, "Primary Inner Diameter", d.PriD0);
    append_value_line(text, "Primary Outer Diameter", d.PriD);
    append_value_line(text, "Primary Height (Outer Turn)", d.PriH1);
    append_value_line(text, "Strike Rail Height", d.StriH);
    append_value_line(text, "Strike Rail Diameter", d.StriD);
    append_value_line(text, "Secondary Base Height", d.SecB);
    append_value_line(text, "Secondary Diameter", d.SecD);
    append_value_line(text, "Secondary Length", d.SecL);
    append_value_line(text, "Secondary Turns", d.SecT);
    append_value_line(text, "Secondary Wire AWG Size", d.Sawg);
    append_value_line(text, "Secondary Inductance (mH)", 1000.0 * d.SecInd);
    append_value_line(text, "Terminal-1 Height (center)", d.TermH);
    append_value_line(text, "Terminal-1 Cord Diameter", 2.0 * d.TermR);
    append_value_line(text, "Terminal-1 C-C Diameter (toroid only)", d.TermD, toroid_equals);
    append_value_line(text, "Terminal-2 Height (center)", d.TermH2);
    append_value_line(text, "Terminal-2 Cord Diameter", 2.0 * d.TermR2);
    append_value_line(text, "Terminal-2 C-C Diameter (toroid only)", d.TermD2, toroid_equals);
    append_value_line(text, "Top Voltage", d.TermV);
    return text;
}

} // namespace orvalix
