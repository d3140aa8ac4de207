#include "reports/number_format.h"

#include <charconv>
#include <cmath>
#include <cstring>

char* format_fixed6(char* out, double value) {
    if (!std::isfinite(value)) {
        // printf spells these "inf", "-inf", "nan", "-nan".
        const char* text = std::isnan(value) ? (std::signbit(value) ? "-nan" : "nan")
                                             : (value < 0 ? "-inf" : "inf");
        const std::size_t length = std::strlen(text);
        std::memcpy(out, text, length);
        return out + length;
    }
    return std::to_chars(out, out + kMaxFixedChars, value, std::chars_format::fixed, 6).ptr;
}

char* format_int(char* out, std::int32_t value) {
    return std::to_chars(out, out + 12, value).ptr;
}
