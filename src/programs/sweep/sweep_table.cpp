#include "programs/sweep/sweep_table.h"

#include "reports/file_writer.h"

#include <algorithm>
#include <ostream>
#include <sstream>

namespace orvalix {

namespace {

std::string csv_field(const std::string& text) {
    if (text.find_first_of(",\"\n") == std::string::npos) {
        return text;
    }
    std::string quoted = "\"";
    for (const char ch : text) {
        quoted += ch;
        if (ch == '"') {
            quoted += '"';
        }
    }
    return quoted + "\"";
}

std::string joined(const std::vector<std::string>& parts, const char* separator) {
    std::string text;
    for (const std::string& part : parts) {
        text += (text.empty() ? "" : separator) + part;
    }
    return text;
}

// The reasons, then the warnings of the design: "WARNING! Terminal-1 overlaps the primary.".
std::string reason_text(const VariantResult& result) {
    std::vector<std::string> parts = result.reasons;
    for (const std::string& warning : result.warnings) {
        parts.push_back("WARNING! " + warning);
    }
    return joined(parts, "; ");
}

} // namespace

std::string end_text(const VariantResult& result) {
    std::string text = variant_end_name(result.end);
    const std::string reason = reason_text(result);
    if (!reason.empty()) {
        text += ": " + reason;
    }
    return text;
}

std::string csv_table(const std::vector<std::string>& names, const std::vector<Variant>& rows) {
    std::string text;
    for (const std::string& name : names) {
        text += name + ",";
    }
    text += "C_pF,F_kHz,passes,end,reason\n";
    for (const Variant& row : rows) {
        for (const std::string& value : row.values) {
            text += value + ",";
        }
        const VariantResult& r = row.result;
        text += r.capacitance_pf + "," +
                (r.has_figures() ? hertz_to_kilohertz(r.frequency_hz) : std::string()) + "," +
                (r.has_figures() ? std::to_string(r.passes) : std::string()) + "," +
                variant_end_name(r.end) + "," + csv_field(reason_text(r)) + "\n";
    }
    return text;
}

void print_table(std::ostream& out, const std::vector<std::string>& names,
                 const std::vector<Variant>& rows) {
    std::vector<std::vector<std::string>> cells;
    std::vector<std::string> header = names;
    header.insert(header.end(), {"C (pF)", "F (kHz)", "passes", "end"});
    cells.push_back(header);
    for (const Variant& row : rows) {
        std::vector<std::string> line = row.values;
        const VariantResult& r = row.result;
        line.push_back(r.has_figures() ? r.capacitance_pf : "-");
        line.push_back(r.has_figures() ? hertz_to_kilohertz(r.frequency_hz) : "-");
        line.push_back(r.has_figures() ? std::to_string(r.passes) : "-");
        line.push_back(end_text(r));
        cells.push_back(line);
    }
    std::vector<std::size_t> widths(header.size(), 0);
    for (const auto& line : cells) {
        for (std::size_t i = 0; i + 1 < line.size(); ++i) {
            widths[i] = std::max(widths[i], line[i].size());
        }
    }
    for (const auto& line : cells) {
        std::string text;
        for (std::size_t i = 0; i < line.size(); ++i) {
            text += " " + line[i];
            if (i + 1 < line.size()) {
                text.append(widths[i] - line[i].size() + 2, ' ');
            }
        }
        out << text << "\n";
    }
    out.flush();
}

bool write_table(const std::filesystem::path& root, const std::vector<std::string>& names,
                 const std::vector<Variant>& rows, const std::string& program,
                 std::ostream& errors) {
    ReportFiles files(root, errors, program, root.lexically_normal().generic_string());
    files.replace(kTableName,
                  [&](const ReportFiles::ChunkWriter& write) { write(csv_table(names, rows)); });
    if (files.shortfall().empty()) {
        return true;
    }
    errors << program << ": the table was not written: "
           << (root / kTableName).lexically_normal().generic_string() << "\n";
    return false;
}

} // namespace orvalix
