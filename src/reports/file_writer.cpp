#include "reports/file_writer.h"

#include <cerrno>
#include <cstring>
#include <ostream>
#include <system_error>

namespace {

// Writes all of `text`; false (with errno set) when the stream refuses.
bool write_all(std::FILE* file, std::string_view text) {
    return text.empty() || std::fwrite(text.data(), 1, text.size(), file) == text.size();
}

} // namespace

ReportFiles::ReportFiles(std::filesystem::path directory, std::ostream& errors)
    : directory_(std::move(directory)), errors_(errors) {}

std::filesystem::path ReportFiles::path_of(std::string_view name) const {
    return directory_ / std::filesystem::path(name);
}

void ReportFiles::report(std::string_view name, int error_number) {
    const std::lock_guard<std::mutex> lock(report_mutex_);
    if (reported_.find(name) != reported_.end()) {
        return;
    }
    reported_.emplace(name);
    errors_ << "orvalix: cannot write " << name << ": " << std::strerror(error_number) << std::endl;
}

void ReportFiles::write_in_one(std::string_view name, const char* mode, std::string_view text) {
    errno = 0;
    std::FILE* file = std::fopen(path_of(name).c_str(), mode);
    if (file == nullptr) {
        report(name, errno);
        return;
    }
    // A buffer as large as the text makes it one write.
    std::setvbuf(file, nullptr, _IOFBF, text.size() + 1);
    const bool written = write_all(file, text);
    const int write_error = errno;
    if (std::fclose(file) != 0 || !written) {
        report(name, written ? errno : write_error);
    }
}

void ReportFiles::create(std::string_view name, std::string_view text) {
    write_in_one(name, "wb", text);
}

void ReportFiles::append(std::string_view name, std::string_view text) {
    write_in_one(name, "ab", text);
}

void ReportFiles::replace(std::string_view name,
                          const std::function<void(const ChunkWriter&)>& produce) {
    const std::filesystem::path target = path_of(name);
    std::filesystem::path temporary = target;
    temporary += ".part";
    errno = 0;
    std::FILE* file = std::fopen(temporary.c_str(), "wb");
    if (file == nullptr) {
        report(name, errno);
        return;
    }
    bool written = true;
    int error_number = 0;
    produce([&](std::string_view chunk) {
        if (written && !write_all(file, chunk)) {
            written = false;
            error_number = errno;
        }
    });
    if (std::fclose(file) != 0 && written) {
        written = false;
        error_number = errno;
    }
    std::error_code rename_error;
    if (written) {
        std::filesystem::rename(temporary, target, rename_error);
        if (!rename_error) {
            return;
        }
        error_number = rename_error.value();
    }
    std::error_code ignored;
    std::filesystem::remove(temporary, ignored);
    report(name, error_number);
}
