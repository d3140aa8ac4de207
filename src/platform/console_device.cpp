#include "platform/console_device.h"

#include <cstdio>
#include <istream>
#include <sstream>
#include <streambuf>
#include <string>

#if defined(_WIN32)
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#else
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace orvalix {

namespace {

#if defined(_WIN32)
int open_device(const char* name) {
    // Text mode, as a console program reads its keyboard: a line ends in "\n", and
    // CONTROL-Z at the start of a line is the end of input.
    return _open(name, _O_RDONLY | _O_TEXT);
}
int read_some(int fd, char* buffer, unsigned size) {
    return _read(fd, buffer, size);
}
void close_device(int fd) {
    _close(fd);
}
#else
int open_device(const char* name) {
    return open(name, O_RDONLY | O_CLOEXEC);
}
int read_some(int fd, char* buffer, unsigned size) {
    ssize_t got = 0;
    do {
        got = read(fd, buffer, size);
    } while (got < 0 && errno == EINTR);
    return static_cast<int>(got);
}
void close_device(int fd) {
    close(fd);
}
#endif

// Reads the console with one system read per refill, which returns as soon as a
// line has been typed.  (A file stream would not do: libc++ refills with fread,
// which on a terminal waits until its whole buffer is full.)
class ConsoleBuffer : public std::streambuf {
  public:
    explicit ConsoleBuffer(int fd) : fd_(fd) {}
    ~ConsoleBuffer() override { close_device(fd_); }
    ConsoleBuffer(const ConsoleBuffer&) = delete;
    ConsoleBuffer& operator=(const ConsoleBuffer&) = delete;

  protected:
    int_type underflow() override {
        if (gptr() == egptr()) {
            const int got = read_some(fd_, buffer_, sizeof buffer_);
            if (got <= 0) {
                return traits_type::eof();
            }
            setg(buffer_, buffer_, buffer_ + got);
        }
        return traits_type::to_int_type(*gptr());
    }

  private:
    int fd_;
    char buffer_[512];
};

class ConsoleStream : public std::istream {
  public:
    explicit ConsoleStream(int fd) : std::istream(nullptr), buffer_(fd) { rdbuf(&buffer_); }

  private:
    ConsoleBuffer buffer_;
};

} // namespace

std::unique_ptr<std::istream> open_console() {
    const int fd = open_device(kConsoleDevice);
    if (fd >= 0) {
        return std::make_unique<ConsoleStream>(fd);
    }
    return std::make_unique<std::istringstream>(std::string());
}

void use_binary_standard_streams() {
#if defined(_WIN32)
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
#endif
}

bool standard_error_is_terminal() {
#if defined(_WIN32)
    return _isatty(_fileno(stderr)) != 0;
#else
    return isatty(STDERR_FILENO) != 0;
#endif
}

int standard_error_columns() {
#if defined(_WIN32)
    CONSOLE_SCREEN_BUFFER_INFO info = {};
    if (GetConsoleScreenBufferInfo(GetStdHandle(STD_ERROR_HANDLE), &info)) {
        return info.srWindow.Right - info.srWindow.Left + 1;
    }
#else
    struct winsize size = {};
    if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) {
        return size.ws_col;
    }
#endif
    return 0;
}

} // namespace orvalix
