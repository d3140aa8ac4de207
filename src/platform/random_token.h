#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace orvalix {

// `bytes` bytes from the operating system's random source (getrandom or
// /dev/urandom; RtlGenRandom on Windows), as lower-case hexadecimal digits;
// nothing when the source cannot be read.
std::optional<std::string> random_hex_token(std::size_t bytes);

} // namespace orvalix
