#pragma once

#include <cstddef>
#include <filesystem>
#include <iosfwd>
#include <memory>
#include <string_view>

namespace orvalix {

// Where the dialogue's answers come from: the answers file when it can be opened,
// otherwise the console.
struct AnswerSource {
    std::unique_ptr<std::istream> stream;
    bool from_answers_file = false;
    // The answers file begins with a UTF-16 byte-order mark: it holds no answers
    // the dialogue can read.
    bool utf16 = false;
};

inline constexpr const char* kAnswersFileName = "input.txt";

// The length of the byte-order mark at the start of `text`: 3, or 0 without one.
std::size_t byte_order_mark_length(std::string_view text);

// Passes over a UTF-8 byte-order mark at the stream's position without seeking, so
// that a pipe or a FIFO works as an answers file.
void skip_byte_order_mark(std::istream& in);

// Opens "input.txt" in `directory` from its first line (skipping a UTF-8
// byte-order mark), or else the console device.  A console that cannot be opened
// gives a stream that is already at its end.
AnswerSource attach_answer_source(const std::filesystem::path& directory);

// The final prompt: prints it, then reads one word from `console` and discards it.
// Blank lines before the word are passed over; end of input ends the wait.
void wait_for_key(std::istream& console, std::ostream& out);

} // namespace orvalix
