#include "test_support.h"

#include <cstdlib>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <system_error>
#include <vector>

namespace orvalix {

namespace test_support {

TemporaryDirectory::TemporaryDirectory() {
    static std::atomic<int> serial{0};
    std::random_device entropy;
    const auto base = std::filesystem::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
        const auto candidate =
            base / ("orvalix-test-" + std::to_string(entropy()) + "-" + std::to_string(serial++));
        if (std::filesystem::create_directory(candidate)) {
            path_ = candidate;
            return;
        }
    }
    throw std::runtime_error("cannot create a temporary directory");
}

TemporaryDirectory::~TemporaryDirectory() {
    std::error_code ignored;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
}

std::string read_file(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read " + file.string());
    }
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_file(const std::filesystem::path& file, const std::string& text) {
    std::ofstream out(file, std::ios::binary);
    out << text;
}

std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

std::string unwrapped(std::string text) {
    std::replace(text.begin(), text.end(), '\n', ' ');
    return text;
}

namespace {

// Up to `radius` bytes either side of `at` on the line that starts at `line_start`,
// quoted, with control bytes escaped and "..." where the line goes on.  `column`
// receives the position of the byte `at` within the excerpt.
std::string excerpt(const std::string& text, std::size_t line_start, std::size_t at,
                    std::size_t radius, std::size_t& column) {
    const std::size_t line_end = std::min(text.find('\n', line_start), text.size() - 1) + 1;
    const std::size_t from = at > line_start + radius ? at - radius : line_start;
    const std::size_t to = std::min(line_end, at + radius);
    std::string quoted = from > line_start ? "\"..." : "\"";
    for (std::size_t i = from; i < to; ++i) {
        if (i == at) {
            column = quoted.size();
        }
        const unsigned char byte = static_cast<unsigned char>(text[i]);
        if (byte == '\n') {
            quoted += "\\n";
        } else if (byte == '\r') {
            quoted += "\\r";
        } else if (byte == '\t') {
            quoted += "\\t";
        } else if (byte < 0x20 || byte == 0x7f) {
            constexpr const char* digits = "0123456789abcdef";
            quoted += "\\x";
            quoted += digits[byte >> 4];
            quoted += digits[byte & 0xf];
        } else {
            quoted += static_cast<char>(byte);
        }
    }
    quoted += to < line_end ? "...\"" : "\"";
    return quoted;
}

} // namespace

std::string first_difference(const std::string& expected, const std::string& actual) {
    if (expected == actual) {
        return {};
    }
    const auto [e, a] =
        std::mismatch(expected.begin(), expected.end(), actual.begin(), actual.end());
    const std::size_t at = static_cast<std::size_t>(e - expected.begin());
    const std::size_t line = 1 + static_cast<std::size_t>(std::count(expected.begin(), e, '\n'));
    const std::size_t newline = at == 0 ? std::string::npos : expected.rfind('\n', at - 1);
    const std::size_t line_start = newline == std::string::npos ? 0 : newline + 1;
    constexpr std::size_t kRadius = 40;
    constexpr const char* kEnd = "the end of the text";
    std::size_t column = 0;
    const std::string expected_part =
        e == expected.end() ? kEnd : excerpt(expected, line_start, at, kRadius, column);
    const std::string actual_part =
        a == actual.end() ? kEnd : excerpt(actual, line_start, at, kRadius, column);
    std::ostringstream out;
    out << "first difference at line " << line << ", column " << at - line_start + 1 << " (byte "
        << at + 1 << "; " << expected.size() << " bytes expected, " << actual.size()
        << " bytes got)\n  expected: " << expected_part << "\n  got:      " << actual_part
        << "\n            " << std::string(column, ' ') << "^";
    return out.str();
}

std::filesystem::path golden_dir(const std::string& name) {
    return std::filesystem::path(ORVALIX_SOURCE_DIR) / "tests" / "golden" / name;
}

ScriptedRun::ScriptedRun(std::string answers, Source source, std::filesystem::path directory)
    : answers_(std::move(answers)),
      keyboard_(answers_), environment_{out_, errors_, std::move(directory), nullptr, nullptr} {
    if (source == Source::AnswersFile) {
        environment_.attach_answers = [this] {
            ++attachments_;
            return AnswerSource{std::make_unique<std::istringstream>(answers_), true};
        };
    } else {
        environment_.attach_answers = [this] {
            ++attachments_;
            return AnswerSource{std::make_unique<std::istream>(keyboard_.rdbuf()), false};
        };
    }
    environment_.open_console = [] { return std::make_unique<std::istringstream>(""); };
}

ThreadStarter starter_refusing_from(int first_refused, std::shared_ptr<std::atomic<int>> starts) {
    if (!starts) {
        starts = std::make_shared<std::atomic<int>>(0);
    }
    return [first_refused, starts](std::function<void()> body) {
        const int start = ++*starts;
        if (first_refused > 0 && start >= first_refused) {
            throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again),
                                    "thread start refused");
        }
        return start_system_thread(std::move(body));
    };
}

namespace {
constexpr double kPi = 3.14159265358979323846;
} // namespace

// The inductance of n separate coaxial loops of round wire, summed turn by turn:
// n self-inductances mu0 a (ln(8 a / rho) - 7/4) and the mutual inductances
// M(x) = mu0 a^2 * integral over 0..pi of cos f / sqrt(4 a^2 sin^2(f/2) + x^2) df
// (Neumann's formula for two equal coaxial circles x apart), by Simpson's rule.
double sum_over_turns(double radius, double pitch, double wire_diameter, int turns) {
    constexpr int kIntervals = 16000;
    std::vector<double> weight_cos(kIntervals + 1);
    std::vector<double> chord_squared(kIntervals + 1);
    const double h = kPi / kIntervals;
    for (int i = 0; i <= kIntervals; ++i) {
        const double f = i * h;
        const double simpson = (i == 0 || i == kIntervals) ? 1 : (i % 2 == 1 ? 4 : 2);
        weight_cos[i] = simpson * std::cos(f);
        const double half_chord = radius * std::sin(f / 2);
        chord_squared[i] = 4 * half_chord * half_chord;
    }
    const auto mutual = [&](double x) {
        double sum = 0;
        for (int i = 0; i <= kIntervals; ++i) {
            sum += weight_cos[i] / std::sqrt(chord_squared[i] + x * x);
        }
        return (4e-7 * kPi) * radius * radius * sum * h / 3;
    };
    const double self = (4e-7 * kPi) * radius * (std::log(8 * radius / (wire_diameter / 2)) - 1.75);
    double total = turns * self;
    for (int s = 1; s < turns; ++s) {
        total += 2.0 * (turns - s) * mutual(s * pitch);
    }
    return total;
}

CommandRun run_command(const std::function<int(std::ostream& out, std::ostream& errors)>& command) {
    std::ostringstream out;
    std::ostringstream errors;
    const int status = command(out, errors);
    return {status, out.str(), errors.str()};
}

std::optional<double> figure(const std::string& text, const std::string& label) {
    for (const std::string& line : split_lines(text)) {
        if (line.rfind(" " + label + ":", 0) == 0) {
            return std::strtod(line.c_str() + label.size() + 2, nullptr);
        }
    }
    return std::nullopt;
}

} // namespace test_support

} // namespace orvalix
