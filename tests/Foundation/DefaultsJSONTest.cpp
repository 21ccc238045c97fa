/*
 * Checks DefaultsJSON, a reader and writer for flat JSON objects whose members are all strings,
 * against nlohmann-json as the reference. encode() must write the same bytes as nlohmann's compact
 * dump() under each escaping way the processor offers. decode() must accept exactly the texts
 * nlohmann reads as an object of strings, with the same content. Random texts and objects come
 * from seeded std::mt19937 generators, so every run checks the same cases. readCanonical() must
 * accept a file only when encoding its decoded content gives back the same bytes, and the
 * remaining tests pin down refused texts, repeated keys, a byte-order mark and the replacement of
 * bytes that are not UTF-8.
 */
#include "Platform/Foundation/DefaultsJSON.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <random>
#include <string>

namespace {

using DefaultsJSON::Object;

// nlohmann::json keeps object keys in sorted order, so this dump compares equal to encode() only
// if encode() writes members in that order too.
nlohmann::json asJSON(const Object& object) {
    nlohmann::json json = nlohmann::json::object();
    for (const auto& [key, value] : object) {
        json[key] = value;
    }
    return json;
}

// Texts that lean on what JSON must escape, with multi-byte characters between.
std::string randomText(std::mt19937& random, size_t maxLength) {
    // Pieces are appended whole, so a multi-byte sequence is never split and every text stays
    // valid UTF-8. The NUL piece is built with std::string(1, '\0') because a literal would end at
    // the NUL.
    static const std::vector<std::string> pieces = {"a",
                                                    "Milk",
                                                    " ",
                                                    "\t",
                                                    "\n",
                                                    "\r",
                                                    "\b",
                                                    "\f",
                                                    std::string(1, '\0'),
                                                    "\x01",
                                                    "\x1f",
                                                    "\x7f",
                                                    "\"",
                                                    "\\",
                                                    "/",
                                                    "\xc3\xa9",
                                                    "\xe2\x82\xac",
                                                    "\xf0\x9f\x9b\x92",
                                                    "bought\t3\t2.50\t",
                                                    "0123456789abcdefghij"};
    // The length counts pieces, not bytes: a maxLength of 4 can give four copies of the 20-byte
    // piece, which is 80 bytes.
    std::uniform_int_distribution<size_t> length(0, maxLength);
    std::uniform_int_distribution<size_t> pick(0, pieces.size() - 1);
    std::string text;
    for (size_t n = length(random); n > 0; --n) {
        text += pieces[pick(random)];
    }
    return text;
}

// Draws zero to four members. A key drawn twice overwrites the earlier member, so the object can
// end up smaller than the count, and keys and values may be empty.
Object randomObject(std::mt19937& random) {
    Object object;
    std::uniform_int_distribution<int> count(0, 4);
    for (int i = count(random); i > 0; --i) {
        object[randomText(random, 4)] = randomText(random, 40);
    }
    return object;
}

// Every way of escaping that this processor has writes the same bytes.
class EncodingTest : public ::testing::TestWithParam<DefaultsJSON::Escaping> {
  protected:
    // useEscaping() returns false when the processor lacks the asked way; the case is then skipped
    // rather than run against the other way.
    void SetUp() override {
        if (!DefaultsJSON::useEscaping(GetParam())) {
            GTEST_SKIP() << "this processor escapes only the portable way";
        }
    }
    // Puts Fastest back after every case, skipped ones included, so that no later test inherits
    // Portable.
    void TearDown() override { DefaultsJSON::useEscaping(DefaultsJSON::Escaping::Fastest); }
};

INSTANTIATE_TEST_SUITE_P(Ways, EncodingTest,
                         ::testing::Values(DefaultsJSON::Escaping::Fastest,
                                           DefaultsJSON::Escaping::Portable),
                         [](const auto& info) {
                             // Gives each instance a readable name in place of the default index.
                             return info.param == DefaultsJSON::Escaping::Fastest ? "Fastest"
                                                                                  : "Portable";
                         });

TEST_P(EncodingTest, EncodesExactlyAsNlohmannDumps) {
    // The fixed seed makes the 2000 objects the same on every run, so the round number streamed
    // into a failure is enough to reproduce it.
    std::mt19937 random(7);
    for (int round = 0; round < 2000; ++round) {
        Object object = randomObject(random);
        ASSERT_EQ(DefaultsJSON::encode(object).view(), asJSON(object).dump()) << round;
    }
    // An empty object must encode as an empty pair of braces.
    EXPECT_EQ(DefaultsJSON::encode({}).view(), "{}");
    // Long texts, so that escapes fall at every place of the encoder's blocks and at their ends.
    for (int round = 0; round < 300; ++round) {
        Object object{{randomText(random, 3), randomText(random, 1000)}};
        ASSERT_EQ(DefaultsJSON::encode(object).view(), asJSON(object).dump()) << round;
    }
    // Puts the fill at offsets 3, 10, 17 and so on, and sweeps the lengths 0 to 299. A length of 4
    // with the tab fill gives "xxx\t". A two-byte fill shifts the later offsets and can run one
    // byte past the length.
    for (size_t length = 0; length < 300; ++length) {
        for (const char* fill : {"a", "\t", "\"", "\x01", "\xc3\xa9"}) {
            std::string text;
            while (text.size() < length) {
                text += (text.size() % 7 == 3) ? fill : "x";
            }
            Object object{{"k", text}};
            ASSERT_EQ(DefaultsJSON::encode(object).view(), asJSON(object).dump()) << length;
        }
    }
}

TEST(DefaultsJSONTest, ReadsWhatAnyJSONWriterWrites) {
    std::mt19937 random(11);
    for (int round = 0; round < 2000; ++round) {
        Object object = randomObject(random);
        const nlohmann::json json = asJSON(object);
        // Compact, indented, and with everything outside ASCII as \u escapes (surrogate pairs).
        for (const std::string& text :
             {json.dump(), json.dump(2), json.dump(-1, ' ', true), json.dump(1, '\t', true)}) {
            // A fresh Object for each form keeps members read from an earlier form from hiding a
            // missing one.
            Object read;
            // decode() returns an empty string on success and a reason otherwise.
            ASSERT_EQ(DefaultsJSON::decode(text, read), "") << text;
            ASSERT_EQ(read, object) << text;
        }
    }
}

// What the reader accepts, nlohmann-json accepts with the same content: bytes of valid files are
// changed at random and both readers are asked.
TEST(DefaultsJSONTest, AgreesWithNlohmannOnDamagedFiles) {
    std::mt19937 random(3);
    std::uniform_int_distribution<int> byte(0, 255);
    int accepted = 0;
    for (int round = 0; round < 20000; ++round) {
        // Even rounds damage compact text and odd rounds text indented by one space.
        std::string text = asJSON(randomObject(random)).dump(round % 2 == 0 ? -1 : 1);
        std::uniform_int_distribution<size_t> at(0, text.size() - 1);
        for (int changes = 1 + round % 3; changes > 0; --changes) {
            // round % 4 picks the kind of damage and 1 + round % 3 how often it is applied; since
            // 4 and 3 share no factor, all twelve pairings recur every twelve rounds.
            switch (round % 4) {
                case 0:
                    text[at(random)] = static_cast<char>(byte(random));
                    break;
                case 1:
                    text.erase(at(random), 1);
                    break;
                case 2:
                    // byte(random) % 10 indexes all ten bytes of the array: the nine written ones
                    // and its terminating NUL.
                    text.insert(at(random), 1, "\"\\u{}:,\xc3\xed"[byte(random) % 10]);
                    break;
                default:
                    // Cuts the text at the drawn position, so everything from there on is lost.
                    text.resize(at(random));
                    break;
            }
            // Erasing or cutting can empty the text, and stopping here keeps size() - 1 from
            // wrapping around when the distribution is rebuilt.
            if (text.empty()) {
                break;
            }
            // Redraws the range, because the text's length has changed.
            at = std::uniform_int_distribution<size_t>(0, text.size() - 1);
        }
        Object read;
        const bool ours = DefaultsJSON::decode(text, read).empty();
        // With exceptions off, parse() returns a discarded value on bad input, and is_object() is
        // false for it.
        nlohmann::json theirs = nlohmann::json::parse(text, nullptr, false);
        // nlohmann counts as accepting only an object whose members are all strings, the one shape
        // decode() reads.
        bool theirsOk = theirs.is_object();
        if (theirsOk) {
            for (const auto& item : theirs.items()) {
                theirsOk = theirsOk && item.value().is_string();
            }
        }
        ASSERT_EQ(ours, theirsOk) << text;
        if (ours) {
            ++accepted;
            ASSERT_EQ(asJSON(read), theirs) << text;
        }
    }
    EXPECT_GT(accepted, 100);  // the damage left enough files whole to compare contents
}

// The reader that keeps a file's spelling takes common escapes a block of 16 bytes at a time;
// whatever it accepts must be exactly what encode() writes, wherever in a block an escape falls.
TEST(DefaultsJSONTest, TellsTheCanonicalSpellingWhereverAnEscapeFallsInABlock) {
    const std::vector<std::string> spellings = {
        // as encode() writes them
        "\\t", "\\n", "\\\\", "\\\"", "\\b", "\\f", "\\r", "\\u0001", "\\u001f", "\\\\t", "\\\\n",
        "\\\\\\t", "\\t\\n\\t", "\xc3\xa9", "\xe2\x82\xac",
        // readable, but spelled otherwise
        "\\/", "\\u0009", "\\u000a", "\\u0041", "\\u00e9",
        // not JSON at all
        "\\x", "\\U0001", "\\ ", "\t", "\n", "\xff", "\\u00"};
    int canonicalSeen = 0;
    for (const std::string& spelling : spellings) {
        // The prefix {"k":" is 6 bytes long, so the spelling starts at byte 6 + before. Offsets 6
        // to 40 carry it across more than two 16-byte blocks.
        for (size_t before = 0; before <= 34; ++before) {
            const std::string body =
                std::string(before, 'a') + spelling + "b\\tc\\n" + std::string(before % 19, 'd');
            const std::string text = "{\"k\":\"" + body + "\"}";
            SCOPED_TRACE(text);
            Object plain;
            const bool readable = DefaultsJSON::decode(text, plain).empty();
            // A text is canonical when it decodes and encoding the result gives the same bytes;
            // this is the oracle for readCanonical().
            const bool canonical = readable && DefaultsJSON::encode(plain).view() == text;
            std::vector<DefaultsJSON::EscapedMember> members;
            ASSERT_EQ(DefaultsJSON::readCanonical(text, members), canonical);
            if (!canonical) {
                continue;
            }
            ++canonicalSeen;
            ASSERT_EQ(members.size(), 1u);
            // The member keeps the value as spelled in the file, escapes and all.
            EXPECT_EQ(members[0].value, body);
            const std::string& value = plain["k"];
            EXPECT_EQ(DefaultsJSON::unescape(members[0].value), value);
            // The counts are taken on the escaped form and must match the decoded characters. The
            // spelling \\t, an escaped backslash followed by t, must count no tab.
            const DefaultsJSON::LineFeedsAndTabs counts =
                DefaultsJSON::countLineFeedsAndTabs(members[0].value);
            EXPECT_EQ(counts.lineFeeds,
                      static_cast<size_t>(std::count(value.begin(), value.end(), '\n')));
            EXPECT_EQ(counts.tabs,
                      static_cast<size_t>(std::count(value.begin(), value.end(), '\t')));
        }
    }
    // The first 15 spellings are canonical, each at 35 offsets; none of the others may ever pass.
    EXPECT_EQ(canonicalSeen, 15 * 35);
}

// Pairs a test name with a text that decode() must refuse.
struct RefusedCase {
    const char* name;
    std::string text;
};

class DefaultsJSONRefusesTest : public testing::TestWithParam<RefusedCase> {};

TEST_P(DefaultsJSONRefusesTest, GivesAReason) {
    Object read;
    // Any non-empty reason passes, whatever its wording.
    EXPECT_NE(DefaultsJSON::decode(GetParam().text, read), "");
}

// The instance names come from the name field.
INSTANTIATE_TEST_SUITE_P(
    Texts, DefaultsJSONRefusesTest,
    testing::Values(RefusedCase{"Empty", ""}, RefusedCase{"Spaces", " \n"},
                    RefusedCase{"Array", R"(["a"])"}, RefusedCase{"Text", R"("a")"},
                    RefusedCase{"Number", R"({"a":1})"}, RefusedCase{"Null", R"({"a":null})"},
                    RefusedCase{"Nested", R"({"a":{}})"}, RefusedCase{"Truncated", R"({"a":"b)"},
                    RefusedCase{"TrailingComma", R"({"a":"b",})"},
                    RefusedCase{"TwoObjects", R"({}{})"}, RefusedCase{"RawTab", "{\"a\":\"\t\"}"},
                    RefusedCase{"UnknownEscape", R"({"a":"\x"})"},
                    RefusedCase{"LoneHighSurrogate", R"({"a":"\ud83d"})"},
                    RefusedCase{"LoneLowSurrogate", R"({"a":"\ude92"})"},
                    RefusedCase{"Overlong", "{\"a\":\"\xc0\x80\"}"},
                    RefusedCase{"EncodedSurrogate", "{\"a\":\"\xed\xa0\x80\"}"},
                    RefusedCase{"BeyondUnicode", "{\"a\":\"\xf4\x90\x80\x80\"}"},
                    RefusedCase{"CutSequence", "{\"a\":\"\xe2\x82\"}"},
                    RefusedCase{"LatinOne", "{\"a\":\"caf\xe9\"}"},
                    RefusedCase{"InvalidKey", "{\"\xff\":\"a\"}"}),
    [](const testing::TestParamInfo<RefusedCase>& info) { return info.param.name; });

TEST(DefaultsJSONTest, LastOfRepeatedKeysWins) {
    Object read;
    // The second "a" replaces the first, and "b" between them is kept.
    ASSERT_EQ(DefaultsJSON::decode(R"({"a":"1","b":"2","a":"3"})", read), "");
    EXPECT_EQ(read, (Object{{"a", "3"}, {"b", "2"}}));
}

TEST(DefaultsJSONTest, AcceptsAByteOrderMark) {
    Object read;
    // The three bytes before the brace are skipped, and the object after them is read as usual.
    ASSERT_EQ(DefaultsJSON::decode("\xef\xbb\xbf{\"a\":\"1\"}", read), "");
    EXPECT_EQ(read, (Object{{"a", "1"}}));
}

TEST(DefaultsJSONTest, ReplacesEachByteThatIsNotUTF8) {
    // Each invalid byte becomes one replacement sequence: the two-byte case gives two, the
    // three-byte case gives three before the x, and the four-byte sequence cut after two bytes
    // gives two.
    const std::string fffd = "\xef\xbf\xbd";
    struct Case {
        std::string in;
        std::string out;
    };
    for (const Case& c : std::vector<Case>{
             {"plain", "plain"},
             {"caf\xc3\xa9", "caf\xc3\xa9"},
             {"caf\xe9", "caf" + fffd},
             {"\xc0\x80", fffd + fffd},
             {"\xed\xa0\x80x", fffd + fffd + fffd + "x"},
             {"\xf0\x9f\x9b\x92\xf0\x9f", "\xf0\x9f\x9b\x92" + fffd + fffd},
         }) {
        // isValidUTF8() must be true exactly when replacement leaves the text unchanged.
        EXPECT_EQ(DefaultsJSON::isValidUTF8(c.in), c.in == c.out) << c.in;
        EXPECT_EQ(DefaultsJSON::replaceInvalidUTF8(c.in), c.out) << c.in;
    }
}

}  // namespace
