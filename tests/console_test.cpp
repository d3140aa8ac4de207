#include "base/coil_design.h"
#include "base/console_messages.h"
#include "dialogue/answer_reader.h"
#include "dialogue/console.h"
#include "study/run_driver.h"
#include "study/run_environment.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

namespace orvalix {

TEST(AttachAnswerSource, ReadsTheAnswersFileFromItsStartAndSkipsAByteOrderMark) {
    test_support::TemporaryDirectory dir;
    test_support::write_file(dir.path() / "input.txt", "\xEF\xBB\xBF"
                                                       "120\n2\n");
    for (int attachment = 0; attachment < 2; ++attachment) {
        AnswerSource source = attach_answer_source(dir.path());
        ASSERT_TRUE(source.from_answers_file);
        AnswerBuffer buffer;
        ASSERT_TRUE(read_answer(*source.stream, buffer));
        EXPECT_EQ(parse_float_answer(buffer), 120.0f) << "attachment " << attachment;
    }
}

TEST(AttachAnswerSource, AFileWithoutAMarkIsReadFromItsFirstByte) {
    test_support::TemporaryDirectory dir;
    test_support::write_file(dir.path() / "input.txt", "\xEF\xBB"
                                                       "7\n");
    AnswerSource source = attach_answer_source(dir.path());
    AnswerBuffer buffer;
    ASSERT_TRUE(read_answer(*source.stream, buffer));
    EXPECT_EQ(std::string(buffer.text), "\xEF\xBB"
                                        "7\n");
}

// An answers file saved as UTF-16 ends the run with a line saying so, not with the
// refusal of its unreadable first answer; a UTF-8 file that begins like one is read.
TEST(AttachAnswerSource, AUtf16FileIsNamedAsSuch) {
    std::string utf16;
    for (const char ch : std::string("150\n3\n")) {
        utf16 += ch;
        utf16 += '\0';
    }
    struct Case {
        const char* name;
        std::string text;
        bool utf16;
    };
    const Case cases[] = {
        {"little-endian", "\xFF\xFE" + utf16, true},
        {"big-endian", "\xFE\xFF" + utf16.substr(0, utf16.size() - 1), true},
        {"one byte of a mark",
         "\xFF"
         "150\n",
         false},
        {"plain text", "150\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test_support::TemporaryDirectory dir;
        test_support::write_file(dir.path() / "input.txt", c.text);
        AnswerSource source = attach_answer_source(dir.path());
        EXPECT_EQ(source.utf16, c.utf16);
        // The bytes stay in the stream.
        std::string first(2, ' ');
        source.stream->read(first.data(), 2);
        EXPECT_EQ(first, c.text.substr(0, 2));

        std::ostringstream out;
        std::ostringstream errors;
        const std::filesystem::path folder = dir.path();
        RunEnvironment env{out, errors, folder, [folder] { return attach_answer_source(folder); },
                           [] { return std::make_unique<std::istringstream>(); }};
        CoilDesign design;
        if (c.utf16) {
            EXPECT_EQ(obtain_confirmed_design(design, env), DesignPhase::Ended);
            EXPECT_EQ(out.str(), kAnswersUtf16);
        }
    }
}

TEST(AttachAnswerSource, ADirectoryNamedLikeTheAnswersFileIsNotAnAnswersFile) {
    test_support::TemporaryDirectory dir;
    std::filesystem::create_directory(dir.path() / "input.txt");
    EXPECT_FALSE(attach_answer_source(dir.path()).from_answers_file);
}

TEST(WaitForKey, PassesOverBlankLinesAndReadsOneWordOfAnyLength) {
    const std::string word(100000, 'k');
    std::istringstream console("\n   \n\t\n" + word + " rest\nnext\n");
    std::ostringstream out;
    wait_for_key(console, out);
    EXPECT_EQ(out.str(), " type any key and press return ?\n");
    std::string after;
    console >> after;
    EXPECT_EQ(after, "rest") << "exactly one word is read";
}

TEST(WaitForKey, EndOfInputEndsTheWait) {
    std::istringstream console("  \n\n");
    std::ostringstream out;
    wait_for_key(console, out);
    EXPECT_TRUE(console.eof());
}

} // namespace orvalix
