#include "base/quantities.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <initializer_list>
#include <utility>

namespace orvalix {

const char* const kQuantityRule =
    "Quantities are a number and a unit, with or without a blank between (20nF,\n"
    "20 nF).  The unit may be written in any case (200khz, 20NF), except m and M:\n"
    "m is milli and M is mega (0.2MHz; 200mHz is 0.2 Hz and refused).  A bare number\n"
    "is refused where a unit is needed, and so is a value that is not finite or\n"
    "beyond what a coil can have.\n";

namespace {

struct UnitSpelling {
    std::string_view symbol; // as written in its own case
    double size;             // in the quantity's base unit
};

struct QuantityKind {
    const char* what;     // "a frequency"
    const char* examples; // "200kHz, 0.2MHz, 200000Hz"
    std::initializer_list<UnitSpelling> units;
    double lowest;
    double highest;
    const char* range; // the bounds as written for a message
};

const QuantityKind kFrequency{"a frequency",
                              "200kHz, 0.2MHz, 200000Hz",
                              {{"Hz", 1}, {"kHz", 1e3}, {"MHz", 1e6}, {"mHz", 1e-3}},
                              1,
                              1e9,
                              "between 1Hz and 1000MHz"};
const QuantityKind kCapacitance{"a capacitance",
                                "20nF, 0.02uF, 20000pF",
                                {{"pF", 1e-12},
                                 {"nF", 1e-9},
                                 {"uF", 1e-6},
                                 {"\xC2\xB5"
                                  "F",
                                  1e-6},
                                 {"mF", 1e-3},
                                 {"F", 1}},
                                1e-15,
                                1,
                                "between 0.001pF and 1F"};
const QuantityKind kVoltage{
    "a voltage", "500kV, 0.5MV, 500000V", {{"V", 1}, {"kV", 1e3}, {"MV", 1e6}, {"mV", 1e-3}}, 1,
    1e9,         "between 1V and 1000MV"};

bool is_blank(char ch) {
    return ch == ' ' || ch == '\t';
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && is_blank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && is_blank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

bool is_digit(char ch) {
    return ch >= '0' && ch <= '9';
}

// The length of the decimal number at the start of `text` (sign, digits with at
// most one point, an exponent); 0 when there is none.  Hexadecimal numbers, "inf"
// and "nan", which strtod would take, are none.
std::size_t number_length(std::string_view text) {
    std::size_t at = 0;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        ++at;
    }
    std::size_t digits = 0;
    while (at < text.size() && is_digit(text[at])) {
        ++at;
        ++digits;
    }
    if (at < text.size() && text[at] == '.') {
        ++at;
        while (at < text.size() && is_digit(text[at])) {
            ++at;
            ++digits;
        }
    }
    if (digits == 0) {
        return 0;
    }
    if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
        std::size_t exponent = at + 1;
        if (exponent < text.size() && (text[exponent] == '+' || text[exponent] == '-')) {
            ++exponent;
        }
        if (exponent < text.size() && is_digit(text[exponent])) {
            while (exponent < text.size() && is_digit(text[exponent])) {
                ++exponent;
            }
            at = exponent;
        }
    }
    return at;
}

// The number `text` holds whole (strtod on a checked decimal number); a number too
// large for a double reads as infinite.
double decimal_value(std::string_view text) {
    const std::string number(text);
    return std::strtod(number.c_str(), nullptr);
}

char lower(char ch) {
    return static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
}

// True when `written` spells `symbol`: every letter in any case but m and M, which
// stand as they are.
bool spells(std::string_view written, std::string_view symbol) {
    if (written.size() != symbol.size()) {
        return false;
    }
    for (std::size_t i = 0; i < symbol.size(); ++i) {
        const char want = symbol[i];
        const char got = written[i];
        const bool exact = want == 'm' || want == 'M' || got == 'm' || got == 'M' ||
                           static_cast<unsigned char>(want) >= 0x80;
        if (exact ? got != want : lower(got) != lower(want)) {
            return false;
        }
    }
    return true;
}

std::string quoted(std::string_view text) {
    std::string result;
    result.reserve(text.size() + 2);
    result += '\'';
    result.append(text);
    result += '\'';
    return result;
}

std::optional<double> refuse(std::string* why, std::string message) {
    if (why != nullptr) {
        *why = std::move(message);
    }
    return std::nullopt;
}

std::optional<double> parse_quantity(std::string_view text, const QuantityKind& kind,
                                     std::string* why) {
    const std::string_view whole = trimmed(text);
    const std::string expected =
        std::string(kind.what) + " is a number and its unit (" + kind.examples + ")";
    const std::size_t length = number_length(whole);
    if (length == 0) {
        return refuse(why, quoted(text) + " is not " + kind.what + ": " + expected);
    }
    const std::string_view unit = trimmed(whole.substr(length));
    if (unit.empty()) {
        return refuse(why, quoted(text) + " has no unit: " + expected);
    }
    for (const UnitSpelling& spelling : kind.units) {
        if (!spells(unit, spelling.symbol)) {
            continue;
        }
        const double value = decimal_value(whole.substr(0, length)) * spelling.size;
        if (!(value >= kind.lowest && value <= kind.highest)) {
            std::string message =
                "must be " + std::string(kind.range) + ", not " + std::string(whole);
            if (spelling.symbol.front() == 'm') {
                message += " (m is milli; mega is M)";
            }
            return refuse(why, message);
        }
        return value;
    }
    return refuse(why, quoted(text) + " is not " + kind.what + ": " + expected);
}

std::string number_text(double value) {
    std::string text = std::to_string(value);
    while (text.find('.') != std::string::npos && (text.back() == '0' || text.back() == '.')) {
        const bool point = text.back() == '.';
        text.pop_back();
        if (point) {
            break;
        }
    }
    return text;
}

} // namespace

std::optional<double> parse_frequency_hz(std::string_view text, std::string* why) {
    return parse_quantity(text, kFrequency, why);
}

std::optional<double> parse_capacitance_farads(std::string_view text, std::string* why) {
    return parse_quantity(text, kCapacitance, why);
}

std::optional<double> parse_voltage_volts(std::string_view text, std::string* why) {
    return parse_quantity(text, kVoltage, why);
}

std::optional<double> parse_plain_number(std::string_view text, double lowest, double highest,
                                         std::string* why) {
    const std::string_view whole = trimmed(text);
    const std::size_t length = number_length(whole);
    if (length == 0 || length != whole.size()) {
        return refuse(why, quoted(text) + " is not a number");
    }
    const double value = decimal_value(whole);
    if (!(value >= lowest && value <= highest)) {
        return refuse(why, "must be between " + number_text(lowest) + " and " +
                               number_text(highest) + ", not " + std::string(whole));
    }
    return value;
}

std::optional<double> parse_stored_number(std::string_view text, std::string* why) {
    const std::string_view whole = trimmed(text);
    const std::size_t length = number_length(whole);
    if (length == 0 || length != whole.size()) {
        return refuse(why, quoted(text) + " is not a number");
    }
    const double value = decimal_value(whole);
    const float stored = static_cast<float>(value);
    if (!std::isfinite(stored)) {
        return refuse(why, quoted(text) + " is out of range: its size must be at most 3.4e38");
    }
    return stored;
}

std::optional<double> parse_wire_gauge(std::string_view text, std::string* why) {
    constexpr double kThickest = -3; // 0000, or 4/0
    constexpr double kThinnest = 56;
    const std::string range = "must be between 0000 (-3) and 56, not ";
    const std::string_view whole = trimmed(text);
    // Noughts: n of them, or n/0, are the gauge 1 - n.
    std::size_t noughts = 0;
    if (whole.size() >= 2 && whole.find_first_not_of('0') == std::string_view::npos) {
        noughts = whole.size();
    } else if (whole.size() >= 3 && whole.substr(whole.size() - 2) == "/0" &&
               number_length(whole.substr(0, whole.size() - 2)) == whole.size() - 2 &&
               whole.find_first_not_of("0123456789/") == std::string_view::npos) {
        const double count = decimal_value(whole.substr(0, whole.size() - 2));
        if (!(count >= 1 && count == std::floor(count))) {
            return refuse(why, quoted(text) + " is not a wire gauge");
        }
        if (count > 4) {
            return refuse(why, range + std::string(whole));
        }
        noughts = static_cast<std::size_t>(count);
    }
    if (noughts > 0) {
        if (noughts > 4) {
            return refuse(why, range + std::string(whole));
        }
        return 1.0 - static_cast<double>(noughts);
    }
    const std::size_t length = number_length(whole);
    if (length == 0 || length != whole.size()) {
        return refuse(why, quoted(text) + " is not a wire gauge");
    }
    const double gauge = decimal_value(whole);
    if (!(gauge >= kThickest && gauge <= kThinnest)) {
        return refuse(why, range + std::string(whole));
    }
    return gauge;
}

} // namespace orvalix
