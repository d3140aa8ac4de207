// rand_s (RtlGenRandom) is declared only when this comes before the C library's
// first header.
#if defined(_WIN32)
#define _CRT_RAND_S
#endif

#include "platform/random_token.h"

#include <vector>

#if defined(_WIN32)
#include <stdlib.h>
#else
#include <cerrno>
#include <cstdio>
#if defined(__linux__)
#include <sys/random.h>
#endif
#endif

namespace orvalix {

namespace {

bool fill_random(std::vector<unsigned char>& out) {
#if defined(_WIN32)
    for (unsigned char& byte : out) {
        unsigned int value = 0;
        if (rand_s(&value) != 0) {
            return false;
        }
        byte = static_cast<unsigned char>(value & 0xFFu);
    }
    return true;
#else
    std::size_t filled = 0;
#if defined(__linux__)
    while (filled < out.size()) {
        const ssize_t got = getrandom(out.data() + filled, out.size() - filled, 0);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        filled += static_cast<std::size_t>(got);
    }
    if (filled == out.size()) {
        return true;
    }
#endif
    std::FILE* source = std::fopen("/dev/urandom", "rb");
    if (source == nullptr) {
        return false;
    }
    filled = std::fread(out.data(), 1, out.size(), source);
    std::fclose(source);
    return filled == out.size();
#endif
}

} // namespace

std::optional<std::string> random_hex_token(std::size_t bytes) {
    std::vector<unsigned char> raw(bytes);
    if (!fill_random(raw)) {
        return std::nullopt;
    }
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes * 2);
    for (const unsigned char byte : raw) {
        text += kDigits[byte >> 4];
        text += kDigits[byte & 0x0F];
    }
    return text;
}

} // namespace orvalix
