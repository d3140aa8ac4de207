#pragma once

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

namespace orvalix {

// Opens `path` with the stdio `mode` ("rb", "wb", "ab"); nullptr, with errno set,
// when it cannot.  Any path the file system holds can be opened: on Windows the
// name is passed on in UTF-16.
std::FILE* open_file(const std::filesystem::path& path, const char* mode);

// The whole file, byte for byte, or nothing when it cannot be read.
std::optional<std::string> read_text_file(const std::filesystem::path& path);

enum class ReplaceOutcome {
    Replaced,
    InUse,  // another program holds the target open (Windows), even after retrying
    Failed, // any other reason, in the error code
};

// Renames `source` over `target`, which need not exist; the target's name holds
// the old file until it holds the new one.  Windows cannot replace a file that
// another program has open without sharing it for deletion (a spreadsheet showing
// it, a virus scanner reading it): that is tried again for a short while.
ReplaceOutcome replace_file(const std::filesystem::path& source,
                            const std::filesystem::path& target, std::error_code& error);

// Whether a replaced file can first get a second name that is removed afterwards
// (a hard link), so that freeing its blocks does not hold up the replacement.
// Not on Windows: a second name of a file that another program has open could not
// be removed until that program lets go of it.
#if defined(_WIN32)
inline constexpr bool kRetireReplacedFilesByLink = false;
#else
inline constexpr bool kRetireReplacedFilesByLink = true;
#endif

} // namespace orvalix
