#include "ListData/UTF8Sequence.h"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

namespace {

// The edges where a reader of names goes wrong: what is one character, and what is a byte taken
// alone as invalid.
TEST(UTF8Sequence, TakesWellFormedSequencesOnlyAndABadByteAlone) {
    struct Case {
        const char* name;
        std::string_view text;
        bool valid;
        char32_t codePoint;
        std::size_t length;
    };
    const std::vector<Case> cases = {
        {"ASCII", "a", true, U'a', 1},
        {"two bytes", "\xC3\xA9", true, U'é', 2},
        {"three bytes", "\xE2\x9C\x93", true, U'✓', 3},
        {"four bytes", "\xF0\x9F\x87\xAF", true, 0x1F1EF, 4},
        {"highest", "\xF4\x8F\xBF\xBF", true, 0x10FFFF, 4},
        {"overlong slash", "\xC0\xAF", false, 0, 1},
        {"overlong three", "\xE0\x80\x80", false, 0, 1},
        {"surrogate", "\xED\xA0\x80", false, 0, 1},
        {"past U+10FFFF", "\xF4\x90\x80\x80", false, 0, 1},
        {"cut short", "\xE2\x9C", false, 0, 1},
        {"a continuation byte first", "\x80", false, 0, 1},
        {"a lead byte then ASCII", "\xC3z", false, 0, 1},
        {"no lead byte at all", "\xFF", false, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const UTF8Sequence sequence = utf8SequenceAt(c.text, 0);
        EXPECT_EQ(sequence.valid, c.valid);
        EXPECT_EQ(sequence.length, c.length);
        if (c.valid) {
            EXPECT_EQ(sequence.codePoint, c.codePoint);
        }
    }
    // In the middle of a text, it reads from where it is asked.
    EXPECT_EQ(utf8SequenceAt("Caf\xC3\xA9", 3).codePoint, U'é');
}

}  // namespace
