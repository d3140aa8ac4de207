#include "reports/run_log.h"

#include "base/coil_design.h"
#include "base/console_messages.h"
#include "dialogue/design_listing.h"
#include "reports/file_writer.h"
#include "solver/pass_loop.h"

#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <sstream>

namespace orvalix {

namespace {

std::string missing_passes_text(const std::string& passes) {
    const bool several = passes.find_first_of("-,") != std::string::npos;
    return (several ? "passes " : "pass ") + passes + " missing";
}

} // namespace

void print_pass_table_header(std::ostream& console) {
    console << kPassTableHeader;
}

namespace {

std::string printf_field(const char* format, double value) {
    char text[512];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// `field` right-aligned in `width` characters, as printf's field width sets it.
std::string padded(const std::string& field, std::size_t width) {
    return field.size() >= width ? field : std::string(width - field.size(), ' ') + field;
}

} // namespace

PrintedPass printed_pass(std::int32_t count, float Cap, float Erp, float Fo) {
    PrintedPass pass;
    pass.count = count;
    pass.capacitance = printf_field("%.5f", static_cast<double>(Cap) * 1e12);
    pass.change = printf_field("%.6f", static_cast<double>(Erp));
    pass.frequency = printf_field("%.2f", static_cast<double>(Fo));
    return pass;
}

PrintedPass printed_pass(const PassResult& pass) {
    return printed_pass(pass.count, pass.Cap, pass.Erp, pass.Fo);
}

std::string format_pass_line(std::int32_t count, float Cap, float Erp, float Fo) {
    const PrintedPass pass = printed_pass(count, Cap, Erp, Fo);
    return padded(std::to_string(count), 6) + "   C=" + padded(pass.capacitance, 3) +
           "       Err%=" + padded(pass.change, 4) + "       F=" + padded(pass.frequency, 7) + "\n";
}

void RunLog::write_header(const CoilDesign& answers) {
    header_ = kVersionLines;
    header_ += design_listing(answers, ListingStyle::RunLog);
    header_ += kPassTableHeader;
    header_written_ = files_.create(kRunLogName, header_);
}

void RunLog::append_pass_line(std::ostream& console, const PassResult& pass) {
    const std::int32_t count = pass.count;
    const std::string line = format_pass_line(count, pass.Cap, pass.Erp, pass.Fo);
    console << line;
    console.flush();
    if (!header_written_ && !header_.empty()) {
        header_written_ = files_.create(kRunLogName, header_);
        if (header_written_ && !missing_.empty()) {
            files_.note_missing(kRunLogName, missing_passes_text(missing_));
        }
    }
    if (header_written_ && files_.append(kRunLogName, line)) {
        last_missing_ = false;
        return;
    }
    note_missing(count);
}

void RunLog::note_missing(std::int32_t count) {
    if (last_missing_) {
        missing_.resize(missing_closed_);
        missing_ += std::to_string(missing_since_) + "-" + std::to_string(count);
    } else {
        if (!missing_.empty()) {
            missing_ += ", ";
        }
        missing_closed_ = missing_.size();
        missing_since_ = count;
        missing_ += std::to_string(count);
    }
    last_missing_ = true;
    if (header_written_) {
        files_.note_missing(kRunLogName, missing_passes_text(missing_));
    }
}

std::vector<std::string> text_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        lines.push_back(line);
    }
    return lines;
}

std::optional<PrintedPass> parse_pass_line(std::string_view line) {
    const auto field = [](std::string_view text) {
        while (!text.empty() && text.front() == ' ') {
            text.remove_prefix(1);
        }
        while (!text.empty() && text.back() == ' ') {
            text.remove_suffix(1);
        }
        return std::string(text);
    };
    const std::size_t c = line.find("C=");
    const std::size_t err = line.find("Err%=");
    const std::size_t f = line.find("F=", err == std::string_view::npos ? 0 : err);
    if (c == std::string_view::npos || err == std::string_view::npos ||
        f == std::string_view::npos || !(c < err && err < f)) {
        return std::nullopt;
    }
    const std::string count_text(line.substr(0, c));
    char* end = nullptr;
    const long count = std::strtol(count_text.c_str(), &end, 10);
    if (end == count_text.c_str() || count <= 0) {
        return std::nullopt;
    }
    PrintedPass pass;
    pass.count = static_cast<std::int32_t>(count);
    pass.capacitance = field(line.substr(c + 2, err - c - 2));
    pass.change = field(line.substr(err + 5, f - err - 5));
    pass.frequency = field(line.substr(f + 2));
    if (pass.capacitance.empty() || pass.change.empty() || pass.frequency.empty()) {
        return std::nullopt;
    }
    return pass;
}

} // namespace orvalix
