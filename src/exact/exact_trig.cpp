#include "exact/exact_trig.h"

#include "exact/double_double.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

namespace orvalix {

namespace {

using namespace exact_detail;

// ---------------------------------------------------------------------------
// 384-bit fixed-point arithmetic on fractions in [0, 1): twelve 32-bit limbs, least
// significant first.  Products and quotients are truncated.

constexpr std::size_t kLimbs = 12;
using Fixed = std::array<std::uint32_t, kLimbs>;

// a * b for little-endian integers; the full product.
template <std::size_t M, std::size_t N>
std::array<std::uint32_t, M + N> multiply_limbs(const std::array<std::uint32_t, M>& a,
                                                const std::array<std::uint32_t, N>& b) {
    std::array<std::uint32_t, M + N> r{};
    for (std::size_t i = 0; i < M; ++i) {
        std::uint64_t carry = 0;
        for (std::size_t j = 0; j < N; ++j) {
            const std::uint64_t t = static_cast<std::uint64_t>(a[i]) * b[j] + r[i + j] + carry;
            r[i + j] = static_cast<std::uint32_t>(t);
            carry = t >> 32;
        }
        r[i + N] = static_cast<std::uint32_t>(carry);
    }
    return r;
}

Fixed fixed_mul(const Fixed& a, const Fixed& b) {
    const auto full = multiply_limbs(a, b);
    Fixed r;
    for (std::size_t i = 0; i < kLimbs; ++i) {
        r[i] = full[kLimbs + i];
    }
    return r;
}

Fixed fixed_div(Fixed a, std::uint32_t d) {
    std::uint64_t rem = 0;
    for (std::size_t i = kLimbs; i-- > 0;) {
        const std::uint64_t cur = (rem << 32) | a[i];
        a[i] = static_cast<std::uint32_t>(cur / d);
        rem = cur % d;
    }
    return a;
}

Fixed fixed_add(const Fixed& a, const Fixed& b) {
    Fixed r;
    std::uint64_t carry = 0;
    for (std::size_t i = 0; i < kLimbs; ++i) {
        const std::uint64_t t = static_cast<std::uint64_t>(a[i]) + b[i] + carry;
        r[i] = static_cast<std::uint32_t>(t);
        carry = t >> 32;
    }
    return r;
}

// a - b modulo 1.
Fixed fixed_sub(const Fixed& a, const Fixed& b) {
    Fixed r;
    std::uint64_t borrow = 0;
    for (std::size_t i = 0; i < kLimbs; ++i) {
        const std::uint64_t t = static_cast<std::uint64_t>(a[i]) - b[i] - borrow;
        r[i] = static_cast<std::uint32_t>(t);
        borrow = (t >> 32) & 1;
    }
    return r;
}

bool is_zero(const Fixed& a) {
    for (const std::uint32_t limb : a) {
        if (limb != 0) {
            return false;
        }
    }
    return true;
}

// The bits of 2/pi after the point (enough for any double's reduction) and of pi/4,
// most significant word first.
constexpr std::array<std::uint32_t, 48> kTwoOverPiWords = {
    0xA2F9836E, 0x4E441529, 0xFC2757D1, 0xF534DDC0, 0xDB629599, 0x3C439041, 0xFE5163AB, 0xDEBBC561,
    0xB7246E3A, 0x424DD2E0, 0x06492EEA, 0x09D1921C, 0xFE1DEB1C, 0xB129A73E, 0xE88235F5, 0x2EBB4484,
    0xE99C7026, 0xB45F7E41, 0x3991D639, 0x835339F4, 0x9C845F8B, 0xBDF9283B, 0x1FF897FF, 0xDE05980F,
    0xEF2F118B, 0x5A0A6D1F, 0x6D367ECF, 0x27CB09B7, 0x4F463F66, 0x9E5FEA2D, 0x7527BAC7, 0xEBE5F17B,
    0x3D0739F7, 0x8A5292EA, 0x6BFB5FB1, 0x1F8D5D08, 0x56033046, 0xFC7B6BAB, 0xF0CFBC20, 0x9AF4361D,
    0xA9E39161, 0x5EE61B08, 0x6599855F, 0x14A06840, 0x8DFFD880, 0x4D732731, 0x06061556, 0xCA73A8C9,
};
constexpr std::array<std::uint32_t, kLimbs> kPiOverFourWords = {
    0xC90FDAA2, 0x2168C234, 0xC4C6628B, 0x80DC1CD1, 0x29024E08, 0x8A67CC74,
    0x020BBEA6, 0x3B139B22, 0x514A0879, 0x8E3404DD, 0xEF9519B3, 0xCD3A431B,
};

// 32 bits of the little-endian integer v starting at bit `position`; bits outside v
// are 0.
template <std::size_t N>
std::uint32_t bits_at(const std::array<std::uint32_t, N>& v, int position) {
    const int limb = position >= 0 ? position / 32 : -((31 - position) / 32);
    const int offset = position - 32 * limb;
    const auto at = [&v](int i) -> std::uint64_t {
        return i >= 0 && i < static_cast<int>(N) ? v[static_cast<std::size_t>(i)] : 0;
    };
    return static_cast<std::uint32_t>((at(limb) | (at(limb + 1) << 32)) >> offset);
}

struct AccurateReduced {
    int quadrant;
    Fixed r; // |r|, below pi/4
    bool negative;
};

// x = k * pi/2 + r for a positive finite x, by multiplying x with the bits of 2/pi
// that matter modulo 4 (Payne and Hanek's method).  r is within 2^-380 of exact.
AccurateReduced reduce_accurate(double x) {
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(x);
    const int biased = static_cast<int>(bits >> 52);
    std::uint64_t mantissa = bits & ((std::uint64_t{1} << 52) - 1);
    int exponent = -1074; // x = mantissa * 2^exponent
    if (biased != 0) {
        mantissa |= std::uint64_t{1} << 52;
        exponent = biased - 1075;
    }
    // Bit i of 2/pi (worth 2^-i) times x is a multiple of 4 when i <= exponent - 2;
    // the window starts at the word holding bit exponent - 1 and takes 16 words, so
    // that at least 479 bits after the point of x * 2/pi are right.
    constexpr std::size_t kWindow = 16;
    const int first = exponent >= 2 ? (exponent - 2) / 32 : 0;
    std::array<std::uint32_t, kWindow> window;
    for (std::size_t j = 0; j < kWindow; ++j) {
        window[j] = kTwoOverPiWords[static_cast<std::size_t>(first) + kWindow - 1 - j];
    }
    const std::array<std::uint32_t, 2> m = {static_cast<std::uint32_t>(mantissa),
                                            static_cast<std::uint32_t>(mantissa >> 32)};
    const auto product = multiply_limbs(m, window);
    // The point of x * 2/pi lies `point` bits above the bottom of the product.
    const int point = 32 * (first + static_cast<int>(kWindow)) - exponent;
    int quadrant = static_cast<int>(bits_at(product, point) & 3);
    Fixed f;
    for (std::size_t i = 0; i < kLimbs; ++i) {
        f[i] = bits_at(product, point - 32 * static_cast<int>(kLimbs - i));
    }
    bool negative = false;
    if (f[kLimbs - 1] & 0x80000000u) { // fraction >= 1/2: r = -(1 - fraction) * pi/2
        quadrant = (quadrant + 1) & 3;
        f = fixed_sub(Fixed{}, f);
        negative = true;
    }
    Fixed pi_over_four;
    for (std::size_t i = 0; i < kLimbs; ++i) {
        pi_over_four[i] = kPiOverFourWords[kLimbs - 1 - i];
    }
    const Fixed quarter = fixed_mul(f, pi_over_four); // fraction * pi/4 < pi/8
    return {quadrant, fixed_add(quarter, quarter), negative};
}

Fixed sin_series(const Fixed& r) {
    const Fixed r2 = fixed_mul(r, r);
    Fixed sum = r;
    Fixed term = r;
    for (std::uint32_t n = 1;; ++n) {
        term = fixed_div(fixed_mul(term, r2), (2 * n) * (2 * n + 1));
        if (is_zero(term)) {
            return sum;
        }
        sum = (n & 1) ? fixed_sub(sum, term) : fixed_add(sum, term);
    }
}

Fixed one_minus_cos_series(const Fixed& r) {
    const Fixed r2 = fixed_mul(r, r);
    Fixed term = fixed_div(r2, 2);
    Fixed sum = term;
    for (std::uint32_t n = 1;; ++n) {
        term = fixed_div(fixed_mul(term, r2), (2 * n + 1) * (2 * n + 2));
        if (is_zero(term)) {
            return sum;
        }
        sum = (n & 1) ? fixed_sub(sum, term) : fixed_add(sum, term);
    }
}

// A non-zero fraction rounded to `bits` significant bits, to nearest, ties to even.
double round_fixed(const Fixed& v, int bits) {
    const auto bit = [&v](int i) -> std::uint64_t {
        return i < 0 ? 0 : (v[static_cast<std::size_t>(i / 32)] >> (i % 32)) & 1;
    };
    int top = static_cast<int>(kLimbs * 32) - 1;
    while (bit(top) == 0) {
        --top;
    }
    const int last = top - bits + 1;
    std::uint64_t mantissa = 0;
    for (int i = top; i >= last; --i) {
        mantissa = (mantissa << 1) | bit(i);
    }
    bool sticky = false;
    for (int i = last - 2; i >= 0 && !sticky; --i) {
        sticky = bit(i) != 0;
    }
    if (bit(last - 1) != 0 && (sticky || (mantissa & 1) != 0)) {
        ++mantissa;
    }
    return static_cast<double>(mantissa) * power_of_two(last - static_cast<int>(kLimbs * 32));
}

// sin and cos at a = i/128 for i = 0..103, to double-double precision (each the
// nearest double, then the nearest double to the rest).  They cover every
// |r| <= pi/4 + 2^-30 with |r - a| <= 1/256.
struct TableEntry {
    DD sin;
    DD cos;
};
constexpr double kTableStep = 128.0;
constexpr std::array<TableEntry, 104> kSinCosTable = {{
    {{0x0p+0, 0x0p+0}, {0x1p+0, 0x0p+0}},
    {{0x1.fffeaaaaeeeefp-8, -0x1.e45e2ec67b77cp-62}, {0x1.fffc000155552p-1, 0x1.f4a01a0196daep-55}},
    {{0x1.fffaaaaeeeed5p-7, -0x1.2ab639a9f0776p-63}, {0x1.fff000155549fp-1, 0x1.28a28a03a5ef3p-55}},
    {{0x1.7ff7001033255p-6, 0x1.efe2b51527336p-64}, {0x1.ffdc006bff7e6p-1, 0x1.ae6dae86977bdp-55}},
    {{0x1.ffeaaaeeee86fp-6, -0x1.cd406fb224ae2p-60},
     {0x1.ffc00155527d3p-1, -0x1.3b54492d89b5bp-55}},
    {{0x1.3feb2b12d45d5p-5, 0x1.4ec54203d1c11p-60}, {0x1.ff9c03414a7bap-1, 0x1.991f4be6c59bfp-57}},
    {{0x1.7fdc01032fba9p-5, -0x1.599bdf46e997ap-59},
     {0x1.ff7006bfdf99fp-1, -0x1.8b3b560648d5fp-56}},
    {{0x1.bfc6d78586dacp-5, 0x1.8e4fd03dbf236p-62}, {0x1.ff3c0c8103a31p-1, 0x1.4856dbddc0e66p-56}},
    {{0x1.ffaaaeeed4edbp-5, -0x1.2d16d32684b69p-59}, {0x1.ff0015549f4d3p-1, 0x1.328387b99426fp-55}},
    {{0x1.1fc343d808befp-4, -0x1.f3d32e6f3be4fp-58}, {0x1.febc222a8ef9fp-1, 0x1.7934934f54c77p-58}},
    {{0x1.3facb12d1755bp-4, -0x1.921915299468bp-58},
     {0x1.fe7034129ef6fp-1, -0x1.cbf4337c96f97p-57}},
    {{0x1.5f911fd10b737p-4, -0x1.0184f02be9102p-58},
     {0x1.fe1c4c3c873ebp-1, -0x1.5a9c9057c4a02p-60}},
    {{0x1.7f701032550e4p-4, 0x1.afc2d1800501ap-60}, {0x1.fdc06bf7e6b9bp-1, 0x1.31902b535f8dbp-55}},
    {{0x1.9f4902d55d1f9p-4, 0x1.2696d7eac1dc1p-58}, {0x1.fd5c94b43ep-1, -0x1.2e768cb4f92f9p-57}},
    {{0x1.bf1b78568391dp-4, 0x1.e91841dea4cc8p-58}, {0x1.fcf0c800e99b1p-1, 0x1.ea3d786d186acp-57}},
    {{0x1.dee6f16c1cce6p-4, -0x1.50f8e2fb71673p-59}, {0x1.fc7d078d1bc88p-1, 0x1.075d2447db685p-55}},
    {{0x1.feaaeee86ee36p-4, -0x1.afcb2bcc6f03bp-59}, {0x1.fc015527d5bd3p-1, 0x1.b68f35094efb8p-55}},
    {{0x1.0f3378ddd71d1p-3, 0x1.d8468724f0f9ep-57}, {0x1.fb7db2bfe0695p-1, 0x1.21dadf4f65ab1p-55}},
    {{0x1.1f0d3d7afceafp-3, -0x1.6ef95099769a5p-57},
     {0x1.faf22263c4bd3p-1, -0x1.52ace133a2769p-58}},
    {{0x1.2ee285e4ab88fp-3, -0x1.e4d0f05dee058p-57}, {0x1.fa5ea641c36f2p-1, 0x1.04da6ed17cc7cp-59}},
    {{0x1.3eb312c5d66cbp-3, 0x1.47d666b66cb91p-57}, {0x1.f9c340a7cc428p-1, 0x1.c5b6b063b7462p-55}},
    {{0x1.4e7ea4dc5f27bp-3, 0x1.949db2ac072fcp-58}, {0x1.f91ff40374d01p-1, -0x1.7d03f4d3a9e4cp-57}},
    {{0x1.5e44fcfa126f3p-3, -0x1.6f443063f89b6p-57},
     {0x1.f874c2e1eecf6p-1, -0x1.c6514e1332b16p-55}},
    {{0x1.6e05dc05a4d4cp-3, -0x1.32c5c8b81c919p-66},
     {0x1.f7c1afeffde24p-1, -0x1.8f55bc47540b1p-56}},
    {{0x1.7dc102fbaf2b5p-3, 0x1.5ab50e23c97c3p-59}, {0x1.f706bdf9ece1cp-1, -0x1.698c80c36dcb4p-55}},
    {{0x1.8d7632efaa944p-3, -0x1.20fa262cbb953p-57}, {0x1.f643efeb82acdp-1, 0x1.6b00ac1fe28acp-56}},
    {{0x1.9d252d0cec312p-3, 0x1.9c43d80b1137dp-58}, {0x1.f57948cff6797p-1, 0x1.e3a0d3e03b1d4p-57}},
    {{0x1.accdb297a0765p-3, -0x1.9883b57d6cdeap-58}, {0x1.f4a6cbd1e3a79p-1, 0x1.13df0edaebb57p-55}},
    {{0x1.bc6f84edc6199p-3, 0x1.9c1a56a7b0cabp-57}, {0x1.f3cc7c3b3d16ep-1, -0x1.21a3ad28a3494p-57}},
    {{0x1.cc0a6588289a3p-3, -0x1.868d09bc87c6bp-57}, {0x1.f2ea5d753ffedp-1, 0x1.cc4215f56d583p-55}},
    {{0x1.db9e15fb5a5dp-3, -0x1.32e20d6cc6fc2p-57}, {0x1.f20073086649fp-1, 0x1.b940416c1984bp-56}},
    {{0x1.eb2a57f8ae5a3p-3, -0x1.0be06af572cebp-57}, {0x1.f10ec09c5873bp-1, 0x1.d9072762c1283p-55}},
    {{0x1.faaeed4f31577p-3, -0x1.15d88508e32b8p-57}, {0x1.f01549f7deea1p-1, 0x1.d3c1e99e5cafdp-55}},
    {{0x1.0515cbf65155cp-2, -0x1.9b8c29dfd8ec7p-56},
     {0x1.ef141300d2f26p-1, -0x1.2aa1b08ded372p-55}},
    {{0x1.0cd00cef36436p-2, -0x1.9fb0a0c93e2b4p-56},
     {0x1.ee0b1fbc0f11cp-1, -0x1.bfd2380bbc3b1p-59}},
    {{0x1.14861aa94ddebp-2, -0x1.be881b5b615a4p-57}, {0x1.ecfa744d5efa1p-1, -0x1.56d0a4af541dp-58}},
    {{0x1.1c37d64c6b876p-2, 0x1.46076fe0dcff4p-56}, {0x1.ebe214f76efa8p-1, -0x1.02f9f12ba543ep-55}},
    {{0x1.23e52111aaf36p-2, -0x1.4f080334eff18p-56}, {0x1.eac2061bbaf4fp-1, 0x1.2c1d53e94658dp-57}},
    {{0x1.2b8ddc43eb49fp-2, 0x1.1553899f2d807p-57}, {0x1.e99a4c3a7cd83p-1, -0x1.2264b1bc53ce8p-55}},
    {{0x1.3331e94049f87p-2, 0x1.e0cb6b40c302cp-56}, {0x1.e86aebf29a9edp-1, 0x1.9397afdbb58a7p-55}},
    {{0x1.3ad129769d3d8p-2, 0x1.03d550487839ap-63}, {0x1.e733ea0193d4p-1, -0x1.6428b3546ce13p-55}},
    {{0x1.426b7e69ee697p-2, -0x1.f09c75705c59fp-56}, {0x1.e5f54b436e9dp-1, 0x1.7eb0fd02fc8bcp-55}},
    {{0x1.4a00c9b0f3d2p-2, 0x1.823ba6bb08eadp-56}, {0x1.e4af14b2a449cp-1, -0x1.68ca02e8a6833p-55}},
    {{0x1.5190ecf68a77ap-2, 0x1.b357155eef0f3p-56}, {0x1.e3614b680d6a5p-1, -0x1.27793aa015237p-56}},
    {{0x1.591bc9fa2f597p-2, 0x1.7c74bac3fe0cbp-57}, {0x1.e20bf49acd6c1p-1, -0x1.660aec7ef636bp-58}},
    {{0x1.60a1429078775p-2, 0x1.b1fd80ba89133p-58}, {0x1.e0af15a03dbcep-1, 0x1.fe8e702771ae6p-58}},
    {{0x1.682138a38d7f7p-2, -0x1.d889202444aadp-56},
     {0x1.df4ab3ebd875ep-1, -0x1.e2d8a7e6736c4p-55}},
    {{0x1.6f9b8e33a0255p-2, 0x1.42bc14ee9da0dp-56}, {0x1.ddded50f228d6p-1, -0x1.e80c8d42ba2bfp-57}},
    {{0x1.7710255764214p-2, -0x1.6ead7314bb6cep-57}, {0x1.dc6b7eb995912p-1, 0x1.4b364776dcd35p-58}},
    {{0x1.7e7ee03c86d4ep-2, -0x1.b63bcdabf5af2p-56}, {0x1.daf0b6b888e83p-1, 0x1.a249e2b5e5ceap-55}},
    {{0x1.85e7a12826949p-2, 0x1.8a40e9b5facep-56}, {0x1.d96e82f71a9dcp-1, 0x1.ff61bd5d2039dp-55}},
    {{0x1.8d4a4a774992fp-2, 0x1.44a02ea766326p-56}, {0x1.d7e4e97e17b4ap-1, -0x1.3b770352bed94p-57}},
    {{0x1.94a6be9f546c5p-2, -0x1.69ce13e683f58p-56}, {0x1.d653f073e404p-1, -0x1.76236434bec37p-55}},
    {{0x1.9bfce02e8051p-2, 0x1.09e39a320b0a4p-56}, {0x1.d4bb9e1c619ep-1, 0x1.f34bb77858f61p-55}},
    {{0x1.a34c91cc50ccap-2, -0x1.a310e3b50cecdp-58}, {0x1.d31bf8d8d7c06p-1, 0x1.e60dd3089cbddp-56}},
    {{0x1.aa95b63a09277p-2, -0x1.6293eb13c0381p-57}, {0x1.d1750727d94fp-1, 0x1.0d52b1ec1a48ep-55}},
    {{0x1.b1d8305321617p-2, -0x1.ae242cb99f519p-56}, {0x1.cfc6cfa52ad9fp-1, 0x1.8b5b5508f2a0dp-55}},
    {{0x1.b913e30dbac43p-2, -0x1.e38ad2f6c3ff1p-56}, {0x1.ce115909a82e5p-1, 0x1.1f139bb31109ap-55}},
    {{0x1.c048b17b140a3p-2, 0x1.19fe6757e9fa7p-57}, {0x1.cc54aa2b2972ep-1, 0x1.4ee162ba83a98p-57}},
    {{0x1.c7767ec7fd19ep-2, -0x1.eb14d1a3d5826p-58},
     {0x1.ca90c9fc67d0bp-1, -0x1.46a81485e3462p-57}},
    {{0x1.ce9d2e3d4a51fp-2, -0x1.2fc8a12dae298p-57}, {0x1.c8c5bf8ce1a84p-1, 0x1.ab3d1a1590123p-56}},
    {{0x1.d5bca34047661p-2, 0x1.28a44a75fc29cp-56}, {0x1.c6f39208be53bp-1, -0x1.741dbfbaadb42p-55}},
    {{0x1.dcd4c15329c9ap-2, 0x1.0d4c6e171fd9ap-56}, {0x1.c51a48b8b175ep-1, -0x1.1bbb43b9aa88p-57}},
    {{0x1.e3e56c1582a69p-2, -0x1.0a4821099f88fp-58}, {0x1.c339eb01ddd81p-1, -0x1.caaf5ee82c5cp-55}},
    {{0x1.eaee8744b05fp-2, -0x1.789b43c9b027dp-58}, {0x1.c1528065b7d5p-1, -0x1.892111312e828p-55}},
    {{0x1.f1eff6bc4f97bp-2, 0x1.17212f8a7525cp-56}, {0x1.bf641081e7536p-1, 0x1.b7bd71628a9a1p-55}},
    {{0x1.f8e99e76abc97p-2, 0x1.9d950af2d00a3p-58}, {0x1.bd6ea310294f5p-1, 0x1.31bbcc88c109dp-56}},
    {{0x1.ffdb628d2f57ap-2, 0x1.f4a992e905b6ap-57}, {0x1.bb723fe630f32p-1, 0x1.72bd2452d0a39p-56}},
    {{0x1.0362939c69955p-1, -0x1.2d8cd78397b01p-55}, {0x1.b96eeef58840ep-1, 0x1.45a3cc78fadep-58}},
    {{0x1.06d3686946e5bp-1, 0x1.3f5ae4538ff1bp-55}, {0x1.b764b84b704c2p-1, -0x1.f5848c21b389bp-55}},
    {{0x1.0a4021e9e1001p-1, -0x1.6f643a13914f6p-55}, {0x1.b553a410c104ep-1, 0x1.8ff7947027a15p-58}},
    {{0x1.0da8b26b5672ep-1, -0x1.a58def0bee909p-55}, {0x1.b33bba89c8948p-1, 0x1.ea6a51d1f6ca9p-55}},
    {{0x1.110d0c4b69c3bp-1, 0x1.d918998809981p-55}, {0x1.b11d04162a4c6p-1, 0x1.1dd561efbc0c2p-56}},
    {{0x1.146d21f8b7f82p-1, 0x1.bf9535e2739a8p-56}, {0x1.aef78930bd275p-1, -0x1.f836279746f94p-56}},
    {{0x1.17c8e5f2eedbp-1, 0x1.35e57102e2488p-57}, {0x1.accb526f69de5p-1, 0x1.8fb6a8dd6b6ccp-55}},
    {{0x1.1b204acb02fddp-1, -0x1.f190c70cbb5fep-58},
     {0x1.aa98688308913p-1, -0x1.b83d607cd5072p-63}},
    {{0x1.1e7343236574cp-1, 0x1.22a3fa4f41d5ap-56}, {0x1.a85ed4373e02dp-1, 0x1.9be06385ec792p-57}},
    {{0x1.21c1c1b0394cfp-1, 0x1.e5b324b23aa31p-58}, {0x1.a61e9e72586afp-1, 0x1.58330e2fd453fp-55}},
    {{0x1.250bb93788bbbp-1, 0x1.ea3d02457bccep-56}, {0x1.a3d7d0352bdcfp-1, -0x1.68dbaeca19669p-55}},
    {{0x1.28511c917a067p-1, -0x1.01df1d9a16b7p-55}, {0x1.a18a729aee445p-1, 0x1.95e25736c0357p-60}},
    {{0x1.2b91dea88421ep-1, -0x1.fa371db216abp-55}, {0x1.9f368ed912f85p-1, -0x1.1d200c5791606p-55}},
    {{0x1.2ecdf279a3082p-1, 0x1.d3557e0e7e37ep-55}, {0x1.9cdc2e3f25e5cp-1, 0x1.3f99112993f62p-55}},
    {{0x1.32054b148bc4fp-1, 0x1.f6b42095a135bp-55}, {0x1.9a7b5a36a6514p-1, 0x1.722cfcc9fa7a9p-55}},
    {{0x1.3537db9be0367p-1, 0x1.b327e7af040fp-57}, {0x1.98141c42e131p-1, 0x1.d1ff80488f08dp-55}},
    {{0x1.386597456282bp-1, -0x1.10fada93b07a8p-56},
     {0x1.95a67e00cb1fdp-1, -0x1.0befda21f862dp-55}},
    {{0x1.3b8e715a2840ap-1, -0x1.97653a7d2f07ap-56},
     {0x1.93328926d9e92p-1, -0x1.bb77003600cdap-55}},
    {{0x1.3eb25d36cd53ap-1, -0x1.be570e1570fcp-58}, {0x1.90b84784ddaf7p-1, -0x1.0feb10ab93b87p-56}},
    {{0x1.41d14e4ba679p-1, 0x1.4608fd287ecf5p-55}, {0x1.8e37c303d9ad1p-1, -0x1.463a4b53d4bf8p-57}},
    {{0x1.44eb381cf386bp-1, -0x1.3ed6c1e6a5505p-55}, {0x1.8bb105a5dc9p-1, 0x1.863e03e9474c1p-55}},
    {{0x1.48000e431159fp-1, -0x1.b194a7463ed1p-55}, {0x1.89241985d871fp-1, 0x1.c48d9c413ed84p-55}},
    {{0x1.4b0fc46aab761p-1, 0x1.0da05738cc59cp-61}, {0x1.869108d77a6c6p-1, 0x1.338ffe2bfe9ddp-56}},
    {{0x1.4e1a4e54ed51bp-1, -0x1.a492f89b7c76ap-55}, {0x1.83f7dde701cap-1, -0x1.152cf609bc6e8p-59}},
    {{0x1.511f9fd7b351cp-1, -0x1.5c0e861c48831p-55},
     {0x1.8158a31916d5dp-1, -0x1.de8b90b8228dep-57}},
    {{0x1.541facddbb724p-1, 0x1.232c28520d391p-56}, {0x1.7eb362eaa1488p-1, 0x1.a1d65a4a5959fp-58}},
    {{0x1.571a6966d59b3p-1, 0x1.c843b4d0fb197p-58}, {0x1.7c0827f09e54fp-1, -0x1.c73d6d72aee68p-57}},
    {{0x1.5a0fc98813a12p-1, -0x1.d82e2b7d4227bp-55},
     {0x1.7956fcd7f6543p-1, -0x1.ab276e9d45ae4p-55}},
    {{0x1.5cffc16bf8f0dp-1, 0x1.96cb370eb578ap-55}, {0x1.769fec655211fp-1, -0x1.827d5cf8c68c5p-57}},
    {{0x1.5fea4552a9e57p-1, 0x1.0b6cef7ee20b7p-55}, {0x1.73e30174efba1p-1, -0x1.5d3ae3d94ad5fp-57}},
    {{0x1.62cf49921ac79p-1, -0x1.edd9855b6241ap-55}, {0x1.712046fa77678p-1, 0x1.425b0a5029c81p-55}},
    {{0x1.65aec2963e755p-1, 0x1.126f96b71053cp-55}, {0x1.6e57c800cf55ep-1, 0x1.60286dedbd0a6p-55}},
    {{0x1.6888a4e134b2fp-1, -0x1.6b7d37644d5e6p-55}, {0x1.6b898fa9efb5dp-1, 0x1.15ac786ccf4b2p-56}},
    {{0x1.6b5ce50b7821ap-1, -0x1.5d5158f702e0fp-57},
     {0x1.68b5a92eb6253p-1, -0x1.9a91ad985f89cp-55}},
    {{0x1.6e2b77c40bde1p-1, -0x1.0e729857fad53p-56},
     {0x1.65dc1fdeb8cbap-1, -0x1.97c1b47337c77p-58}},
    {{0x1.70f451d0a8c4p-1, 0x1.97ede3885770dp-57}, {0x1.62fcff20191c7p-1, 0x1.d9143895756efp-57}},
}};

// ---------------------------------------------------------------------------
// Fast argument reduction: x = k * pi/2 + r with |r| <= pi/4 (a hair more when
// x * 2/pi rounds across a half).

constexpr double kTwoOverPi = 0x1.45f306dc9c883p-1;
// pi/2 in four parts: three of at most 33 bits, then 53 bits; |pi/2 - sum| < 2^-159.
constexpr double kHalfPi1 = 0x1.921fb544p+0;
constexpr double kHalfPi2 = 0x1.0b4611a6p-34;
constexpr double kHalfPi3 = 0x1.3198a2ep-69;
constexpr double kHalfPi4 = 0x1.b839a252049c1p-104;
// Keeps |k| below 2^20, so that k times each of the first three parts is exact.
constexpr double kFastReductionLimit = 1.5e6;

struct Reduced {
    int quadrant; // k mod 4
    DD r;
    double error; // bound on |exact r - (r.hi + r.lo)|
};

// r as a double-double.
Reduced reduce_fast(double x) {
    const double k = round_to_integer(x * kTwoOverPi);
    if (k == 0) {
        return {0, {x, 0.0}, 0.0};
    }
    // |x| >= 0.78 here, so x and k * kHalfPi1 are both multiples of 2^-53 and their
    // difference, below 1 in size, is exact.
    const double a = x - k * kHalfPi1;
    const DD b = two_sum(a, -(k * kHalfPi2));
    const DD r = add(add(b, -(k * kHalfPi3)), -(k * kHalfPi4));
    const double error = std::fabs(k) * 0x1p-150 + std::fabs(r.hi) * 0x1p-104;
    return {static_cast<int>(static_cast<std::int64_t>(k) & 3), r, error};
}

// r as a double, enough for a 32-bit argument.
Reduced reduce_fast_single(double x) {
    const double k = round_to_integer(x * kTwoOverPi);
    if (k == 0) {
        return {0, {x, 0.0}, 0.0};
    }
    const double r = (((x - k * kHalfPi1) - k * kHalfPi2) - k * kHalfPi3) - k * kHalfPi4;
    const double error = std::fabs(r) * 0x1p-51 + std::fabs(k) * 0x1p-150;
    return {static_cast<int>(static_cast<std::int64_t>(k) & 3), {r, 0.0}, error};
}

// ---------------------------------------------------------------------------
// Fast evaluation.  With a = i/128 the table entry nearest r and t = r - a
// (|t| <= 1/256), the value wanted is A cos t + B sin t, where (A, B) is
// (sin a, cos a) for a sine and (cos a, -sin a) for a cosine:
//   A + B t + A (cos t - 1) + B (sin t - t).

struct TableTerms {
    DD a;
    DD b;
    double t;    // r - i/128, exact
    bool negate; // the value is minus the sum
};

// The entry for |r|, r being the remainder in quadrant `quadrant`; the sign of r
// goes into `negate` (the low part of r must then be negated too).
TableTerms table_terms(int quadrant, double r_hi) {
    const bool odd = (quadrant & 1) != 0;
    bool negate = (quadrant & 2) != 0;
    if (r_hi < 0 && !odd) {
        negate = !negate; // sin(-r) = -sin r, cos(-r) = cos r
    }
    const double magnitude = std::fabs(r_hi);
    const double index = round_to_integer(magnitude * kTableStep);
    const TableEntry& entry = kSinCosTable[static_cast<std::size_t>(static_cast<int>(index))];
    const DD s = entry.sin;
    const DD c = entry.cos;
    return {odd ? c : s, odd ? neg(s) : c, magnitude - index / kTableStep, negate};
}

// Double arithmetic: within 2^-50 of the exact value, relative.  The table's high
// parts carry 2^-53, each of the five roundings at most 2^-53 of a term no larger
// than twice the result, and the series for cos t - 1 and sin t - t stop at t^4
// and t^5 (remainders below 2^-56 and 2^-60 of the result).
double evaluate_single(const TableTerms& terms) {
    const double t = terms.t;
    const double u = t * t;
    const double cos_t_minus_1 = u * (-0.5 + u * 0x1.5555555555555p-5);
    const double sin_t_minus_t = t * u * (-0x1.5555555555555p-3 + u * 0x1.1111111111111p-7);
    const double v =
        terms.a.hi + terms.b.hi * t + (terms.a.hi * cos_t_minus_1 + terms.b.hi * sin_t_minus_t);
    return terms.negate ? -v : v;
}

// Double-double arithmetic: within 2^-69 of the exact value, relative.  t^2 is
// formed exactly; cos t - 1 is -t^2/2 (exact) plus a remainder below 2^-36 and
// sin t - t is below 2^-26, both summed in double, which costs at most 2^-70 of
// the result; the series stop at t^6 and t^7 (remainders below 2^-78); the table
// holds 2^-105 and the double-double sums, where no terms nearly cancel (A + B t is
// at least A/2), lose less than 2^-100.
DD evaluate_double(const TableTerms& terms, double t_lo) {
    const double t = terms.t;
    const DD a = terms.a;
    const DD b = terms.b;
    const DD u = two_prod(t, t);
    // cos t - 1 = -u.hi/2 + small, with t^2 = u + 2 t t_lo.
    const double half_u = -0.5 * u.hi;
    const double cos_small = (-0.5 * u.lo - t * t_lo) +
                             u.hi * u.hi * (0x1.5555555555555p-5 - u.hi * 0x1.6c16c16c16c17p-10);
    const double sin_t_minus_t =
        t * u.hi *
            (-0x1.5555555555555p-3 + u.hi * (0x1.1111111111111p-7 - u.hi * 0x1.a01a01a01a01ap-13)) -
        0.5 * u.hi * t_lo;
    // A + B t
    const DD bt = two_prod(b.hi, t);
    DD v = add_sloppy(a, DD{bt.hi, bt.lo + (b.hi * t_lo + b.lo * t)});
    // + A (-u/2)
    const DD a_half_u = two_prod(a.hi, half_u);
    v = add_sloppy(v, DD{a_half_u.hi, a_half_u.lo + a.lo * half_u});
    // + the small terms
    v = add(v, a.hi * cos_small + b.hi * sin_t_minus_t);
    return terms.negate ? neg(v) : v;
}

// ---------------------------------------------------------------------------
// Rounding: a fast estimate is used only when every value its error bound admits
// rounds to the same result.  Doubling the bound covers the rounding of the two
// ends.

bool rounds_to_one_float(const exact_math_detail::Estimate& e, float& result) {
    if (!e.usable) {
        return false;
    }
    const float below = static_cast<float>(e.hi - 2 * e.bound);
    const float above = static_cast<float>(e.hi + 2 * e.bound);
    result = below;
    return below == above;
}

bool rounds_to_one_double(const exact_math_detail::Estimate& e, double& result) {
    if (!e.usable) {
        return false;
    }
    const double below = e.hi + (e.lo - 2 * e.bound);
    const double above = e.hi + (e.lo + 2 * e.bound);
    result = below;
    return below == above;
}

} // namespace

namespace exact_math_detail {

Estimate float_estimate(float argument, bool cosine) {
    const double x = argument;
    if (!(std::fabs(x) < kFastReductionLimit)) {
        return {};
    }
    const Reduced reduced = reduce_fast_single(x);
    const int quadrant = (reduced.quadrant + (cosine ? 1 : 0)) & 3;
    const double r = reduced.r.hi;
    const double v = evaluate_single(table_terms(quadrant, r));
    // An error e in r moves sin r and cos r by at most e.
    return {v, 0.0, std::fabs(v) * 0x1p-48 + 2 * reduced.error, true};
}

Estimate double_estimate(double x) {
    if (!(std::fabs(x) < kFastReductionLimit)) {
        return {};
    }
    const Reduced reduced = reduce_fast(x);
    const DD r = reduced.r;
    const DD v = evaluate_double(table_terms(reduced.quadrant, r.hi), r.hi < 0 ? -r.lo : r.lo);
    return {v.hi, v.lo, std::fabs(v.hi) * 0x1p-67 + 2 * reduced.error, true};
}

double accurate_sin_cos(double x, bool cosine, int bits) {
    const AccurateReduced reduced = reduce_accurate(std::fabs(x));
    const int quadrant = (reduced.quadrant + (cosine ? 1 : 0)) & 3;
    double magnitude = 0;
    bool negative = (quadrant & 2) != 0;
    if (quadrant & 1) {
        const Fixed c = one_minus_cos_series(reduced.r);
        magnitude = is_zero(c) ? 1.0 : round_fixed(fixed_sub(Fixed{}, c), bits);
    } else {
        const Fixed s = sin_series(reduced.r);
        magnitude = is_zero(s) ? 0.0 : round_fixed(s, bits);
        negative = negative != reduced.negative;
    }
    if (!cosine && x < 0) {
        negative = !negative;
    }
    return negative ? -magnitude : magnitude;
}

std::span<const std::uint32_t> two_over_pi_words() {
    return kTwoOverPiWords;
}

std::span<const std::uint32_t> pi_over_four_words() {
    return kPiOverFourWords;
}

std::size_t sin_cos_table_size() {
    return kSinCosTable.size();
}

std::array<double, 4> sin_cos_table_entry(std::size_t i) {
    const TableEntry& e = kSinCosTable.at(i);
    return {e.sin.hi, e.sin.lo, e.cos.hi, e.cos.lo};
}

} // namespace exact_math_detail

namespace {

// The sine or the cosine of x, correctly rounded to a float: the fast estimate
// where its error bound settles the rounding, the 384-bit evaluation otherwise.
// `near_zero` is the value for |x| < 2^-12, where x^3 / 6 is below a quarter ulp
// of x and x^2 / 2 below half an ulp under 1.
float sin_or_cos_float(float x, bool cosine, float near_zero) {
    if (std::fabs(x) < 0x1p-12f) {
        return near_zero;
    }
    float result = 0;
    if (rounds_to_one_float(exact_math_detail::float_estimate(x, cosine), result)) {
        return result;
    }
    if (!std::isfinite(x)) {
        return x - x;
    }
    return static_cast<float>(exact_math_detail::accurate_sin_cos(x, cosine, 24));
}

} // namespace

float sin_float(float x) {
    return sin_or_cos_float(x, false, x);
}

float cos_float(float x) {
    return sin_or_cos_float(x, true, 1.0f);
}

double sin_double(double x) {
    if (std::fabs(x) < 0x1p-26) {
        return x;
    }
    double result = 0;
    if (rounds_to_one_double(exact_math_detail::double_estimate(x), result)) {
        return result;
    }
    if (!std::isfinite(x)) {
        return x - x;
    }
    return exact_math_detail::accurate_sin_cos(x, false, 53);
}

} // namespace orvalix
