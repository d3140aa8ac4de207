#include "base/quantities.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

namespace orvalix {

namespace {

using Reader = std::optional<double> (*)(std::string_view, std::string*);

struct Case {
    const char* kind;
    Reader read;
    const char* text;
    std::optional<double> value; // nothing: refused
    const char* why_holds;       // part of the refusal's line
};

std::optional<double> turns(std::string_view text, std::string* why) {
    return parse_plain_number(text, 1, 1000, why);
}

const Case kCases[] = {
    // Case: any, except m and M.
    {"frequency", parse_frequency_hz, "200kHz", 200e3, ""},
    {"frequency", parse_frequency_hz, "200khz", 200e3, ""},
    {"frequency", parse_frequency_hz, "200KHZ", 200e3, ""},
    {"frequency", parse_frequency_hz, "0.2MHz", 0.2e6, ""},
    {"frequency", parse_frequency_hz, "0.2Mhz", 0.2e6, ""},
    {"frequency", parse_frequency_hz, "204050Hz", 204050, ""},
    {"frequency", parse_frequency_hz, "200mHz", std::nullopt, "m is milli"},
    {"frequency", parse_frequency_hz, "200mhz", std::nullopt, "m is milli"},
    {"frequency", parse_frequency_hz, "20000000mHz", 20000, ""},
    // A bare number where a unit is needed; no number; a unit of another quantity.
    {"frequency", parse_frequency_hz, "200", std::nullopt, "has no unit"},
    {"frequency", parse_frequency_hz, "kHz", std::nullopt, "is not a frequency"},
    {"frequency", parse_frequency_hz, "200nF", std::nullopt, "is not a frequency"},
    {"frequency", parse_frequency_hz, "200 k Hz", std::nullopt, "is not a frequency"},
    {"frequency", parse_frequency_hz, "0x10kHz", std::nullopt, "is not a frequency"},
    {"frequency", parse_frequency_hz, "infkHz", std::nullopt, "is not a frequency"},
    {"frequency", parse_frequency_hz, "nanHz", std::nullopt, "is not a frequency"},
    // Blanks between and around alike.
    {"frequency", parse_frequency_hz, "204.05 kHz", 204.05e3, ""},
    {"frequency", parse_frequency_hz, " 204.05kHz ", 204.05e3, ""},
    // Not finite, not physical.
    {"frequency", parse_frequency_hz, "1e39Hz", std::nullopt, "between 1Hz and 1000MHz"},
    {"frequency", parse_frequency_hz, "1e400Hz", std::nullopt, "between 1Hz and 1000MHz"},
    {"frequency", parse_frequency_hz, "0Hz", std::nullopt, "between 1Hz and 1000MHz"},
    {"frequency", parse_frequency_hz, "-200kHz", std::nullopt, "between 1Hz and 1000MHz"},
    {"frequency", parse_frequency_hz, "1000MHz", 1e9, ""},
    {"frequency", parse_frequency_hz, "2e3MHz", std::nullopt, "between 1Hz and 1000MHz"},

    {"capacitance", parse_capacitance_farads, "20nF", 20e-9, ""},
    {"capacitance", parse_capacitance_farads, "20nf", 20e-9, ""},
    {"capacitance", parse_capacitance_farads, "20 nF", 20e-9, ""},
    {"capacitance", parse_capacitance_farads, "20nF ", 20e-9, ""},
    {"capacitance", parse_capacitance_farads, "0.02uF", 0.02e-6, ""},
    {"capacitance", parse_capacitance_farads,
     "0.02\xC2\xB5"
     "F",
     0.02e-6, ""},
    {"capacitance", parse_capacitance_farads, "20000pF", 20000e-12, ""},
    {"capacitance", parse_capacitance_farads, "0.5mF", 0.5e-3, ""},
    {"capacitance", parse_capacitance_farads, "0.5MF", std::nullopt, "is not a capacitance"},
    {"capacitance", parse_capacitance_farads, "20", std::nullopt, "has no unit"},
    {"capacitance", parse_capacitance_farads, "1e39nF", std::nullopt, "between 0.001pF and 1F"},
    {"capacitance", parse_capacitance_farads, "0nF", std::nullopt, "between 0.001pF and 1F"},
    {"capacitance", parse_capacitance_farads, "20kHz", std::nullopt, "is not a capacitance"},

    {"voltage", parse_voltage_volts, "500kV", 500e3, ""},
    {"voltage", parse_voltage_volts, "500kv", 500e3, ""},
    {"voltage", parse_voltage_volts, "0.5MV", 0.5e6, ""},
    {"voltage", parse_voltage_volts, "500000 V", 500e3, ""},
    {"voltage", parse_voltage_volts, "500mV", std::nullopt, "m is milli"},
    {"voltage", parse_voltage_volts, "500000", std::nullopt, "has no unit"},
    {"voltage", parse_voltage_volts, "1e39V", std::nullopt, "between 1V and 1000MV"},

    // Counts: out of range is not "not a number".
    {"turns", turns, "12.5", 12.5, ""},
    {"turns", turns, " 12 ", 12, ""},
    {"turns", turns, "1e39", std::nullopt, "between 1 and 1000, not 1e39"},
    {"turns", turns, "1e400", std::nullopt, "between 1 and 1000"},
    {"turns", turns, "0.5", std::nullopt, "between 1 and 1000"},
    {"turns", turns, "12turns", std::nullopt, "is not a number"},
    {"turns", turns, "inf", std::nullopt, "is not a number"},
    {"turns", turns, "", std::nullopt, "is not a number"},

    {"stored", parse_stored_number, "-2.5", -2.5, ""},
    {"stored", parse_stored_number, "0.1", static_cast<double>(0.1f), ""},
    {"stored", parse_stored_number, "1e38", static_cast<double>(1e38f), ""},
    {"stored", parse_stored_number, "1e39", std::nullopt, "is out of range"},
    {"stored", parse_stored_number, "-1e39", std::nullopt, "is out of range"},
    {"stored", parse_stored_number, "1,5", std::nullopt, "is not a number"},

    {"gauge", parse_wire_gauge, "22", 22, ""},
    {"gauge", parse_wire_gauge, "0", 0, ""},
    {"gauge", parse_wire_gauge, "00", -1, ""},
    {"gauge", parse_wire_gauge, "2/0", -1, ""},
    {"gauge", parse_wire_gauge, "0000", -3, ""},
    {"gauge", parse_wire_gauge, "4/0", -3, ""},
    {"gauge", parse_wire_gauge, "00000", std::nullopt, "between 0000 (-3) and 56"},
    {"gauge", parse_wire_gauge, "5/0", std::nullopt, "between 0000 (-3) and 56"},
    {"gauge", parse_wire_gauge, "57", std::nullopt, "between 0000 (-3) and 56"},
    {"gauge", parse_wire_gauge, "0/0", std::nullopt, "is not a wire gauge"},
    {"gauge", parse_wire_gauge, "AWG22", std::nullopt, "is not a wire gauge"},
};

} // namespace

TEST(Quantities, ReadByOneRuleForEveryKind) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string(c.kind) + " '" + c.text + "'");
        std::string why;
        const std::optional<double> value = c.read(c.text, &why);
        if (c.value) {
            ASSERT_TRUE(value.has_value()) << why;
            EXPECT_DOUBLE_EQ(*value, *c.value);
        } else {
            EXPECT_FALSE(value.has_value()) << *value;
            EXPECT_NE(why.find(c.why_holds), std::string::npos) << why;
        }
    }
}

TEST(Quantities, WhyIsOptional) {
    EXPECT_FALSE(parse_frequency_hz("200").has_value());
    EXPECT_EQ(parse_frequency_hz("200kHz"), 200e3);
}

} // namespace orvalix
