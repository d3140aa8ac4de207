#include "study/sweep_variants.h"

#include "dialogue/answer_reader.h"
#include "dialogue/console.h"
#include "dialogue/parameter_dialogue.h"
#include "reports/file_writer.h"
#include "reports/run_log.h"
#include "study/design_review.h"
#include "study/run_log_reader.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <ostream>
#include <sstream>
#include <system_error>

namespace orvalix {

namespace {

SweepProblem usage(const std::string& what) {
    return SweepProblem{true, what};
}

SweepProblem bad(const std::string& what) {
    return SweepProblem{false, what};
}

// The value times 10^decimals; nothing when that leaves a 64-bit integer.
std::optional<long long> scaled(const Decimal& value, int decimals) {
    long long units = value.units;
    for (int i = value.decimals; i < decimals; ++i) {
        if (units > std::numeric_limits<long long>::max() / 10 ||
            units < std::numeric_limits<long long>::min() / 10) {
            return std::nullopt;
        }
        units *= 10;
    }
    return units;
}

std::string decimal_text(long long units, int decimals) {
    const bool negative = units < 0;
    const unsigned long long magnitude = negative ? 0ULL - static_cast<unsigned long long>(units)
                                                  : static_cast<unsigned long long>(units);
    std::string digits = std::to_string(magnitude);
    if (decimals > 0) {
        while (digits.size() <= static_cast<std::size_t>(decimals)) {
            digits.insert(0, "0");
        }
        digits.insert(digits.size() - static_cast<std::size_t>(decimals), ".");
    }
    return (negative && magnitude != 0 ? "-" : "") + digits;
}

std::string joined(const std::vector<std::string>& parts, const char* separator) {
    std::string text;
    for (const std::string& part : parts) {
        text += (text.empty() ? "" : separator) + part;
    }
    return text;
}

bool numerically_before(const Variant& a, const Variant& b) {
    for (std::size_t i = 0; i < a.values.size() && i < b.values.size(); ++i) {
        const double x = std::strtod(a.values[i].c_str(), nullptr);
        const double y = std::strtod(b.values[i].c_str(), nullptr);
        if (x != y) {
            return x < y;
        }
    }
    return false;
}

} // namespace

std::optional<Decimal> parse_decimal(const std::string& text, std::string* why) {
    const auto refuse = [&](const std::string& reason) -> std::optional<Decimal> {
        if (why != nullptr) {
            *why = "'" + text + "' " + reason;
        }
        return std::nullopt;
    };
    const std::string plain = "is not a plain decimal number (digits with an optional sign and "
                              "decimal point; no exponent, no unit)";
    std::size_t at = 0;
    bool negative = false;
    if (at < text.size() && (text[at] == '-' || text[at] == '+')) {
        negative = text[at] == '-';
        ++at;
    }
    Decimal value;
    bool digits = false;
    bool point = false;
    bool too_long = false;
    for (; at < text.size(); ++at) {
        const char ch = text[at];
        if (ch == '.' && !point) {
            point = true;
            continue;
        }
        if (ch < '0' || ch > '9') {
            return refuse(plain);
        }
        const int digit = ch - '0';
        too_long = too_long || value.units > (kMostDecimalUnits - digit) / 10;
        if (!too_long) {
            value.units = value.units * 10 + digit;
        }
        digits = true;
        if (point) {
            ++value.decimals;
        }
    }
    if (!digits) {
        return refuse(plain);
    }
    if (value.decimals > kMostDecimals) {
        return refuse("has " + std::to_string(value.decimals) +
                      " decimals; a value takes at most " + std::to_string(kMostDecimals));
    }
    if (too_long) {
        return refuse("has more than " + std::to_string(kMostDecimalDigits) +
                      " digits; a value takes at most " + std::to_string(kMostDecimalDigits));
    }
    if (negative) {
        value.units = -value.units;
    }
    return value;
}

std::string number_text(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    std::string result = text;
    if (result.find('.') != std::string::npos) {
        while (result.back() == '0') {
            result.pop_back();
        }
        if (result.back() == '.') {
            result.pop_back();
        }
    }
    if (result == "-0") {
        result = "0";
    }
    return result;
}

std::optional<SweepProblem> parse_variation(const std::string& text, Variation& variation) {
    const std::size_t equals = text.find('=');
    if (equals == std::string::npos) {
        return usage("--vary needs NAME=FROM:TO:STEP, not '" + text + "'");
    }
    const std::optional<QuestionName> question = find_question(text.substr(0, equals));
    if (!question) {
        return usage("--vary: no question is named '" + text.substr(0, equals) + "'");
    }
    variation.question = *question;
    std::vector<std::string> parts;
    std::stringstream range(text.substr(equals + 1));
    for (std::string part; std::getline(range, part, ':');) {
        parts.push_back(part);
    }
    if (parts.size() < 2 || parts.size() > 3) {
        return usage("--vary " + std::string(question->name) + " needs FROM:TO:STEP, not '" +
                     text.substr(equals + 1) + "'");
    }
    std::optional<Decimal> numbers[3];
    for (std::size_t i = 0; i < parts.size(); ++i) {
        std::string why;
        numbers[i] = parse_decimal(parts[i], &why);
        if (!numbers[i]) {
            return bad("--vary " + std::string(question->name) + ": " + why);
        }
    }
    variation.from = parts[0];
    variation.to = parts[1];
    const int decimals = std::max(
        {numbers[0]->decimals, numbers[1]->decimals, numbers[2] ? numbers[2]->decimals : 0});
    std::optional<long long> units[3];
    for (std::size_t i = 0; i < parts.size(); ++i) {
        units[i] = scaled(*numbers[i], decimals);
        if (!units[i]) {
            return bad("--vary " + std::string(question->name) + ": '" + parts[i] + "' with " +
                       std::to_string(decimals) + " decimals, as another of FROM:TO:STEP has, " +
                       "has more digits than a value takes");
        }
    }
    const long long from = *units[0];
    const long long to = *units[1];
    if (to < from) {
        return bad("--vary " + std::string(question->name) + ": TO (" + parts[1] +
                   ") is below FROM (" + parts[0] + ")");
    }
    if (parts.size() == 3) {
        variation.step = parts[2];
        const long long step = *units[2];
        if (step <= 0) {
            return bad("--vary " + std::string(question->name) +
                       ": STEP must be greater than zero, not " + parts[2]);
        }
        // TO - FROM in unsigned arithmetic, where it fits whatever the signs.
        const unsigned long long steps =
            (static_cast<unsigned long long>(to) - static_cast<unsigned long long>(from)) /
            static_cast<unsigned long long>(step);
        if (steps + 1 > static_cast<unsigned long long>(kMostVariants)) {
            return bad("--vary " + std::string(question->name) + ": more than " +
                       std::to_string(kMostVariants) + " values");
        }
        for (unsigned long long i = 0; i <= steps; ++i) {
            const unsigned long long value =
                static_cast<unsigned long long>(from) + i * static_cast<unsigned long long>(step);
            variation.values.push_back(decimal_text(static_cast<long long>(value), decimals));
        }
    }
    return std::nullopt;
}

std::optional<SweepProblem> read_base(const std::filesystem::path& path, const std::string& shown,
                                      BaseDesign& base) {
    const std::optional<std::string> text = read_text_file(path);
    std::error_code error;
    if (!text || std::filesystem::is_directory(path, error)) {
        return bad("cannot read " + shown);
    }
    base.text = *text;
    ReadingSettings settings;
    settings.confirm = false;
    base.reading = read_answers_text(base.text, settings);
    base.design = base.reading.design;
    return std::nullopt;
}

std::optional<std::size_t> BaseDesign::answer_line(int question) const {
    const std::map<int, const AcceptedAnswer*> answers = reading.answers();
    const auto found = answers.find(question);
    if (found == answers.end()) {
        return std::nullopt;
    }
    return found->second->line;
}

std::optional<SweepProblem> check_question(const BaseDesign& base, const std::string& shown,
                                           const QuestionName& question) {
    const std::optional<std::size_t> line = base.answer_line(question.number);
    if (!line) {
        if (is_bare(base.design) && question.number >= 18 && question.number <= 23) {
            return bad(shown + " describes a bare coil: question " +
                       std::to_string(question.number) + " (" + question.name + ") is not asked");
        }
        return bad(shown + " ends before question " + std::to_string(question.number) + " (" +
                   question.name + ") is answered");
    }
    if (line_length(base.text, *line) >= AnswerBuffer::kCapacity - 1) {
        return bad(shown + ": the answer to question " + std::to_string(question.number) +
                   " stands on a line longer than the dialogue reads at once");
    }
    return std::nullopt;
}

Variant named_variant(const std::vector<Variation>& variations,
                      const std::vector<std::string>& values) {
    Variant variant;
    variant.values = values;
    for (std::size_t i = 0; i < variations.size() && i < values.size(); ++i) {
        // Names come from the question table and values are plain decimals, so a
        // folder name holds no separator and no "..".
        const std::string part = std::string(variations[i].question.name) + "=" + values[i];
        variant.folder /= part;
        variant.label += (i > 0 ? " " : "") + part;
    }
    return variant;
}

Variant make_variant(const BaseDesign& base, const std::vector<Variation>& variations,
                     const std::vector<std::string>& values) {
    Variant variant = named_variant(variations, values);
    variant.text = base.text;
    for (std::size_t i = 0; i < variations.size(); ++i) {
        variant.text =
            replace_line(variant.text, *base.answer_line(variations[i].question.number), values[i]);
    }
    return variant;
}

Placement place_variant(const std::filesystem::path& root, Variant& variant,
                        const std::string& program, std::ostream& errors) {
    const std::filesystem::path folder = root / variant.folder;
    const std::string shown = folder.lexically_normal().generic_string();
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) {
        // The system's own reason: a read-only folder is not a missing one.
        const std::string reason = "cannot create the folder " + shown + ": " + error.message();
        variant.result = VariantResult{};
        variant.result.end = VariantEnd::Failed;
        variant.result.reasons = {reason};
        return Placement::Failed;
    }
    const std::optional<std::string> present = read_text_file(folder / kAnswersFileName);
    if (present && *present == variant.text) {
        // A finished run is reused only when its run log lists this design: an
        // output.txt copied from another variant's folder is not this one's run.
        const std::optional<std::string> log = read_text_file(folder / kRunLogName);
        if (const std::optional<VariantResult> finished =
                log ? finished_run_in_log(*log) : std::nullopt) {
            const std::optional<CoilDesign> design = confirm_answers(variant.text).design;
            if (design && !listing_difference(*log, *design)) {
                variant.result = *finished;
                variant.design = design;
                variant.result.warnings = variant_warnings(*design);
                return Placement::Finished;
            }
        }
    }
    // The file writer's lines name each file with its path; the one about input.txt
    // is also the failed row's reason.
    std::ostringstream report;
    bool created = false;
    {
        ReportFiles files(folder, report, program, shown);
        files.remove_earlier(kRunLogName);
        files.remove_earlier(kJobConsoleName);
        created = files.create(kAnswersFileName, variant.text);
    }
    errors << report.str() << std::flush;
    if (!created) {
        const std::string file = shown + "/" + kAnswersFileName;
        std::string reason = "cannot write " + file;
        std::istringstream lines(report.str());
        for (std::string line; std::getline(lines, line);) {
            const std::size_t at = line.find(": cannot write " + file);
            if (at != std::string::npos) {
                reason = line.substr(at + 2);
                break;
            }
        }
        variant.result = VariantResult{};
        variant.result.end = VariantEnd::Failed;
        variant.result.reasons = {reason};
        return Placement::Failed;
    }
    return Placement::Calculate;
}

std::vector<Variant> named_grid(const std::vector<Variation>& variations) {
    std::vector<Variant> variants;
    if (variations.size() == 1) {
        for (const std::string& value : variations[0].values) {
            variants.push_back(named_variant(variations, {value}));
        }
    } else if (variations.size() == 2) {
        for (const std::string& first : variations[0].values) {
            for (const std::string& second : variations[1].values) {
                variants.push_back(named_variant(variations, {first, second}));
            }
        }
    }
    return variants;
}

std::vector<Variant> grid_of(const BaseDesign& base, const std::vector<Variation>& variations) {
    std::vector<Variant> variants = named_grid(variations);
    for (Variant& variant : variants) {
        variant = make_variant(base, variations, variant.values);
    }
    return variants;
}

std::vector<Variant> folders_in(const std::filesystem::path& root, std::vector<std::string>& names,
                                std::vector<std::string>* others) {
    std::vector<Variant> variants;
    std::error_code error;
    const auto split =
        [](const std::string& part) -> std::optional<std::pair<std::string, std::string>> {
        const std::size_t equals = part.find('=');
        if (equals == std::string::npos || !find_question(part.substr(0, equals)) ||
            !parse_decimal(part.substr(equals + 1))) {
            return std::nullopt;
        }
        return std::make_pair(part.substr(0, equals), part.substr(equals + 1));
    };
    for (std::filesystem::recursive_directory_iterator it(root, error), end; !error && it != end;
         it.increment(error)) {
        if (it.depth() > 2 || it->path().filename() != kAnswersFileName) {
            continue;
        }
        const std::filesystem::path relative = it->path().parent_path().lexically_relative(root);
        Variant variant;
        std::vector<std::string> these;
        bool fits = !relative.empty();
        for (const std::filesystem::path& part : relative) {
            const auto named = split(part.string());
            if (!named) {
                fits = false;
                break;
            }
            these.push_back(named->first);
            variant.values.push_back(named->second);
        }
        if (!fits) {
            continue;
        }
        if (!names.empty() && these != names) {
            const std::string other = joined(these, " ");
            if (others != nullptr &&
                std::find(others->begin(), others->end(), other) == others->end()) {
                others->push_back(other);
            }
            continue;
        }
        names = these;
        variant.folder = relative;
        variant.label = joined(these, " ");
        variants.push_back(std::move(variant));
    }
    std::sort(variants.begin(), variants.end(), numerically_before);
    return variants;
}

// A column's title: the question's name, and the design's unit for a length.
std::string column_title(const QuestionName& question, std::int32_t unit_choice) {
    static const char* const kUnits[] = {"mm", "cm", "in", "ft", "m"};
    std::string title = question.name;
    if (question.length && unit_choice >= 1 && unit_choice <= 5) {
        title += std::string(" (") + kUnits[unit_choice - 1] + ")";
    }
    return title;
}

std::vector<std::string> column_titles(const std::vector<Variation>& variations,
                                       const BaseDesign& base) {
    std::vector<std::string> names;
    names.reserve(variations.size());
    for (const Variation& variation : variations) {
        names.push_back(column_title(variation.question, base.design.MultD));
    }
    return names;
}

std::string variations_text(const std::vector<Variation>& variations) {
    std::string text;
    for (const Variation& variation : variations) {
        text += (text.empty() ? "--vary " : " --vary ") + std::string(variation.question.name) +
                "=" + variation.from + ":" + variation.to +
                (variation.step ? ":" + *variation.step : "");
    }
    return text;
}

} // namespace orvalix
