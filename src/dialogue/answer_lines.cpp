#include "dialogue/answer_lines.h"

#include "base/coil_design.h"
#include "dialogue/console.h"

#include <istream>
#include <sstream>
#include <streambuf>
#include <utility>

namespace orvalix {

namespace {

std::size_t line_begin(const std::string& text, std::size_t line) {
    std::size_t at = 0;
    for (std::size_t i = 0; i < line && at != std::string::npos; ++i) {
        at = text.find('\n', at);
        if (at != std::string::npos) {
            ++at;
        }
    }
    return at == std::string::npos ? text.size() : at;
}

} // namespace

std::string replace_line(const std::string& file_text, std::size_t line,
                         const std::string& answer) {
    const std::size_t begin = line_begin(file_text, line);
    const std::size_t end = begin + line_length(file_text, line);
    std::string replaced = file_text.substr(0, begin);
    if (line == 0) {
        replaced += file_text.substr(0, byte_order_mark_length(file_text));
    }
    replaced += answer;
    replaced += file_text.substr(end);
    return replaced;
}

std::size_t line_length(const std::string& file_text, std::size_t line) {
    const std::size_t begin = line_begin(file_text, line);
    std::size_t end = file_text.find('\n', begin);
    if (end == std::string::npos) {
        end = file_text.size();
    } else if (end > begin && file_text[end - 1] == '\r') {
        --end;
    }
    return end - begin;
}

} // namespace orvalix
