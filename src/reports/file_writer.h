#pragma once

#include "platform/file_access.h"
#include "platform/worker_group.h"

#include <cstdio>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <string_view>

namespace orvalix {

// The reason given when a file cannot be replaced because another program has it
// open (Windows).
inline constexpr const char* kFileInUse = "it may be open in another program";

// Writes the run's files in one directory.  A file that cannot be written is
// reported once on the error stream, naming it, and the run goes on: the console
// output never depends on the files.  What each file holds in the end is kept
// track of, so that the run can tell which files are missing or stale.
//
// Every step that creates, renames or cuts a file holds a TerminationHold, and
// temporary files are registered for removal, so that a run ended by a signal
// leaves no temporary file and no half-written text behind.
class ReportFiles {
  public:
    // `program` begins every line on `errors`; a file is named there as
    // `shown_directory`/NAME, or by its name alone when that is empty.
    ReportFiles(std::filesystem::path directory, std::ostream& errors,
                std::string program = "orvalix", std::string shown_directory = {});
    // Waits for the removal of files that replacing has retired.
    ~ReportFiles();
    ReportFiles(const ReportFiles&) = delete;
    ReportFiles& operator=(const ReportFiles&) = delete;

    // Creates or empties the file and writes `text` in one write.  A file that
    // cannot be written whole is removed.  False when the text is not in the file.
    bool create(std::string_view name, std::string_view text);

    // Opens the file for appending, writes `text` in one write and closes it.  Text
    // that cannot be appended whole is cut off again, leaving the file as it was.
    // False when the text is not in the file.
    bool append(std::string_view name, std::string_view text);

    // Removes the file, and its temporary and replaced versions, left by an earlier
    // run, so that every file present belongs to this run.  Directories are left
    // alone (writing the file reports them).  A file that cannot be removed is
    // reported once and counts as stale until this run writes it.
    void remove_earlier(std::string_view name);

    // Notes what the file lacks because of appends that failed, for `shortfall`.
    void note_missing(std::string_view name, std::string what);

    // Writes a whole file through `produce`, which hands its text to the given
    // function chunk by chunk.  The text goes to a temporary file in the same
    // directory that is renamed into place when complete, so the file under its
    // name is always a complete one.
    using ChunkWriter = std::function<void(std::string_view chunk)>;
    void replace(std::string_view name, const std::function<void(const ChunkWriter&)>& produce);

    std::filesystem::path path_of(std::string_view name) const;

    // The files written through this object that do not hold all that was last
    // written to them, by name, each with what is wrong: "output.txt (passes
    // 3000-5000 missing), voutput.csv (stale)".  A
    // failed file is "missing" when no file has its name, "stale" when an earlier
    // version of it is there.  Empty when every file is complete.
    std::string shortfall() const;

  private:
    enum class Outcome {
        Complete,   // holds what was last written to it
        Failed,     // the last create or replace failed
        Incomplete, // an append failed: text is missing from it
    };
    struct FileRecord {
        Outcome outcome = Outcome::Complete;
        std::string missing; // what an incomplete file lacks, when noted
        bool cut = false;    // holds text that could not be cut off: nothing more is appended
    };

    // "<program>: cannot <action> <shown name>: <reason>", once per file.
    void report(std::string_view name, int error_number, std::string_view action = "write");
    void report_reason(std::string_view name, std::string_view reason,
                       std::string_view action = "write");
    FileRecord& record(std::string_view name); // with records_mutex_ held
    // Renames `temporary` over `target`; where the system allows, the replaced
    // file is removed in the background.
    ReplaceOutcome move_into_place(const std::filesystem::path& temporary,
                                   const std::filesystem::path& target, std::error_code& error);

    std::filesystem::path directory_;
    std::ostream& errors_;
    std::string program_;
    std::string shown_directory_;
    std::mutex report_mutex_; // files may be written from several threads
    std::set<std::string, std::less<>> reported_;
    mutable std::mutex records_mutex_;
    std::map<std::string, FileRecord, std::less<>> records_;
    std::mutex removals_mutex_;
    std::map<std::filesystem::path, BackgroundWork> removals_; // by retired name
};

} // namespace orvalix
