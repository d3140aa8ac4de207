#include "dialogue/console.h"

#include "base/console_messages.h"
#include "platform/console_device.h"

#include <fstream>
#include <istream>
#include <ostream>
#include <sstream>
#include <streambuf>
#include <string>

namespace orvalix {

// The UTF-8 byte-order mark that an answers file may begin with.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

std::size_t byte_order_mark_length(std::string_view text) {
    return text.substr(0, kByteOrderMark.size()) == kByteOrderMark ? kByteOrderMark.size() : 0;
}

// A byte that does not continue the mark is put back into the stream's buffer,
// where it was read from.
void skip_byte_order_mark(std::istream& in) {
    std::streambuf& buffer = *in.rdbuf();
    std::size_t matched = 0;
    while (matched < kByteOrderMark.size() &&
           buffer.sgetc() == static_cast<unsigned char>(kByteOrderMark[matched])) {
        buffer.sbumpc();
        ++matched;
    }
    if (matched == kByteOrderMark.size()) {
        return;
    }
    while (matched-- > 0) {
        if (buffer.sungetc() == std::char_traits<char>::eof()) {
            return; // the pipe's buffer moved on: the bytes are lost, the line reads as no number
        }
    }
}

namespace {

// Whether the stream begins with FF FE or FE FF, the byte-order marks of UTF-16;
// the bytes stay in the stream.
bool begins_with_utf16_mark(std::istream& in) {
    std::streambuf& buffer = *in.rdbuf();
    const int first = buffer.sgetc();
    if (first != 0xFF && first != 0xFE) {
        return false;
    }
    buffer.sbumpc();
    const int second = buffer.sgetc();
    buffer.sungetc();
    return second == (first == 0xFF ? 0xFE : 0xFF);
}

} // namespace

AnswerSource attach_answer_source(const std::filesystem::path& directory) {
    const std::filesystem::path answers = directory / kAnswersFileName;
    std::error_code error;
    if (!std::filesystem::is_directory(answers, error)) {
        auto file = std::make_unique<std::ifstream>(answers, std::ios::binary);
        if (file->is_open()) {
            skip_byte_order_mark(*file);
            const bool utf16 = begins_with_utf16_mark(*file);
            return {std::move(file), true, utf16};
        }
    }
    return {open_console(), false};
}

void wait_for_key(std::istream& console, std::ostream& out) {
    out << kFinalPrompt;
    out.flush();
    std::string word;
    console >> word;
}

} // namespace orvalix
