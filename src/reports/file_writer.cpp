#include "reports/file_writer.h"

#include "platform/termination_cleanup.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <system_error>

namespace orvalix {

namespace {

// Writes all of `text`; false (with errno set) when the stream refuses.
bool write_all(std::FILE* file, std::string_view text) {
    return text.empty() || std::fwrite(text.data(), 1, text.size(), file) == text.size();
}

// Writes all of `text` and closes the file: 0, or the error that stopped it.
int write_and_close(std::FILE* file, std::string_view text) {
    errno = 0;
    const bool written = write_all(file, text);
    int error_number = written ? 0 : errno;
    const bool closed = std::fclose(file) == 0;
    if (written && !closed) {
        error_number = errno;
    }
    if ((!written || !closed) && error_number == 0) {
        error_number = EIO; // failed without saying why
    }
    return error_number;
}

} // namespace

ReportFiles::ReportFiles(std::filesystem::path directory, std::ostream& errors, std::string program,
                         std::string shown_directory)
    : directory_(std::move(directory)), errors_(errors), program_(std::move(program)),
      shown_directory_(std::move(shown_directory)) {}

ReportFiles::~ReportFiles() {
    for (auto& [retired, removal] : removals_) {
        removal.wait();
    }
}

std::filesystem::path ReportFiles::path_of(std::string_view name) const {
    return directory_ / std::filesystem::path(name);
}

void ReportFiles::report(std::string_view name, int error_number, std::string_view action) {
    report_reason(name, std::strerror(error_number), action);
}

void ReportFiles::report_reason(std::string_view name, std::string_view reason,
                                std::string_view action) {
    const std::lock_guard<std::mutex> lock(report_mutex_);
    if (reported_.find(name) != reported_.end()) {
        return;
    }
    reported_.emplace(name);
    // Windows' system messages may end in a line end of their own.
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r')) {
        reason.remove_suffix(1);
    }
    errors_ << program_ << ": cannot " << action << " " << shown_directory_
            << (shown_directory_.empty() ? "" : "/") << name << ": " << reason << std::endl;
}

void ReportFiles::remove_earlier(std::string_view name) {
    for (const char* suffix : {"", ".part", ".old"}) {
        std::filesystem::path file = path_of(name);
        file += suffix;
        std::error_code error;
        const std::filesystem::file_status status = std::filesystem::symlink_status(file, error);
        if (error || !std::filesystem::exists(status) || std::filesystem::is_directory(status)) {
            continue;
        }
        std::filesystem::remove(file, error);
        if (error && *suffix == '\0') {
            {
                const std::lock_guard<std::mutex> lock(records_mutex_);
                record(name) = FileRecord{Outcome::Failed, {}};
            }
            report(name, error.value(), "remove the earlier");
        }
    }
}

ReportFiles::FileRecord& ReportFiles::record(std::string_view name) {
    auto found = records_.find(name);
    if (found == records_.end()) {
        found = records_.emplace(std::string(name), FileRecord{}).first;
    }
    return found->second;
}

bool ReportFiles::create(std::string_view name, std::string_view text) {
    const std::filesystem::path path = path_of(name);
    int error_number = 0;
    {
        const TerminationHold hold; // never half a file, also when the run is ended
        errno = 0;
        std::FILE* file = open_file(path, "wb");
        if (file == nullptr) {
            error_number = errno != 0 ? errno : EIO;
        } else {
            // A buffer as large as the text makes it one write.
            std::setvbuf(file, nullptr, _IOFBF, text.size() + 1);
            error_number = write_and_close(file, text);
            if (error_number != 0) {
                std::error_code ignored;
                std::filesystem::remove(path, ignored);
            }
        }
    }
    {
        const std::lock_guard<std::mutex> lock(records_mutex_);
        record(name) = FileRecord{error_number == 0 ? Outcome::Complete : Outcome::Failed, {}};
    }
    if (error_number != 0) {
        report(name, error_number);
    }
    return error_number == 0;
}

bool ReportFiles::append(std::string_view name, std::string_view text) {
    const std::filesystem::path path = path_of(name);
    {
        const std::lock_guard<std::mutex> lock(records_mutex_);
        if (record(name).cut) {
            return false;
        }
    }
    int error_number = 0;
    bool cut = false;
    {
        const TerminationHold hold; // the text is there whole or not at all
        errno = 0;
        std::FILE* file = open_file(path, "ab");
        if (file == nullptr) {
            error_number = errno != 0 ? errno : EIO;
        } else {
            std::setvbuf(file, nullptr, _IOFBF, text.size() + 1); // one write
            const long end = std::fseek(file, 0, SEEK_END) == 0 ? std::ftell(file) : -1L;
            error_number = write_and_close(file, text);
            if (error_number != 0) {
                // Whatever part of the text reached the file is cut off again.
                std::error_code resize_error;
                if (end >= 0) {
                    std::filesystem::resize_file(path, static_cast<std::uintmax_t>(end),
                                                 resize_error);
                }
                cut = end < 0 || resize_error;
            }
        }
    }
    if (error_number == 0) {
        return true;
    }
    {
        const std::lock_guard<std::mutex> lock(records_mutex_);
        FileRecord& file = record(name);
        if (file.outcome == Outcome::Complete) {
            file.outcome = Outcome::Incomplete;
        }
        file.cut = file.cut || cut;
    }
    report(name, error_number);
    return false;
}

void ReportFiles::note_missing(std::string_view name, std::string what) {
    const std::lock_guard<std::mutex> lock(records_mutex_);
    FileRecord& file = record(name);
    if (file.outcome == Outcome::Complete) {
        file.outcome = Outcome::Incomplete;
    }
    file.missing = std::move(what);
}

std::string ReportFiles::shortfall() const {
    const std::lock_guard<std::mutex> lock(records_mutex_);
    std::string text;
    for (const auto& [name, file] : records_) {
        if (file.outcome == Outcome::Complete) {
            continue;
        }
        std::string what;
        if (file.outcome == Outcome::Failed) {
            std::error_code ignored;
            what = std::filesystem::is_regular_file(path_of(name), ignored) ? "stale" : "missing";
        } else {
            what = file.missing.empty() ? "incomplete" : file.missing;
        }
        text.append(text.empty() ? "" : ", ").append(name).append(" (").append(what).append(")");
    }
    return text;
}

void ReportFiles::replace(std::string_view name,
                          const std::function<void(const ChunkWriter&)>& produce) {
    const std::filesystem::path target = path_of(name);
    std::filesystem::path temporary = target;
    temporary += ".part";
    std::FILE* file = nullptr;
    int error_number = 0;
    {
        const TerminationHold hold;
        hold.remove_on_termination(temporary);
        errno = 0;
        file = open_file(temporary, "wb");
        if (file == nullptr) {
            error_number = errno != 0 ? errno : EIO;
            hold.forget(temporary);
        }
    }
    bool written = file != nullptr;
    bool in_use = false;
    if (written) {
        try {
            produce([&](std::string_view chunk) {
                if (written && !write_all(file, chunk)) {
                    written = false;
                    error_number = errno;
                }
            });
        } catch (...) {
            // Out of memory while formatting: no half-written file is left behind.
            std::fclose(file);
            const TerminationHold hold;
            std::error_code ignored;
            std::filesystem::remove(temporary, ignored);
            hold.forget(temporary);
            throw;
        }
        if (std::fclose(file) != 0 && written) {
            written = false;
            error_number = errno;
        }
        std::error_code rename_error;
        ReplaceOutcome outcome = ReplaceOutcome::Failed;
        if (written) {
            outcome = move_into_place(temporary, target, rename_error);
            if (outcome == ReplaceOutcome::Replaced) {
                const std::lock_guard<std::mutex> lock(records_mutex_);
                record(name) = FileRecord{};
                return;
            }
            error_number = rename_error.value();
        }
        if (outcome == ReplaceOutcome::InUse) {
            in_use = true;
        }
        const TerminationHold hold;
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        hold.forget(temporary);
    }
    {
        const std::lock_guard<std::mutex> lock(records_mutex_);
        record(name) = FileRecord{Outcome::Failed, {}};
    }
    if (in_use) {
        report_reason(name, kFileInUse);
    } else {
        report(name, error_number);
    }
}

ReplaceOutcome ReportFiles::move_into_place(const std::filesystem::path& temporary,
                                            const std::filesystem::path& target,
                                            std::error_code& error) {
    if (!kRetireReplacedFilesByLink) {
        const TerminationHold hold;
        const ReplaceOutcome outcome = replace_file(temporary, target, error);
        if (outcome == ReplaceOutcome::Replaced) {
            hold.forget(temporary);
        }
        return outcome;
    }
    // Freeing the blocks of a replaced dump of tens of megabytes takes milliseconds.
    // So the old file first gets a second name, the new one is renamed over the
    // target (the name always holds a complete file), and the old one is removed
    // in the background.
    std::filesystem::path retired = target;
    retired += ".old";
    BackgroundWork pending;
    {
        const std::lock_guard<std::mutex> lock(removals_mutex_);
        const auto found = removals_.find(retired);
        if (found != removals_.end()) {
            pending = std::move(found->second);
            removals_.erase(found);
        }
    }
    pending.wait();
    std::error_code ignored;
    std::filesystem::remove(retired, ignored); // left by an interrupted run
    bool kept = false;
    ReplaceOutcome outcome = ReplaceOutcome::Failed;
    {
        const TerminationHold hold;
        std::error_code link_error;
        kept = std::filesystem::is_regular_file(target, ignored) &&
               (std::filesystem::create_hard_link(target, retired, link_error), !link_error);
        if (kept) {
            hold.remove_on_termination(retired);
        }
        outcome = replace_file(temporary, target, error);
        if (outcome == ReplaceOutcome::Replaced) {
            hold.forget(temporary);
        }
    }
    if (!kept) {
        return outcome;
    }
    BackgroundWork removal = run_in_background([retired] {
        std::error_code unused;
        std::filesystem::remove(retired, unused);
        const TerminationHold hold;
        hold.forget(retired);
    });
    const std::lock_guard<std::mutex> lock(removals_mutex_);
    removals_.emplace(retired, std::move(removal));
    return outcome;
}

} // namespace orvalix
