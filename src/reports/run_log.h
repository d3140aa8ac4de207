#pragma once

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvalix {

struct CoilDesign;
struct PassResult;
class ReportFiles;

inline constexpr const char* kRunLogName = "output.txt";

// Prints the pass table's header line on the console.
void print_pass_table_header(std::ostream& console);

// The fields of a pass line as format_pass_line writes it, each as printed.
struct PrintedPass {
    std::int32_t count = 0;
    std::string capacitance; // pF
    std::string change;      // percent
    std::string frequency;   // Hz
};

// The fields of the pass line of a pass: the one formatting of its numbers, which
// the pass line lays out and the studio hands to its page.
PrintedPass printed_pass(std::int32_t count, float Cap, float Erp, float Fo);
PrintedPass printed_pass(const PassResult& pass);

// One line of the pass table: sweeps so far, capacitance in pF, change in percent,
// frequency in Hz.
std::string format_pass_line(std::int32_t count, float Cap, float Erp, float Fo);

// Reading a run log back (the companion programs do): the lines of a text, each
// without its line end (LF or CR LF).
std::vector<std::string> text_lines(const std::string& text);

// The fields of `line`, or nothing when it is not a pass line.
std::optional<PrintedPass> parse_pass_line(std::string_view line);

// The run log of one calculation: its header, then one pass line per pass.  The
// file holds whole lines only.  A pass line that cannot be appended leaves the
// file as it was, later lines are appended again once they fit, and the passes
// whose lines are missing are noted with the files for the run's summary.  A
// header that cannot be written is tried again before each later line: pass lines
// never stand in a file without their header.
class RunLog {
  public:
    explicit RunLog(ReportFiles& files) : files_(files) {}

    // Creates the run log with its 27 header lines: the answers, every length in
    // the user's unit, then the pass table's header line.
    void write_header(const CoilDesign& answers);

    // Prints the pass's line on the console (at once) and appends it to the run log.
    void append_pass_line(std::ostream& console, const PassResult& pass);

  private:
    void note_missing(std::int32_t count);

    ReportFiles& files_;
    std::string header_;
    bool header_written_ = false;
    bool last_missing_ = false;      // the line before this one is missing too
    std::string missing_;            // the missing passes so far, "3000-5000, 9000"
    std::int32_t missing_since_ = 0; // the first pass of the last run of missing lines
    std::size_t missing_closed_ = 0; // the length of `missing_` before that run
};

} // namespace orvalix
