#pragma once

#include "base/coil_design.h"
#include "dialogue/answer_lines.h"
#include "study/design_reading.h"
#include "study/variant_run.h"

#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace orvalix {

// The files of a sweep: the folder of its variants in the working directory, its
// table, and the job list and job console of a prepared batch.
inline constexpr const char* kSweepFolder = "sweep";
inline constexpr const char* kTableName = "sweep.csv";
inline constexpr const char* kJobListName = "jobs.txt";
inline constexpr const char* kJobConsoleName = "console.txt";
inline constexpr long long kMostVariants = 10000;

// Why a sweep cannot start: a usage error, or a bad value (a file that cannot be
// read, a range that holds no value).
struct SweepProblem {
    bool usage = false;
    std::string message;
};

// A decimal as typed: an optional sign, digits, optionally a point and digits.
struct Decimal {
    long long units = 0; // the value times 10^decimals
    int decimals = 0;
};

// The most decimals and digits a value takes: its units, and the steps between
// values, stay exact in a 64-bit integer and in a double.
inline constexpr int kMostDecimals = 9;
inline constexpr int kMostDecimalDigits = 15;
inline constexpr long long kMostDecimalUnits = 999999999999999LL; // 15 digits

// Nothing when `text` is not such a decimal, or has more decimals or digits than a
// value takes; `why` then gets "'TEXT' " and the reason.
std::optional<Decimal> parse_decimal(const std::string& text, std::string* why = nullptr);

// A value in plain decimals with at most `decimals` of them, trailing zeros cut.
std::string number_text(double value, int decimals);

// One answer varied: "NAME=FROM:TO[:STEP]".
struct Variation {
    QuestionName question;
    std::string from;
    std::string to;
    std::optional<std::string> step;
    std::vector<std::string> values; // when STEP is given: FROM, FROM + STEP, ... TO
};

std::optional<SweepProblem> parse_variation(const std::string& text, Variation& variation);

// The design that the variants vary: its answers file, where its answers stand,
// and the design as the dialogue left it (lengths in the user's unit).
struct BaseDesign {
    std::string text;
    DesignReading reading;
    CoilDesign design; // the reading's design

    // The line of the accepted answer to `question`, if it was answered.
    std::optional<std::size_t> answer_line(int question) const;
};

// Reads the answers file `path`, shown as `shown` in messages.
std::optional<SweepProblem> read_base(const std::filesystem::path& path, const std::string& shown,
                                      BaseDesign& base);

// Why `question` cannot be varied in `base`: not asked, or on a line too long.
std::optional<SweepProblem> check_question(const BaseDesign& base, const std::string& shown,
                                           const QuestionName& question);

struct Variant {
    std::vector<std::string> values;  // one per variation
    std::filesystem::path folder;     // relative to the sweep's folder
    std::string label;                // "terminal-height=30"
    std::string text;                 // its input.txt
    std::optional<CoilDesign> design; // confirmed from `text`, once, before its run
    VariantResult result;
};

// The variant of `base` with the answers of `variations` replaced by `values`.
Variant make_variant(const BaseDesign& base, const std::vector<Variation>& variations,
                     const std::vector<std::string>& values);

// The variant's values, folder and label alone, without a design.
Variant named_variant(const std::vector<Variation>& variations,
                      const std::vector<std::string>& values);

// Every variant of one variation, or of the grid of two: named only, or of `base`.
std::vector<Variant> named_grid(const std::vector<Variation>& variations);
std::vector<Variant> grid_of(const BaseDesign& base, const std::vector<Variation>& variations);

enum class Placement {
    Calculate, // input.txt written: the variant is to be calculated
    Finished,  // its folder holds the same input.txt with a finished run of its design
    Failed,    // its folder or input.txt cannot be written (the result says which)
};

// Writes the variant's folder and input.txt under `root`, unless they are there
// already with a finished run whose output.txt lists the variant's design (then its
// result is that run's).  When Failed, the result's reason names what was not
// written, with its path and the system's reason; `errors` gets the file writer's
// lines, each begun by `program`.
Placement place_variant(const std::filesystem::path& root, Variant& variant,
                        const std::string& program, std::ostream& errors);

// The folders NAME=VALUE (or NAME1=V1/NAME2=V2) of `root` with an input.txt, in
// the order of their values: those of the first set of names found, or of
// `names` when given.  `others` gets the folders of other names, by their names.
std::vector<Variant> folders_in(const std::filesystem::path& root, std::vector<std::string>& names,
                                std::vector<std::string>* others = nullptr);

// A column's title: the question's name, and the design's unit for a length.
std::string column_title(const QuestionName& question, std::int32_t unit_choice);
std::vector<std::string> column_titles(const std::vector<Variation>& variations,
                                       const BaseDesign& base);

// "--vary terminal-height=30:46:2 --vary array-size=100:200:50": the variations as
// given.
std::string variations_text(const std::vector<Variation>& variations);

} // namespace orvalix
