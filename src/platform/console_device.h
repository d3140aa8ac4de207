#pragma once

#include <iosfwd>
#include <memory>

namespace orvalix {

// The console device that the dialogue falls back to and the final prompt reads:
// the terminal of the process whatever its standard input is.  A process without
// one (started detached from any terminal or console window) cannot open it.
#if defined(_WIN32)
inline constexpr const char* kConsoleDevice = "CONIN$";
#else
inline constexpr const char* kConsoleDevice = "/dev/tty";
#endif

// Opens the console device for reading; at its end at once if it cannot be opened.
std::unique_ptr<std::istream> open_console();

// Makes standard output and error write their bytes unchanged.  On Windows they
// would otherwise turn every "\n" into "\r\n"; the console shows a bare "\n" as a
// line end as well.  Call it before anything is written.
void use_binary_standard_streams();

// Whether standard error is a terminal (a console window on Windows), where a
// program may show its progress on one line that it keeps rewriting.
bool standard_error_is_terminal();

// The width in columns of the terminal (console window) of standard error; 0 when
// it cannot be told.
int standard_error_columns();

} // namespace orvalix
