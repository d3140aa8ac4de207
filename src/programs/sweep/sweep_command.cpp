#include "programs/sweep/sweep_command.h"

#include "base/quantities.h"
#include "dialogue/answer_lines.h"
#include "dialogue/answer_reader.h"
#include "dialogue/console.h"
#include "platform/run_lock.h"
#include "programs/command_line.h"
#include "programs/sweep/job_list.h"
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
// Beside sweep.csv: the command line of the sweep that the folder holds, and the
// picture that tools/plot-sweep draws of its table.
constexpr const char* kSweepRecordName = "sweep.txt";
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
        "                     [--input FILE] [--dumps]\n"
        "       orvalix-sweep --target-frequency F --vary NAME=FROM:TO[:STEP] [--input FILE]\n"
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
        "finished run.\n"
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
        "                   search the value of the one --vary answer between FROM and\n"
        "                   TO that gives F (200kHz, 0.2MHz or 200000Hz): the two\n"
        "                   neighbouring values, a grid cell apart (or STEP), whose\n"
        "                   frequencies lie either side of F, and the value between\n"
        "                   them interpolated\n"
        "  --prepare DIR    only write the variants' folders into DIR, with DIR/jobs.txt:\n"
        "                   one line per folder that runs orvalix there, for GNU\n"
        "                   parallel or any batch scheduler (for cmd.exe on Windows)\n"
        "  --program PATH   the orvalix that the lines of jobs.txt run (default: orvalix)\n"
        "  --collect DIR    tabulate the results of the folders in DIR (DIR/sweep.csv)\n"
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
        "written, a target not bracketed, rows missing or unfinished in --collect");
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
    ReportFiles files(root, io.errors);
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
            claim_sweep_folder(root, variations_text(variations) + "\n", lock, io)) {
        io.errors << failure->message << "\n";
        return failure->status;
    }
    std::vector<Variant> variants = grid_of(base, variations);
    std::string jobs;
    std::size_t finished = 0;
    std::size_t failed = 0;
    for (Variant& variant : variants) {
        const Placement placement = place_variant(root, variant, io.errors);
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
    ReportFiles files(root, io.errors);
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

// The names varied by the sweep that a record holds: "--vary NAME=FROM:TO:STEP ...".
std::vector<std::string> names_in_record(const std::string& record) {
    std::vector<std::string> names;
    std::istringstream words(record.substr(0, record.find('\n')));
    bool vary = false;
    for (std::string word; words >> word;) {
        if (vary && word.find('=') != std::string::npos && word.rfind("--", 0) != 0) {
            names.push_back(word.substr(0, word.find('=')));
        }
        vary = word == "--vary";
    }
    return names;
}

int collect(const std::filesystem::path& root, const SweepCommandIo& io) {
    // The sweep that the folder records, when it does: its folders, not the first found.
    const std::optional<std::string> record = read_text_file(root / kSweepRecordName);
    std::vector<std::string> names = record ? names_in_record(*record) : std::vector<std::string>{};
    std::vector<std::string> others;
    std::vector<Variant> variants = folders_in(root, names, &others);
    if (variants.empty() && !names.empty()) {
        names.clear();
        others.clear();
        variants = folders_in(root, names, &others);
    }
    if (variants.empty()) {
        io.errors << kProgram << ": no variant folders NAME=VALUE with an input.txt in "
                  << root.generic_string() << "\n";
        return 1;
    }
    // Which sweep the table is of, and what it leaves out.
    const bool recorded = record && names_in_record(*record) == names;
    io.errors << kProgram << ": the table of "
              << (recorded ? "the sweep " + record->substr(0, record->find('\n'))
                           : "the folders " + joined_names(names))
              << " (" << variants.size() << " folders)";
    if (!others.empty()) {
        io.errors << "; left out: the folders of ";
        for (std::size_t i = 0; i < others.size(); ++i) {
            io.errors << (i > 0 ? ", " : "") << others[i];
        }
    }
    io.errors << "\n";
    for (Variant& variant : variants) {
        variant.result = collect_variant(root / variant.folder);
    }
    // The unit, as the first variant's dialogue reads it.
    BaseDesign first;
    read_base(root / variants.front().folder / kAnswersFileName, kAnswersFileName, first);
    for (std::string& name : names) {
        name = column_title(*find_question(name), first.design.MultD);
    }
    print_table(io.out, names, variants);
    return write_table(root, names, variants, kProgram, io.errors) ? 0 : 1;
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
            claim_sweep_folder(root, variations_text(variations) + "\n", lock, io)) {
        io.errors << failure->message << "\n";
        return failure->status;
    }
    std::vector<Variant> variants = grid_of(base, variations);
    std::vector<Variant*> pending;
    for (Variant& variant : variants) {
        if (place_variant(root, variant, io.errors) == Placement::Calculate) {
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

int search(const Variation& variation, double target, const std::string& target_text_given,
           const BaseDesign& base, int jobs, const SweepCommandIo& io) {
    const std::filesystem::path root = io.directory / kSweepFolder;
    std::optional<RunLock> lock;
    if (std::optional<Failure> failure = claim_sweep_folder(
            root,
            "--target-frequency " + target_text_given + " " + variations_text({variation}) + "\n",
            lock, io)) {
        io.errors << failure->message << "\n";
        return failure->status;
    }
    const std::vector<std::string> names = column_titles({variation}, base);
    TableKeeper table(io, root, names, nullptr);
    const SearchOutcome outcome = search_target(
        variation, target, base, root, BatchSettings{io.cpus, jobs, false}, table, io.errors);
    table.done();
    const bool written = table.final_write(outcome.rows);
    print_table(io.out, names, outcome.rows);
    const char* name = variation.question.name;
    const auto kilohertz = [](const Variant& variant) {
        return hertz_to_kilohertz(variant.result.frequency_hz) + " kHz";
    };
    const std::string target_text = number_text(target / 1000, 6) + " kHz";
    switch (outcome.end) {
    case SearchEnd::NoFrequency:
        io.out << " " << name << " = " << outcome.low.values[0] << " gives no frequency ("
               << end_text(outcome.low.result) << "): no search.\n";
        return 1;
    case SearchEnd::OutsideRange:
        io.out << " The target " << target_text << " lies outside the range: " << name << " = "
               << outcome.low.values[0] << " gives " << kilohertz(outcome.low) << ", " << name
               << " = " << outcome.high.values[0] << " gives " << kilohertz(outcome.high) << ".\n";
        // The value asked for was not found.
        return 1;
    case SearchEnd::Bracketed:
        io.out << " The target " << target_text << " lies between " << name << " = "
               << outcome.low.values[0] << " (" << kilohertz(outcome.low) << ") and " << name
               << " = " << outcome.high.values[0] << " (" << kilohertz(outcome.high) << ").\n";
        io.out << " Interpolated between them: " << name << " = "
               << number_text(outcome.interpolated, outcome.decimals) << ".\n";
        break;
    }
    return written ? status_of(outcome.rows) : 1;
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
            has("program") || options.dumps) {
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
        status =
            search(variations[0], *target, options.values.at("target-frequency"), base, jobs, io);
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
