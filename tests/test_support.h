#pragma once

// Helpers shared by the tests: temporary directories, whole-file reads, and
// running the dialogue on answers held in memory.

#include "base/coil_design.h"
#include "platform/worker_group.h"
#include "study/run_driver.h"
#include "study/run_environment.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace orvalix {

namespace test_support {

// How long a test waits for what must happen (a child process to end, a file or a
// pass line to appear, a thread to finish) before it calls it a hang.  It measures
// nothing: a slow machine (two CPUs, a sanitizer build, other tests beside it) only
// waits longer, and a test that needs a run to be at a given point pauses the run
// there instead of racing it.  Well inside CTest's per-test timeout.
inline constexpr std::chrono::minutes kPatience{10};

// A fresh empty directory, removed with everything in it at the end of the test.
class TemporaryDirectory {
  public:
    TemporaryDirectory();
    ~TemporaryDirectory();
    TemporaryDirectory(const TemporaryDirectory&) = delete;
    TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

std::string read_file(const std::filesystem::path& file);
void write_file(const std::filesystem::path& file, const std::string& text);

// The lines of a text, without their line ends.
std::vector<std::string> split_lines(const std::string& text);

// A text with each line end turned into a blank: a phrase of a help text is found
// wherever the text wraps it.
std::string unwrapped(std::string text);

// Empty when the two texts are the same bytes.  Otherwise where they first differ:
// the line and column (from 1), the byte (from 1, as cmp counts), and the line of
// each text around that byte, so that a failing comparison of large files shows
// the difference instead of the files.
std::string first_difference(const std::string& expected, const std::string& actual);

// The folder of a golden case in the source tree.
std::filesystem::path golden_dir(const std::string& name);

// A run environment whose answers come from memory: either an answers file (read
// again from its start at every restart) or a keyboard (one stream that goes on
// where the previous dialogue stopped).  Console output and errors are captured.
class ScriptedRun {
  public:
    enum class Source { AnswersFile, Keyboard };
    ScriptedRun(std::string answers, Source source,
                std::filesystem::path directory = std::filesystem::path("."));

    RunEnvironment& environment() { return environment_; }
    std::string console_text() const { return out_.str(); }
    std::string error_text() const { return errors_.str(); }
    int attachments() const { return attachments_; }

  private:
    std::string answers_;
    std::stringstream keyboard_;
    std::ostringstream out_;
    std::ostringstream errors_;
    int attachments_ = 0;
    RunEnvironment environment_;
};

// A thread starter that refuses start number `first_refused` (counted from 1 over
// every start it is asked for) and every one after it, throwing what std::thread
// throws when the system allows no more threads; 0 refuses none.  `starts`, when
// given, counts the starts it was asked for.
ThreadStarter starter_refusing_from(int first_refused,
                                    std::shared_ptr<std::atomic<int>> starts = nullptr);

// The inductance (henries) of `turns` separate coaxial loops of round wire of
// `radius` (metres) `pitch` apart, summed turn by turn: an independent reference
// for the winding's figures.
double sum_over_turns(double radius, double pitch, double wire_diameter, int turns);

// What a program's command gave when run in-process: its exit status and what it
// wrote on its two streams.
struct CommandRun {
    int status;
    std::string out;
    std::string errors;
};

// Runs `command` on two string streams (its output and its errors).
CommandRun run_command(const std::function<int(std::ostream& out, std::ostream& errors)>& command);

// The number after the colon of the printed line whose label is `label`
// (" Label:   12.5 uH" gives 12.5); nothing without such a line.
std::optional<double> figure(const std::string& text, const std::string& label);

// An output stream whose every write fails, as on a full disk.
class FailingOutput : public std::ostream {
  public:
    FailingOutput() : std::ostream(&buffer_) {}

  private:
    class Buffer : public std::streambuf {
      protected:
        int_type overflow(int_type /*ch*/) override { return traits_type::eof(); }
        std::streamsize xsputn(const char* /*text*/, std::streamsize /*count*/) override {
            return 0;
        }
    };
    Buffer buffer_;
};

} // namespace test_support

} // namespace orvalix
