// The UTF-8 codec: what it accepts, what it holds back as cut short and what it refuses, judged as
// early as the bytes allow; and that what it writes reads back.

#include "Platform/Foundation/UTF8.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace {

using UTF8::Status;

// One row of the decode table. codePoint is compared only when status is ok. length is how many
// bytes the decoder reports: the whole character on ok, 0 on needMore and 1 on invalid, so a
// reader can skip one bad byte and resynchronise.
struct DecodeCase {
    const char* what;
    std::string bytes;
    Status status;
    char32_t codePoint;  // on ok
    std::size_t length;
};

// Prints only the label, so a failure names the row instead of dumping raw bytes.
std::ostream& operator<<(std::ostream& out, const DecodeCase& c) {
    return out << c.what;
}

class UTF8DecodeTest : public testing::TestWithParam<DecodeCase> {};

// length is checked for every status, but codePoint only on ok, because the other rows hold 0
// there.
TEST_P(UTF8DecodeTest, JudgesTheFirstCharacter) {
    const DecodeCase& c = GetParam();
    const UTF8::Decoded d = UTF8::decode(c.bytes);
    EXPECT_EQ(d.status, c.status);
    EXPECT_EQ(d.length, c.length);
    if (c.status == Status::ok) {
        EXPECT_EQ(d.codePoint, c.codePoint);
    }
}

// Rows on ok sit at the edges of each encoded length and around the surrogates. Every needMore row
// is a proper prefix of some valid character. Invalid rows include two-byte starts such as E0 9F,
// ED A0 and F4 90: these can only lead to an overlong form, a surrogate or a value past U+10FFFF,
// so they are refused at once rather than held back.
INSTANTIATE_TEST_SUITE_P(
    Table, UTF8DecodeTest,
    testing::Values(
        DecodeCase{"ascii", "A rest", Status::ok, U'A', 1},
        DecodeCase{"nul", std::string(1, '\0'), Status::ok, 0, 1},
        DecodeCase{"del", "\x7F", Status::ok, 0x7F, 1},
        DecodeCase{"two bytes, lowest", "\xC2\x80", Status::ok, 0x80, 2},
        DecodeCase{"two bytes",
                   "\xC4\x8C"
                   "x",
                   Status::ok, 0x10C, 2},
        DecodeCase{"two bytes, highest", "\xDF\xBF", Status::ok, 0x7FF, 2},
        DecodeCase{"three bytes, lowest", "\xE0\xA0\x80", Status::ok, 0x800, 3},
        DecodeCase{"three bytes", "\xE2\x98\x95", Status::ok, 0x2615, 3},
        DecodeCase{"last before surrogates", "\xED\x9F\xBF", Status::ok, 0xD7FF, 3},
        DecodeCase{"first after surrogates", "\xEE\x80\x80", Status::ok, 0xE000, 3},
        DecodeCase{"three bytes, highest", "\xEF\xBF\xBF", Status::ok, 0xFFFF, 3},
        DecodeCase{"four bytes, lowest", "\xF0\x90\x80\x80", Status::ok, 0x10000, 4},
        DecodeCase{"four bytes", "\xF0\x9F\x98\x80", Status::ok, 0x1F600, 4},
        DecodeCase{"four bytes, highest", "\xF4\x8F\xBF\xBF", Status::ok, 0x10FFFF, 4},

        DecodeCase{"empty", "", Status::needMore, 0, 0},
        DecodeCase{"two bytes cut after one", "\xC4", Status::needMore, 0, 0},
        DecodeCase{"three bytes cut after one", "\xE2", Status::needMore, 0, 0},
        DecodeCase{"three bytes cut after two", "\xE2\x98", Status::needMore, 0, 0},
        DecodeCase{"four bytes cut after three", "\xF0\x9F\x98", Status::needMore, 0, 0},
        DecodeCase{"highest lead cut short", "\xF4\x8F", Status::needMore, 0, 0},

        DecodeCase{"stray continuation", "\x80", Status::invalid, 0, 1},
        DecodeCase{"stray last continuation",
                   "\xBF"
                   "A",
                   Status::invalid, 0, 1},
        DecodeCase{"lead without continuation",
                   "\xC4"
                   "A",
                   Status::invalid, 0, 1},
        DecodeCase{"three bytes broken at the third",
                   "\xE2\x98"
                   "A",
                   Status::invalid, 0, 1},
        DecodeCase{"overlong two bytes C0", "\xC0\xAF", Status::invalid, 0, 1},
        DecodeCase{"overlong two bytes C1", "\xC1\xBF", Status::invalid, 0, 1},
        DecodeCase{"overlong three bytes", "\xE0\x80\xAF", Status::invalid, 0, 1},
        DecodeCase{"overlong three bytes, cut short", "\xE0\x9F", Status::invalid, 0, 1},
        DecodeCase{"overlong four bytes", "\xF0\x8F\xBF\xBF", Status::invalid, 0, 1},
        DecodeCase{"high surrogate", "\xED\xA0\x80", Status::invalid, 0, 1},
        DecodeCase{"low surrogate", "\xED\xBF\xBF", Status::invalid, 0, 1},
        DecodeCase{"surrogate, cut short", "\xED\xA0", Status::invalid, 0, 1},
        DecodeCase{"past U+10FFFF", "\xF4\x90\x80\x80", Status::invalid, 0, 1},
        DecodeCase{"past U+10FFFF, cut short", "\xF4\x90", Status::invalid, 0, 1},
        DecodeCase{"lead F5", "\xF5\x80\x80\x80", Status::invalid, 0, 1},
        DecodeCase{"lead FF", "\xFF", Status::invalid, 0, 1}),
    [](const testing::TestParamInfo<DecodeCase>& info) {
        // Test names may hold only letters, digits and underscores, so every other character
        // becomes '_'. For example, "two bytes, lowest" becomes "two_bytes__lowest".
        std::string name;
        for (const char c : std::string_view(info.param.what)) {
            name += std::isalnum(static_cast<unsigned char>(c)) != 0 ? c : '_';
        }
        return name;
    });

// The loop runs 0x101 past U+10FFFF and through the surrogates. For those values, append and
// encode must still write something that decodes as ok, namely the replacement character, never
// bytes the decoder refuses.
TEST(UTF8Test, EveryCodePointRoundTripsAndOthersBecomeTheReplacement) {
    for (char32_t c = 0; c <= 0x110100; ++c) {
        std::string bytes;
        UTF8::append(bytes, c);
        ASSERT_EQ(bytes.size(), UTF8::encodedLength(c)) << std::hex << static_cast<uint32_t>(c);
        // Four bytes is the longest encoding; encode returns the end of what it wrote.
        char buffer[4];
        ASSERT_EQ(
            std::string_view(buffer, static_cast<std::size_t>(UTF8::encode(buffer, c) - buffer)),
            bytes);
        const UTF8::Decoded d = UTF8::decode(bytes);
        ASSERT_EQ(d.status, Status::ok) << std::hex << static_cast<uint32_t>(c);
        ASSERT_EQ(d.length, bytes.size());
        // Surrogates D800–DFFF and anything above 10FFFF have no encoding of their own.
        const bool encodable = c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF);
        ASSERT_EQ(d.codePoint, encodable ? c : UTF8::kReplacement)
            << std::hex << static_cast<uint32_t>(c);
    }
}

// A stream reader holds back a character only while it can still come out valid: every proper
// prefix of a valid character needs more, and no prefix of an invalid one does.
TEST(UTF8Test, OnlyPrefixesOfValidCharactersNeedMore) {
    // Leads below 0x80 are single ASCII bytes and always ok, so only 0x80–0xFF are tried. Each
    // two-byte start is padded with 0x80 bytes, which are allowed as the third and fourth byte
    // after any valid start. For example, E2 98 needs more and E2 98 80 decodes, while C4 41 is
    // invalid and no padding of it decodes.
    for (unsigned lead = 0x80; lead <= 0xFF; ++lead) {
        for (unsigned second = 0; second <= 0xFF; ++second) {
            const std::string two{static_cast<char>(lead), static_cast<char>(second)};
            const std::string full = two + "\x80\x80";
            bool someValid = false;
            // Lengths 2 to 4 cover characters completed by the second, third or fourth byte.
            for (std::size_t length = 2; length <= 4; ++length) {
                someValid =
                    someValid ||
                    UTF8::decode(std::string_view(full).substr(0, length)).status == Status::ok;
            }
            // A start that is already a whole character, such as C4 8C, is ok and falls under
            // neither check.
            const UTF8::Decoded cut = UTF8::decode(two);
            if (cut.status == Status::needMore) {
                EXPECT_TRUE(someValid) << std::hex << lead << " " << second;
            }
            if (cut.status == Status::invalid) {
                EXPECT_FALSE(someValid) << std::hex << lead << " " << second;
            }
        }
    }
}

}  // namespace
