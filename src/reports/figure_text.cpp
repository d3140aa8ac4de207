#include "reports/figure_text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace orvalix {

std::string printf_string(const char* format, double value, int precision) {
    char text[128];
    if (precision < 0) {
        std::snprintf(text, sizeof text, format, value);
    } else {
        std::snprintf(text, sizeof text, format, precision, value);
    }
    return text;
}

std::string significant(double value, int digits) {
    if (value == 0 || !std::isfinite(value)) {
        return printf_string("%.*f", value, digits - 1);
    }
    const int magnitude = static_cast<int>(std::floor(std::log10(std::fabs(value))));
    if (magnitude >= 9 || magnitude < -4) {
        return printf_string("%.*e", value, digits - 1);
    }
    const int decimals = std::max(0, digits - 1 - magnitude);
    return printf_string("%.*f", value, decimals);
}

std::string entered(double value) {
    return printf_string("%.7g", value);
}

std::string labelled(const std::string& label, const std::string& value) {
    constexpr std::size_t kColumn = 46;
    std::string line = " " + label + ":";
    if (line.size() < kColumn) {
        line.append(kColumn - line.size(), ' ');
    } else {
        line += ' ';
    }
    return line + value + "\n";
}

const char* unit_name(std::int32_t unit_choice) {
    switch (unit_choice) {
    case 1:
        return "mm";
    case 2:
        return "cm";
    case 3:
        return "in";
    case 4:
        return "ft";
    default:
        return "m";
    }
}

std::string gauge_name(double gauge) {
    if (gauge == -1 || gauge == -2 || gauge == -3) {
        return std::string(static_cast<std::size_t>(1 - gauge), '0');
    }
    return entered(gauge);
}

} // namespace orvalix
