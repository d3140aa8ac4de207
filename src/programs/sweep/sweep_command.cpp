#include "programs/sweep/sweep_command.h"

#include "base/quantities.h"
#include "dialogue/answer_lines.h"
#include "dialogue/answer_reader.h"
#include "dialogue/console.h"
#include "dialogue/design_listing.h"
#include "dialogue/questions.h"
#include "platform/run_lock.h"
#include "programs/command_line.h"
#include "programs/sweep/job_list.h"
#include "programs/sweep/sweep_record.h"
#include "programs/sweep/sweep_table.h"
#include "reports/file_writer.h"
#include "study/sweep_variants.h"
#include "study/target_search.h"
#include "study/variant_batch.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <string_view>

namespace orvalix {

namespace {

constexpr const char* kProgram = "orvalix-sweep";
// Beside sweep.csv: the picture that tools/plot-sweep draws of its table.
constexpr const char* kPictureName = "sweep.png";

using Failure = CommandFailure;

Failure usage_error(const std::string& what) {
    return orvalix::usage_error(kProgram, what);
}

Failure bad_value(const std::string& what) {
    return Failure{1, std::string(kProgram) + ": " + what};
}

Failure failure_of(const SweepProblem& problem) {
    return problem.usage ? usage_error(problem.message) : bad_value(problem.message);
}

std::string usage_text() {
    std::string text =
        "Usage: orvalix-sweep --vary NAME=FROM:TO:STEP [--vary NAME=FROM:TO:STEP]\n"
        "                     [--input FILE] [--dumps] [--jobs N]\n"
        "       orvalix-sweep --target-frequency F --vary NAME=FROM:TO[:STEP] [--input FILE]\n"
        "                     [--jobs N]\n"
        "       orvalix-sweep --prepare DIR --vary NAME=FROM:TO:STEP ... [--program PATH]\n"
        "       orvalix-sweep --collect DIR\n"
        "\n"
        "Calculates variants of the design in input.txt, each with the answer to one\n"
        "question replaced, exactly as orvalix calculates it, several at once on the\n"
        "CPUs this process may use.  Variant VALUE of NAME is written to\n"
        "sweep/NAME=VALUE/input.txt and calculated in that folder (its output.txt).\n"
        "A second --vary makes a grid: sweep/NAME1=V1/NAME2=V2/.  The table of the\n"
        "results goes to standard output and to sweep/sweep.csv; a variant that the\n"
        "dialogue refuses, or that cannot be calculated, is a row that says why.\n"
        "Running the same sweep again reuses every variant whose output.txt shows a\n"
        "finished run of its design.\n"
        "\n"
        "  --vary NAME=FROM:TO:STEP  the values FROM, FROM + STEP, ... up to TO of the\n"
        "                   answer to question NAME (a name below, or its number),\n"
        "                   in the design's unit\n"
        "  --input FILE     the design to vary instead of input.txt\n"
        "  --dumps          write each variant's grid dumps too (diag.csv, voutput.csv,\n"
        "                   soutput.csv)\n"
        "  --jobs N         calculate at most N variants at once (default: one per CPU\n"
        "                   this process may use); the CPUs are shared out among them\n"
        "  --target-frequency F\n"
        "                   search the values of the one --vary answer between FROM\n"
        "                   and TO that give F (200kHz, 0.2MHz or 200000Hz): every value\n"
        "                   a grid cell apart for a length (or STEP; 1 apart for the\n"
        "                   array size, a hundredth of the range for another answer) is\n"
        "                   calculated, and every two neighbours whose frequencies lie\n"
        "                   either side of F are reported, each with the value between\n"
        "                   them interpolated, and whether F is monotonic over the range\n"
        "  --prepare DIR    only write the variants' folders into DIR, with DIR/jobs.txt:\n"
        "                   one line per folder that runs orvalix there, for GNU\n"
        "                   parallel or any batch scheduler (for cmd.exe on Windows)\n"
        "  --program PATH   the orvalix that the lines of jobs.txt run (default: orvalix)\n"
        "  --collect DIR    tabulate the results of the folders in DIR (DIR/sweep.csv): a\n"
        "                   row for every value of the sweep that DIR/sweep.txt records,\n"
        "                   \"missing\" without its folder, \"stale\" when its output.txt\n"
        "                   is the run of another design or its input.txt is not\n"
        "                   the design of its value\n"
        "  --help           print this text\n"
        "\n"
        "Questions (NAME, or its number):\n";
    for (const QuestionName& question : question_names()) {
        char line[160];
        std::snprintf(line, sizeof line, "  %2d  %-24s %s\n", question.number, question.name,
                      question.meaning);
        text += line;
    }
    text += "\n";
    text += kQuantityRule;
    text += "\n";
    text += exit_status_text(
        "the table, also with rows of variants the dialogue refused",
        "a value refused, a variant that failed, a file or the table not "
        "written, a target not bracketed, rows missing, stale or unfinished in --collect");
    return text;
}

std::string clock_text(double seconds) {
    const long long whole = std::llround(seconds);
    char text[32];
    if (whole >= 3600) {
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", whole / 3600, whole / 60 % 60,
                      whole % 60);
    } else {
        std::snprintf(text, sizeof text, "%lld:%02lld", whole / 60, whole % 60);
    }
    return text;
}

std::string joined_names(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) {
        text += (text.empty() ? "" : " ") + name;
    }
    return text;
}

// The line cut to leave the console's last column free, so that it never wraps
// (79 characters when the width cannot be told).
std::string fitted_progress_line(const std::string& line, int columns) {
    const std::size_t room = static_cast<std::size_t>(columns > 1 ? columns - 1 : 79);
    if (line.size() <= room) {
        return line;
    }
    return room > 3 ? line.substr(0, room - 3) + "..." : line.substr(0, room);
}

// The progress line on a terminal: rewritten in place, cut to the console's width,
// and cleared with blanks rather than an escape sequence that not every console takes.
class ProgressLine {
  public:
    explicit ProgressLine(const SweepCommandIo& io) : io_(io) {}

    void show(const BatchProgress& progress) {
        std::string running;
        for (std::size_t i = 0; i < progress.running.size() && i < 4; ++i) {
            running += (running.empty() ? "" : ", ") + progress.running[i];
        }
        if (progress.running.size() > 4) {
            running += ", ...";
        }
        std::string line = " ";
        line += std::to_string(progress.finished);
        line += " of ";
        line += std::to_string(progress.total);
        line += " done";
        if (!running.empty()) {
            line += "; running " + running;
        }
        line += "; " + clock_text(progress.elapsed_seconds) + " elapsed";
        if (progress.finished > 0) {
            const double per_variant =
                progress.elapsed_seconds / static_cast<double>(progress.finished);
            line +=
                ", about " +
                clock_text(per_variant * static_cast<double>(progress.total - progress.finished)) +
                " left";
        }
        write(fitted_progress_line(line, io_.columns));
    }

    void clear() {
        if (shown_ > 0) {
            io_.errors << "\r" << std::string(shown_, ' ') << "\r" << std::flush;
            shown_ = 0;
        }
    }

  private:
    void write(const std::string& line) {
        std::string text = "\r" + line;
        if (line.size() < shown_) {
            text.append(shown_ - line.size(), ' ');
        }
        io_.errors << text << std::flush;
        shown_ = line.size();
    }

    const SweepCommandIo& io_;
    std::size_t shown_ = 0;
};

// Keeps sweep.csv written after each result, and tells once when it cannot be.
class TableKeeper final : public SearchObserver {
  public:
    TableKeeper(const SweepCommandIo& io, std::filesystem::path root,
                std::vector<std::string> names, const std::vector<Variant>* rows)
        : io_(io), root_(std::move(root)), names_(std::move(names)), rows_(rows),
          progress_line_(io) {}

    void variant_finished(const Variant& /*variant*/) override {
        if (rows_ != nullptr) {
            rows_changed(*rows_);
        }
    }
    void rows_changed(const std::vector<Variant>& rows) override {
        std::ostringstream quiet;
        written_ = write_table(root_, names_, rows, kProgram, reported_ ? quiet : io_.errors);
        reported_ = reported_ || !written_;
    }
    void progress(const BatchProgress& progress) override {
        if (io_.show_progress) {
            progress_line_.show(progress);
        }
    }
    void done() { progress_line_.clear(); }
    // Writes the table once more; false when the table on disk is not this one.
    bool final_write(const std::vector<Variant>& rows) {
        rows_changed(rows);
        return written_;
    }

  private:
    const SweepCommandIo& io_;
    std::filesystem::path root_;
    std::vector<std::string> names_;
    const std::vector<Variant>* rows_;
    ProgressLine progress_line_;
    bool written_ = true;
    bool reported_ = false;
};

struct Options {
    bool help = false;
    bool dumps = false;
    std::vector<std::string> vary;
    std::map<std::string, std::string> values; // input, target-frequency, prepare, collect, program
};

std::optional<Failure> parse_options(const std::vector<std::string>& arguments, Options& options) {
    static const std::set<std::string> kValued = {"input",   "target-frequency", "prepare",
                                                  "collect", "program",          "jobs"};
    LongOptions parsed;
    if (std::optional<Failure> failure = parse_long_options(kProgram, arguments, kValued, parsed,
                                                            OptionKinds{{"dumps"}, {"vary"}})) {
        return failure;
    }
    options.help = parsed.help;
    options.dumps = parsed.flags.count("dumps") > 0;
    options.vary = std::move(parsed.repeated["vary"]);
    options.values = std::move(parsed.values);
    return std::nullopt;
}

// Takes the folder `root` for one sweep: refuses when another sweep holds it, and
// records which sweep this is.  A folder that held another sweep's table is told
// so, and the earlier sweep's picture, which no longer matches, is removed.
std::optional<Failure> claim_sweep_folder(const std::filesystem::path& root,
                                          const std::string& record, std::optional<RunLock>& lock,
                                          const SweepCommandIo& io) {
    const std::string shown = root.lexically_normal().generic_string();
    std::error_code error;
    std::filesystem::create_directories(root, error);
    if (error) {
        return bad_value("cannot create the folder " + shown + ": " + error.message());
    }
    lock.emplace(root);
    if (lock->state() == RunLock::State::Taken) {
        return bad_value("another sweep is running in " + shown +
                         (lock->holder() > 0 ? " (process " + std::to_string(lock->holder()) + ")"
                                             : std::string()));
    }
    const std::optional<std::string> earlier = read_text_file(root / kSweepRecordName);
    const bool table = std::filesystem::exists(root / kTableName, error);
    if (earlier ? *earlier != record : table) {
        io.errors << kProgram << ": " << shown << "/" << kTableName << " held the table of "
                  << (earlier ? "the sweep " + earlier->substr(0, earlier->find('\n'))
                              : std::string("an earlier sweep"))
                  << "; this sweep replaces it";
        if (std::filesystem::remove(root / kPictureName, error)) {
            io.errors << ", and its " << kPictureName << " is removed";
        }
        io.errors << "\n";
    }
    ReportFiles files(root, io.errors, kProgram, shown);
    if (!files.create(kSweepRecordName, record)) {
        return bad_value("cannot write " + shown + "/" + kSweepRecordName);
    }
    return std::nullopt;
}

int prepare(const std::vector<Variation>& variations, const BaseDesign& base,
            const std::filesystem::path& root, const std::string& program,
            const SweepCommandIo& io) {
    std::optional<RunLock> lock;
    if (std::optional<Failure> failure =
            claim_sweep_folder(root, sweep_record(variations, std::nullopt), lock, io)) {
        io.errors << failure->message << "\n";
        return failure->status;
    }
    std::vector<Variant> variants = grid_of(base, variations);
    std::string jobs;
    std::size_t finished = 0;
    std::size_t failed = 0;
    for (Variant& variant : variants) {
        const Placement placement = place_variant(root, variant, kProgram, io.errors);
        if (placement == Placement::Failed) {
            for (const std::string& reason : variant.result.reasons) {
                io.errors << kProgram << ": " << reason << "\n";
            }
            ++failed;
        } else if (placement == Placement::Finished) {
            // A folder that holds a finished run of the same design needs no job.
            ++finished;
        } else {
            jobs += job_line(variant.folder, program, kJobConsoleName, kJobShell);
        }
    }
    const std::string list = (root / kJobListName).lexically_normal().generic_string();
    if (failed > 0) {
        io.errors << kProgram << ": " << failed << " of " << variants.size()
                  << " variant folders were not written";
        // The job list would run what is not there.
        std::error_code error;
        std::filesystem::remove(root / kJobListName, error);
        io.errors << "; no job list " << list << "\n";
        return 1;
    }
    ReportFiles files(root, io.errors, kProgram, root.lexically_normal().generic_string());
    if (!files.create(kJobListName, jobs)) {
        io.errors << kProgram << ": the job list was not written: " << list << "\n";
        return 1;
    }
    io.out << " " << variants.size() << " variant folders";
    if (finished > 0) {
        io.out << ", " << finished << " of them with a finished run,";
    }
    io.out << " and the job list " << list << "\n";
    return 0;
}

// Why the answers in the folder's input.txt `path` are not the variant of `names`
// set to `values`: the first line of the design listing where the folder's design
// differs from that variant of itself, a varied answer changed by hand.  Nothing
// when it is the variant, or its design cannot be read.
std::optional<std::string> not_the_variant(const std::filesystem::path& path,
                                           const std::vector<std::string>& names,
                                           const std::vector<std::string>& values) {
    BaseDesign folder;
    if (read_base(path, kAnswersFileName, folder) || !folder.reading.complete() ||
        names.size() != values.size()) {
        return std::nullopt;
    }
    std::vector<Variation> variations;
    for (const std::string& name : names) {
        const std::optional<QuestionName> question = find_question(name);
        if (!question || !folder.answer_line(question->number)) {
            return std::nullopt;
        }
        Variation variation;
        variation.question = *question;
        variations.push_back(variation);
    }
    const ConfirmedAnswers variant = confirm_answers(make_variant(folder, variations, values).text);
    if (!variant.design) {
        return std::nullopt;
    }
    std::istringstream own(design_listing(folder.design, ListingStyle::RunLog));
    std::istringstream wanted(design_listing(*variant.design, ListingStyle::RunLog));
    std::string own_line;
    std::string wanted_line;
    while (std::getline(wanted, wanted_line)) {
        if (!std::getline(own, own_line)) {
            own_line.clear();
        }
        if (own_line != wanted_line) {
            std::string why = "its line '";
            why += own_line;
            why += "' is '";
            why += wanted_line;
            why += "' in the variant";
            return why;
        }
    }
    return std::nullopt;
}

// The table of the folders in `root`: every value of the sweep that sweep.txt
// records, a row that says so for each value without its folder, a stale row for
// an output.txt of another design.  1 while a row has no result of its design.
int collect(const std::filesystem::path& root, const SweepCommandIo& io) {
    const std::optional<std::string> record_text = read_text_file(root / kSweepRecordName);
    const std::optional<RecordedSweep> record =
        record_text ? std::optional<RecordedSweep>(read_sweep_record(*record_text)) : std::nullopt;
    // The recorded sweep's values when it tells them, else the folders found: those
    // of its names, or of the first names found.
    const bool listed = record && record->variants;
    std::vector<std::string> names = record ? record->names : std::vector<std::string>{};
    std::vector<std::string> others;
    std::vector<Variant> found = folders_in(root, names, &others);
    if (!listed && found.empty() && !names.empty()) {
        names.clear();
        others.clear();
        found = folders_in(root, names, &others);
    }
    if (!listed && found.empty()) {
        io.errors << kProgram << ": no variant folders NAME=VALUE with an input.txt in "
                  << root.generic_string() << "\n";
        return 1;
    }
    std::error_code error;
    const bool search = record && record->line.rfind("--target-frequency", 0) == 0;
    const std::string again = search ? "run the search again"
                              : std::filesystem::exists(root / kJobListName, error)
                                  ? "run --prepare again"
                                  : "run the sweep again";
    std::vector<Variant> rows = listed ? *record->variants : found;
    std::size_t other_values = 0;
    if (listed) {
        std::set<std::string> recorded;
        for (const Variant& row : rows) {
            recorded.insert(row.folder.generic_string());
        }
        for (const Variant& folder : found) {
            other_values += recorded.count(folder.folder.generic_string()) > 0 ? 0 : 1;
        }
    }
    // Which sweep the table is of, and what it leaves out.
    const bool recorded = record && record->names == names;
    io.errors << kProgram << ": the table of "
              << (recorded ? "the sweep " + record->line : "the folders " + joined_names(names))
              << " (" << rows.size() << (listed ? " values)" : " folders)");
    if (other_values > 0) {
        io.errors << "; left out: " << other_values << " folders of other values";
    }
    if (!others.empty()) {
        io.errors << "; left out: the folders of ";
        for (std::size_t i = 0; i < others.size(); ++i) {
            io.errors << (i > 0 ? ", " : "") << others[i];
        }
    }
    io.errors << "\n";
    std::optional<std::filesystem::path> first_folder;
    for (Variant& row : rows) {
        const std::filesystem::path folder = root / row.folder;
        if (!std::filesystem::is_regular_file(folder / kAnswersFileName, error)) {
            row.result = VariantResult{};
            row.result.end = VariantEnd::Missing;
            row.result.reasons = {again};
            continue;
        }
        row.result = collect_variant(folder, again);
        // An input.txt whose varied answer was changed by hand is not this row's
        // variant, whatever its run gives.
        const VariantEnd end = row.result.end;
        if (end != VariantEnd::Stale && end != VariantEnd::Refused && end != VariantEnd::Failed) {
            if (const std::optional<std::string> edited =
                    not_the_variant(folder / kAnswersFileName, names, row.values)) {
                row.result = VariantResult{};
                row.result.end = VariantEnd::Stale;
                row.result.reasons = {std::string(kAnswersFileName) + " is not the design of " +
                                      row.label + ": " + *edited + "; " + again};
            }
        }
        if (!first_folder) {
            first_folder = folder;
        }
    }
    // The unit, as the first variant's dialogue reads it.
    BaseDesign first;
    if (first_folder) {
        read_base(*first_folder / kAnswersFileName, kAnswersFileName, first);
    }
    for (std::string& name : names) {
        name = column_title(*find_question(name), first.design.MultD);
    }
    print_table(io.out, names, rows);
    const bool written = write_table(root, names, rows, kProgram, io.errors);
    // The rows without a result of their design.
    std::map<VariantEnd, std::size_t> open;
    for (const Variant& row : rows) {
        const VariantEnd end = row.result.end;
        if (end == VariantEnd::Missing || end == VariantEnd::Stale ||
            end == VariantEnd::Unfinished) {
            ++open[end];
        }
    }
    if (!open.empty()) {
        std::size_t count = 0;
        std::string which;
        for (const auto& [end, rows_of_end] : open) {
            count += rows_of_end;
            which += (which.empty() ? "" : ", ") + std::to_string(rows_of_end) + " " +
                     variant_end_name(end);
        }
        io.errors << kProgram << ": " << count << " of " << rows.size()
                  << " rows have no result of their design yet (" << which << "); " << again
                  << "\n";
    }
    return written && open.empty() ? 0 : 1;
}

// 1 when a row failed: its result, or a file of it, was not written.
int status_of(const std::vector<Variant>& rows) {
    for (const Variant& row : rows) {
        if (row.result.end == VariantEnd::Failed) {
            return 1;
        }
    }
    return 0;
}

int sweep(const std::vector<Variation>& variations, const BaseDesign& base, bool dumps, int jobs,
          const SweepCommandIo& io) {
    const std::filesystem::path root = io.directory / kSweepFolder;
    std::optional<RunLock> lock;
    if (std::optional<Failure> failure =
            claim_sweep_folder(root, sweep_record(variations, std::nullopt), lock, io)) {
        io.errors << failure->message << "\n";
        return failure->status;
    }
    std::vector<Variant> variants = grid_of(base, variations);
    std::vector<Variant*> pending;
    for (Variant& variant : variants) {
        if (place_variant(root, variant, kProgram, io.errors) == Placement::Calculate) {
            pending.push_back(&variant);
        }
    }
    TableKeeper table(io, root, column_titles(variations, base), &variants);
    run_variants(pending, root, BatchSettings{io.cpus, jobs, dumps}, table);
    table.done();
    const bool written = table.final_write(variants);
    print_table(io.out, column_titles(variations, base), variants);
    return written ? status_of(variants) : 1;
}

// What a search found, after its table: every bracket of the target with its
// interpolated value, whether F is monotonic, the values without a frequency.
void print_search(std::ostream& out, const char* name, const std::string& target_text,
                  const SearchOutcome& outcome) {
    const auto kilohertz = [](const Variant& variant) {
        return hertz_to_kilohertz(variant.result.frequency_hz) + " kHz";
    };
    const auto at = [&](const Variant& variant) {
        return std::string(name) + " = " + variant.values[0] + " (" + kilohertz(variant) + ")";
    };
    const auto interpolated = [&](const Bracket& bracket) {
        return std::string(name) + " = " + number_text(bracket.interpolated, outcome.decimals);
    };
    const std::vector<Bracket>& brackets = outcome.brackets;
    if (!outcome.lowest || !outcome.highest) {
        out << " No value gives a frequency: the target " << target_text << " is not found.\n";
    } else if (brackets.empty()) {
        out << " The target " << target_text << " lies outside the range: F lies between "
            << kilohertz(*outcome.lowest) << " (" << name << " = " << outcome.lowest->values[0]
            << ") and " << kilohertz(*outcome.highest) << " (" << name << " = "
            << outcome.highest->values[0] << ").\n";
    } else if (brackets.size() == 1) {
        const Bracket& bracket = brackets.front();
        if (bracket.exact()) {
            out << " The target " << target_text << " is met at " << at(bracket.low) << ".\n";
        } else {
            out << " The target " << target_text << " lies between " << at(bracket.low) << " and "
                << at(bracket.high) << ".\n";
            out << " Interpolated between them: " << interpolated(bracket) << ".\n";
        }
    } else {
        out << " The target " << target_text << " is crossed " << brackets.size() << " times:\n";
        for (const Bracket& bracket : brackets) {
            if (bracket.exact()) {
                out << "  at " << at(bracket.low) << "\n";
            } else {
                out << "  between " << at(bracket.low) << " and " << at(bracket.high)
                    << ": interpolated " << interpolated(bracket) << "\n";
            }
        }
    }
    if (!outcome.monotonic && brackets.empty()) {
        out << " F is not monotonic over the range.\n";
    } else if (!outcome.monotonic) {
        out << " F is not monotonic over the range: it rises and falls between "
            << kilohertz(*outcome.lowest) << " (" << name << " = " << outcome.lowest->values[0]
            << ") and " << kilohertz(*outcome.highest) << " (" << name << " = "
            << outcome.highest->values[0] << ").\n";
    }
    if (outcome.without_frequency > 0 && outcome.lowest) {
        out << " " << outcome.without_frequency << " of " << outcome.rows.size()
            << " values give no frequency (their rows say why): no bracket is looked for "
               "beside them.\n";
    }
}

int search(const Variation& variation, const SearchLattice& lattice, double target,
           const std::string& target_text_given, const BaseDesign& base, int jobs,
           const SweepCommandIo& io) {
    const std::filesystem::path root = io.directory / kSweepFolder;
    std::optional<RunLock> lock;
    if (std::optional<Failure> failure =
            claim_sweep_folder(root, sweep_record({variation}, target_text_given), lock, io)) {
        io.errors << failure->message << "\n";
        return failure->status;
    }
    const std::vector<std::string> names = column_titles({variation}, base);
    TableKeeper table(io, root, names, nullptr);
    const SearchOutcome outcome =
        search_target(variation, lattice, target, base, root, BatchSettings{io.cpus, jobs, false},
                      table, kProgram, io.errors);
    table.done();
    const bool written = table.final_write(outcome.rows);
    print_table(io.out, names, outcome.rows);
    print_search(io.out, variation.question.name, number_text(target / 1000, 6) + " kHz", outcome);
    // A target that no bracket holds is a search that did not find it.
    return written && !outcome.brackets.empty() ? status_of(outcome.rows) : 1;
}

std::optional<Failure> run(const std::vector<std::string>& arguments, const SweepCommandIo& io,
                           int& status) {
    Options options;
    if (std::optional<Failure> failure = parse_options(arguments, options)) {
        return failure;
    }
    if (options.help) {
        io.out << usage_text();
        status = 0;
        return std::nullopt;
    }
    const auto has = [&options](const char* name) { return options.values.count(name) > 0; };
    if (has("collect")) {
        if (!options.vary.empty() || has("input") || has("prepare") || has("target-frequency") ||
            has("program") || has("jobs") || options.dumps) {
            return usage_error("--collect takes no other option");
        }
        status = collect(io.directory / options.values.at("collect"), io);
        return std::nullopt;
    }
    if (options.vary.empty()) {
        return usage_error("give what to vary: --vary NAME=FROM:TO:STEP");
    }
    if (options.vary.size() > 2) {
        return usage_error("--vary is given more than twice; a sweep varies one or two answers");
    }
    if (has("program") && !has("prepare")) {
        return usage_error("--program goes with --prepare");
    }
    std::vector<Variation> variations(options.vary.size());
    for (std::size_t i = 0; i < options.vary.size(); ++i) {
        if (std::optional<SweepProblem> problem = parse_variation(options.vary[i], variations[i])) {
            return failure_of(*problem);
        }
    }
    if (variations.size() == 2 && variations[0].question.number == variations[1].question.number) {
        return usage_error("both --vary options name question " +
                           std::to_string(variations[0].question.number));
    }
    std::optional<double> target;
    if (has("target-frequency")) {
        std::string why;
        target = parse_frequency_hz(options.values.at("target-frequency"), &why);
        if (!target) {
            return bad_value("--target-frequency: " + why);
        }
        if (variations.size() != 1 || has("prepare") || options.dumps) {
            return usage_error("--target-frequency takes one --vary NAME=FROM:TO and no "
                               "--prepare or --dumps");
        }
    } else {
        for (const Variation& variation : variations) {
            if (!variation.step) {
                return usage_error("--vary " + std::string(variation.question.name) +
                                   " needs a STEP: NAME=FROM:TO:STEP");
            }
        }
        if (variations.size() == 2 && static_cast<long long>(variations[0].values.size()) *
                                              static_cast<long long>(variations[1].values.size()) >
                                          kMostVariants) {
            return bad_value("more than " + std::to_string(kMostVariants) + " variants");
        }
    }
    int jobs = 0;
    if (has("jobs")) {
        const std::string& text = options.values.at("jobs");
        char* end = nullptr;
        const long value = std::strtol(text.c_str(), &end, 10);
        if (text.empty() || *end != '\0' || value < 1 || value > 100000) {
            return bad_value("--jobs: '" + text + "' is not a number of variants from 1 up");
        }
        jobs = static_cast<int>(value);
    }
    const std::string shown = has("input") ? options.values.at("input") : kAnswersFileName;
    BaseDesign base;
    if (std::optional<SweepProblem> problem = read_base(io.directory / shown, shown, base)) {
        return failure_of(*problem);
    }
    for (const Variation& variation : variations) {
        if (std::optional<SweepProblem> problem = check_question(base, shown, variation.question)) {
            return failure_of(*problem);
        }
    }
    if (has("prepare")) {
        const std::string program = has("program") ? options.values.at("program") : "orvalix";
        status =
            prepare(variations, base, io.directory / options.values.at("prepare"), program, io);
    } else if (target) {
        std::string why;
        const std::optional<SearchLattice> lattice = search_lattice(variations[0], base, &why);
        if (!lattice) {
            return bad_value("--target-frequency --vary " +
                             std::string(variations[0].question.name) + ": " + why);
        }
        status = search(variations[0], *lattice, *target, options.values.at("target-frequency"),
                        base, jobs, io);
    } else {
        status = sweep(variations, base, options.dumps, jobs, io);
    }
    return std::nullopt;
}

} // namespace

int run_sweep_command(const std::vector<std::string>& arguments, const SweepCommandIo& io) {
    int status = 0;
    if (const std::optional<Failure> failure = run(arguments, io, status)) {
        io.errors << failure->message << "\n";
        return failure->status;
    }
    io.out.flush();
    if (!io.out) {
        io.errors << kProgram << ": cannot write to the standard output\n";
        return 1;
    }
    return status;
}

} // namespace orvalix
