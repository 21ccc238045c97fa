/*
 * Checks TerminalInputDecoder against a table of byte sequences and the events each should yield.
 * describe writes every event as a short text, so whole event lists compare as vectors of strings.
 * Every case runs twice, fed at once and one byte per feed. A randomized test joins cases that
 * leave no state behind, cuts them at random points and expects their expectations in order.
 * Further tests cover what feed leaves waiting, what flush (the end of the escape delay) makes of
 * it, and long pastes, noise and reset, probed through heldBytes, hasPendingEscape and isPasting.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "Platform/Terminal/TerminalInputDecoder.h"

namespace {

// One event as a short text: the key's name, "paste:<text>", "down x,y", "move x,y", "up x,y",
// "scroll x,y delta".
std::string describe(const UIEvent& e) {
    // Cell coordinates as the table expects them, one less than the numbers in a report: SGR "5;3"
    // is expected as "4,2".
    auto at = [&] { return std::to_string(e.x) + "," + std::to_string(e.y); };
    switch (e.type) {
        case UIEvent::Type::key:
            return e.key;
        case UIEvent::Type::paste:
            return "paste:" + e.text;
        case UIEvent::Type::touchDown:
            return "down " + at();
        case UIEvent::Type::touchMove:
            return "move " + at();
        case UIEvent::Type::touchUp:
            return "up " + at();
        case UIEvent::Type::scroll:
            return "scroll " + at() + " " + std::to_string(e.delta);
        case UIEvent::Type::resize:
            return "resize";
    }
    // Reached only for a type value outside the named enumerators.
    return "?";
}

std::vector<std::string> describeAll(const std::vector<UIEvent>& events) {
    std::vector<std::string> out;
    for (const UIEvent& e : events) {
        out.push_back(describe(e));
    }
    return out;
}

// A fresh decoder per call, so no state passes from one case to the next.
std::vector<std::string> decodeWhole(std::string_view bytes) {
    TerminalInputDecoder decoder;
    std::vector<UIEvent> events;
    decoder.feed(bytes, events);
    return describeAll(events);
}

// The harshest split: every sequence, UTF-8 character and paste marker is cut at every byte.
std::vector<std::string> decodeBytewise(std::string_view bytes) {
    TerminalInputDecoder decoder;
    std::vector<UIEvent> events;
    for (char c : bytes) {
        decoder.feed(std::string_view(&c, 1), events);
    }
    return describeAll(events);
}

using Names = std::vector<std::string>;

// what names the case in failure messages and in test names. expected lists the describe() text of
// each event in order; an empty list means the bytes must yield nothing.
struct Case {
    const char* what;
    std::string bytes;
    Names expected;
};

// X10 report: three raw bytes after Esc [ M, each offset by 32, with the coordinates one more
// because they count from 1. So x10(0, 4, 2) ends in the bytes 32, 37, 35 and is expected as "down
// 4,2".
std::string x10(int button, int x, int y) {
    return std::string("\x1b[M") + static_cast<char>(32 + button) + static_cast<char>(33 + x) +
           static_cast<char>(33 + y);
}

// A function-local static, so the parameterized tests can index it by position; reordering cases
// renames the generated tests, whose names begin with the index. The over-long cases pin the kept
// length: Esc [ with 59 zeros and "1;5A" is 65 bytes and still decodes, while one zero more drops
// the whole sequence.
const std::vector<Case>& cases() {
    static const std::vector<Case> table = {
        // Text
        {"ascii", "a", {"a"}},
        {"several characters", "ab1", {"a", "b", "1"}},
        {"space", " ", {" "}},
        {"two-byte UTF-8", "\xc3\xa9", {"\xc3\xa9"}},
        {"three-byte UTF-8", "\xe2\x82\xac", {"\xe2\x82\xac"}},
        {"four-byte UTF-8", "\xf0\x9f\x98\x80", {"\xf0\x9f\x98\x80"}},
        {"CJK", "\xe6\xbc\xa2", {"\xe6\xbc\xa2"}},
        // Control keys
        {"Ctrl-A", "\x01", {"Ctrl-A"}},
        {"Ctrl-C", "\x03", {"Ctrl-C"}},
        {"Ctrl-Q", "\x11", {"Ctrl-Q"}},
        {"Ctrl-S", "\x13", {"Ctrl-S"}},
        {"Ctrl-Z", "\x1a", {"Ctrl-Z"}},
        {"Tab", "\t", {"Tab"}},
        {"Enter as CR", "\r", {"Enter"}},
        {"Enter as LF", "\n", {"Enter"}},
        {"Backspace as DEL", "\x7f", {"Backspace"}},
        {"Backspace as BS", "\x08", {"Backspace"}},
        {"NUL and the unnamed controls", std::string("\0\x1c\x1d\x1e\x1f", 5), {}},
        // Cursor and editing keys, normal and application forms
        {"Up", "\x1b[A", {"Up"}},
        {"Down", "\x1b[B", {"Down"}},
        {"Right", "\x1b[C", {"Right"}},
        {"Left", "\x1b[D", {"Left"}},
        {"Up in application mode", "\x1bOA", {"Up"}},
        {"Left in application mode", "\x1bOD", {"Left"}},
        {"Home CSI H", "\x1b[H", {"Home"}},
        {"End CSI F", "\x1b[F", {"End"}},
        {"Home SS3", "\x1bOH", {"Home"}},
        {"End SS3", "\x1bOF", {"End"}},
        {"Home vt", "\x1b[1~", {"Home"}},
        {"End vt", "\x1b[4~", {"End"}},
        {"Home rxvt", "\x1b[7~", {"Home"}},
        {"End rxvt", "\x1b[8~", {"End"}},
        {"Insert", "\x1b[2~", {"Insert"}},
        {"Delete", "\x1b[3~", {"Delete"}},
        {"PageUp", "\x1b[5~", {"PageUp"}},
        {"PageDown", "\x1b[6~", {"PageDown"}},
        {"Shift-Tab", "\x1b[Z", {"Shift-Tab"}},
        // Function keys
        {"F1 SS3", "\x1bOP", {"F1"}},
        {"F2 SS3", "\x1bOQ", {"F2"}},
        {"F3 SS3", "\x1bOR", {"F3"}},
        {"F4 SS3", "\x1bOS", {"F4"}},
        {"F1 vt", "\x1b[11~", {"F1"}},
        {"F4 vt", "\x1b[14~", {"F4"}},
        {"F1 Linux console", "\x1b[[A", {"F1"}},
        {"F5 Linux console", "\x1b[[E", {"F5"}},
        {"F5", "\x1b[15~", {"F5"}},
        {"F6", "\x1b[17~", {"F6"}},
        {"F7", "\x1b[18~", {"F7"}},
        {"F8", "\x1b[19~", {"F8"}},
        {"F9", "\x1b[20~", {"F9"}},
        {"F10", "\x1b[21~", {"F10"}},
        {"F11", "\x1b[23~", {"F11"}},
        {"F12", "\x1b[24~", {"F12"}},
        // Modifiers in the xterm form
        {"Ctrl-Up", "\x1b[1;5A", {"Ctrl-Up"}},
        {"Shift-Down", "\x1b[1;2B", {"Shift-Down"}},
        {"Alt-Right", "\x1b[1;3C", {"Alt-Right"}},
        {"Ctrl-Shift-Left", "\x1b[1;6D", {"Ctrl-Shift-Left"}},
        {"Ctrl-Delete", "\x1b[3;5~", {"Ctrl-Delete"}},
        {"Shift-F1", "\x1b[1;2P", {"Shift-F1"}},
        {"Shift-F5", "\x1b[15;2~", {"Shift-F5"}},
        {"rxvt Shift-Insert", "\x1b[2$", {"Shift-Insert"}},
        {"rxvt Ctrl-Delete", "\x1b[3^", {"Ctrl-Delete"}},
        {"rxvt Shift-Up", "\x1b[a", {"Shift-Up"}},
        {"rxvt Ctrl-Up", "\x1bOa", {"Ctrl-Up"}},
        {"keypad Enter", "\x1bOM", {"Enter"}},
        {"keypad digit", "\x1bOp", {"0"}},
        {"keypad point", "\x1bOn", {"."}},
        // Keys with their Unicode value
        {"CSI u Ctrl-a", "\x1b[97;5u", {"Ctrl-A"}},
        {"CSI u Enter", "\x1b[13u", {"Enter"}},
        // Alt as an Esc before the key
        {"Alt-.", "\x1b.", {"Alt-."}},
        {"Alt-9",
         "\x1b"
         "9",
         {"Alt-9"}},
        {"Alt-x", "\x1bx", {"Alt-x"}},
        {"Alt with UTF-8", "\x1b\xc3\xa9", {"Alt-\xc3\xa9"}},
        {"Alt-Backspace", "\x1b\x7f", {"Alt-Backspace"}},
        {"Alt-Enter", "\x1b\r", {"Alt-Enter"}},
        {"Ctrl-Alt-A", "\x1b\x01", {"Ctrl-Alt-A"}},
        {"Esc Esc then a sequence", "\x1b\x1b[A", {"Escape", "Up"}},
        // SGR mouse
        {"press", "\x1b[<0;5;3M", {"down 4,2"}},
        {"press, drag, release",
         "\x1b[<0;5;3M\x1b[<32;6;3M\x1b[<32;7;4M\x1b[<0;7;4m",
         {"down 4,2", "move 5,2", "move 6,3", "up 6,3"}},
        {"press with Shift held", "\x1b[<4;1;1M", {"down 0,0"}},
        {"motion without a press", "\x1b[<32;6;3M", {}},
        {"motion without any button", "\x1b[<35;6;3M", {}},
        {"release without a press", "\x1b[<0;6;3m", {}},
        {"right button", "\x1b[<2;1;1M\x1b[<2;1;1m", {}},
        {"middle button", "\x1b[<1;1;1M\x1b[<1;1;1m", {}},
        {"wheel up", "\x1b[<64;10;5M", {"scroll 9,4 -1"}},
        {"wheel down", "\x1b[<65;10;5M", {"scroll 9,4 1"}},
        {"a spin of the wheel is one scroll",
         "\x1b[<65;10;5M\x1b[<65;10;5M\x1b[<65;10;5M",
         {"scroll 9,4 3"}},
        {"a change of direction is another scroll",
         "\x1b[<65;10;5M\x1b[<64;10;5M",
         {"scroll 9,4 1", "scroll 9,4 -1"}},
        {"wheel with Ctrl", "\x1b[<80;2;2M", {"scroll 1,1 -1"}},
        {"sideways wheel", "\x1b[<66;2;2M", {}},
        {"column 0 is not a cell", "\x1b[<0;0;3M", {}},
        {"large coordinates", "\x1b[<0;300;200M", {"down 299,199"}},
        {"X10 press and release", x10(0, 4, 2) + x10(3, 4, 2), {"down 4,2", "up 4,2"}},
        {"X10 wheel", x10(65, 1, 1), {"scroll 1,1 1"}},
        // Bracketed paste
        {"paste", "\x1b[200~hello\x1b[201~", {"paste:hello"}},
        {"paste keeps control characters",
         "\x1b[200~a\r\nb\x1b[31mc\td\x1b[201~",
         {"paste:a\r\nb\x1b[31mc\td"}},
        {"paste then a key", "\x1b[200~ab\x1b[201~q", {"paste:ab", "q"}},
        {"a key then paste", "q\x1b[200~ab\x1b[201~", {"q", "paste:ab"}},
        {"empty paste", "\x1b[200~\x1b[201~", {}},
        {"paste with a near end marker", "\x1b[200~a\x1b[20b\x1b[201~", {"paste:a\x1b[20b"}},
        {"paste makes invalid UTF-8 valid",
         "\x1b[200~a\xff\xc3\xa9\x1b[201~",
         {"paste:a\xef\xbf\xbd\xc3\xa9"}},
        {"stray paste end", "\x1b[201~x", {"x"}},
        // Garbage is dropped, and what follows it still decodes
        {"lone continuation byte",
         "\x80"
         "a",
         {"a"}},
        {"invalid lead byte",
         "\xff"
         "a",
         {"a"}},
        {"lead byte without continuation", "\xc3(", {"("}},
        {"cut three-byte character",
         "\xe2\x82"
         "a",
         {"a"}},
        {"overlong form",
         "\xc0\xaf"
         "a",
         {"a"}},
        {"surrogate",
         "\xed\xa0\x80"
         "a",
         {"a"}},
        {"beyond U+10FFFF",
         "\xf4\x90\x80\x80"
         "a",
         {"a"}},
        {"C1 control as UTF-8",
         "\xc2\x9b"
         "a",
         {"a"}},
        {"raw C1 byte",
         "\x9b"
         "A",
         {"A"}},
        {"malformed CSI", "\x1b[1\x01", {"Ctrl-A"}},
        {"CSI with a control inside", "\x1b[\rx", {"Enter", "x"}},
        {"unknown CSI", "\x1b[99~\x1b[5x", {}},
        {"huge parameter", "\x1b[99999999999999999999;5A", {"Ctrl-Up"}},
        {"device attributes answer", "\x1b[?1;2c", {}},
        {"focus reports", "\x1b[I\x1b[O", {}},
        {"SGR mouse missing fields", "\x1b[<0;5M\x1b[<M", {}},
        {"linux console sequence cut by a control", "\x1b[[\x01", {"Ctrl-A"}},
        // A sequence longer than the decoder keeps goes as one unit, its final byte with it;
        // nothing of it becomes typed text, however the reads cut it
        {"longest kept sequence", "\x1b[" + std::string(59, '0') + "1;5Ax", {"Ctrl-Up", "x"}},
        {"one byte past the longest", "\x1b[" + std::string(60, '0') + "1;5Ax", {"x"}},
        {"over-long key", "\x1b[" + std::string(100, '1') + ";5Ax", {"x"}},
        {"over-long with intermediates",
         "\x1b[" + std::string(60, '1') + std::string(10, ' ') + "qx",
         {"x"}},
        {"over-long mouse report", "\x1b[<0;" + std::string(70, '9') + ";5Mx", {"x"}},
        {"over-long paste start", "\x1b[" + std::string(70, '0') + "200~ab", {"a", "b"}},
        {"over-long rxvt Shift", "\x1b[" + std::string(70, '2') + "$x", {"x"}},
        {"over-long cut by a control", "\x1b[" + std::string(70, '1') + "\x01x", {"Ctrl-A", "x"}},
        {"over-long SS3", "\x1bO" + std::string(70, '5') + "Ax", {"x"}},
        {"over-long SS3 cut by a control", "\x1bO" + std::string(70, '5') + "\ry", {"Enter", "y"}},
    };
    return table;
}

// The parameter is an index into cases().
class DecoderTable : public ::testing::TestWithParam<size_t> {};

TEST_P(DecoderTable, DecodesInOnePiece) {
    const Case& c = cases()[GetParam()];
    EXPECT_EQ(decodeWhole(c.bytes), c.expected) << c.what;
}

// A sequence split across reads at any point decodes as if it had come at once.
TEST_P(DecoderTable, DecodesByteByByte) {
    const Case& c = cases()[GetParam()];
    EXPECT_EQ(decodeBytewise(c.bytes), c.expected) << c.what;
}

// The range is half-open and covers every index. GoogleTest accepts only letters, digits and
// underscores in names, so everything else becomes "_" ("Alt-." turns into "Alt__"). The index
// prefix keeps two names apart when their descriptions differ only in punctuation.
INSTANTIATE_TEST_SUITE_P(Terminal, DecoderTable, ::testing::Range<size_t>(0, cases().size()),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                             std::string name = cases()[info.param].what;
                             for (char& ch : name) {
                                 // The cast avoids passing a negative char to isalnum, which is
                                 // undefined.
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) {
                                     ch = '_';
                                 }
                             }
                             return std::to_string(info.param) + "_" + name;
                         });

// Cases of the table that leave nothing behind (no held bytes, no Esc waiting, no paste or button
// under way), shown by decoding each twice in a row and then a release that no press went
// before: those may follow each other in any order.
std::vector<size_t> selfContainedCases() {
    // No button is down at this point, so this release must yield nothing; a case that left a
    // button pressed would gain an extra "up" event and fail the match.
    const std::string strayRelease = "\x1b[<0;1;1m";
    std::vector<size_t> found;
    for (size_t i = 0; i < cases().size(); ++i) {
        const Case& c = cases()[i];
        TerminalInputDecoder decoder;
        std::vector<UIEvent> events;
        // Doubling exposes state that a first run leaves for a second. Three wheel-down reports in
        // one case expect a single "scroll 9,4 3", so consecutive reports merge and that case
        // doubled does not give its expectation twice; such cases are left out.
        decoder.feed(c.bytes + c.bytes + strayRelease, events);
        Names twice = c.expected;
        twice.insert(twice.end(), c.expected.begin(), c.expected.end());
        if (decoder.heldBytes() == 0 && !decoder.hasPendingEscape() && !decoder.isPasting() &&
            describeAll(events) == twice) {
            found.push_back(i);
        }
    }
    return found;
}

// Cases joined in a random order and cut into reads at random points decode to the cases'
// expectations one after the other: no case's end leaks into the next, wherever a read ends.
TEST(TerminalInputDecoder, JoinedCasesSplitAnywhereDecodeAsTheirExpectations) {
    const std::vector<size_t> usable = selfContainedCases();
    // Guards against the filter quietly discarding most of the table and leaving the random test
    // little to mix.
    ASSERT_GT(usable.size(), cases().size() / 2) << "most of the table should be self-contained";
    // A fixed seed makes every run build the same 3000 rounds, so a failure reproduces; the
    // message names the joined cases and where each read ended.
    std::mt19937 random(20261212);
    // Both bounds are inclusive: 2 to 8 cases per round.
    std::uniform_int_distribution<size_t> pick(0, usable.size() - 1), count(2, 8);
    for (int round = 0; round < 3000; ++round) {
        std::string bytes;
        Names expected;
        std::string joined;
        for (size_t n = count(random); n > 0; --n) {
            const Case& c = cases()[usable[pick(random)]];
            bytes += c.bytes;
            expected.insert(expected.end(), c.expected.begin(), c.expected.end());
            joined += std::string(joined.empty() ? "" : " + ") + c.what;
        }
        std::vector<size_t> cuts;
        // Cuts may repeat or fall at 0, which feeds empty reads; the final cut at bytes.size()
        // makes sure every byte is fed. Cuts {3, 3, 10} over 10 bytes give reads of 3, 0 and 7
        // bytes.
        std::uniform_int_distribution<size_t> at(0, bytes.size());
        for (size_t n = std::uniform_int_distribution<size_t>(0, 6)(random); n > 0; --n) {
            cuts.push_back(at(random));
        }
        cuts.push_back(bytes.size());
        std::sort(cuts.begin(), cuts.end());
        TerminalInputDecoder decoder;
        std::vector<UIEvent> events;
        size_t from = 0;
        std::string reads;
        for (size_t cut : cuts) {
            decoder.feed(std::string_view(bytes).substr(from, cut - from), events);
            reads += std::to_string(cut) + " ";
            from = cut;
        }
        ASSERT_EQ(describeAll(events), expected) << joined << "; reads ending at " << reads;
        // Complete cases must leave nothing held, or the next input would be taken as the tail of
        // this round.
        ASSERT_EQ(decoder.heldBytes(), 0u) << joined;
    }
}

// What waits for the escape delay, and what the end of the delay makes of it.
struct TimeoutCase {
    const char* what;
    std::string first;
    // Events that feed yields before the delay ends; afterTimeout holds only what flush adds.
    Names beforeTimeout;
    Names afterTimeout;
};

// Each case must leave an Esc pending after feed, and flush must clear it. Esc followed by [ or O
// turns into Alt-[ or Alt-O, while a started sequence with parameters vanishes. The Down and z fed
// last show that flush leaves no partial state.
TEST(TerminalInputDecoder, EscapeDelayResolvesWhatWaits) {
    const std::vector<TimeoutCase> table = {
        {"lone Esc", "\x1b", {}, {"Escape"}},
        {"Esc [", "\x1b[", {}, {"Alt-["}},
        {"Esc O", "\x1bO", {}, {"Alt-O"}},
        {"unfinished CSI is dropped", "\x1b[1;", {}, {}},
        {"unfinished SS3 modifier is dropped", "\x1bO5", {}, {}},
        {"unfinished mouse report is dropped", "\x1b[<0;5", {}, {}},
        {"two Escs", "\x1b\x1b", {"Escape"}, {"Escape"}},
        {"Esc after a key", "a\x1b", {"a"}, {"Escape"}},
        {"Esc and an unfinished character", "\x1b\xc3", {}, {"Escape"}},
        {"unfinished over-long CSI is dropped", "\x1b[" + std::string(100, '7'), {}, {}},
        {"unfinished over-long SS3 is dropped", "\x1bO" + std::string(100, '7'), {}, {}},
    };
    for (const TimeoutCase& c : table) {
        TerminalInputDecoder decoder;
        std::vector<UIEvent> events;
        decoder.feed(c.first, events);
        EXPECT_EQ(describeAll(events), c.beforeTimeout) << c.what;
        EXPECT_TRUE(decoder.hasPendingEscape()) << c.what;
        events.clear();
        decoder.flush(events);
        EXPECT_EQ(describeAll(events), c.afterTimeout) << c.what;
        EXPECT_FALSE(decoder.hasPendingEscape()) << c.what;
        // The decoder goes on as before.
        events.clear();
        decoder.feed("\x1b[Bz", events);
        EXPECT_EQ(describeAll(events), (Names{"Down", "z"})) << c.what;
    }
}

// The rest of an over-long sequence is dropped as it comes, held nowhere, until its final byte or
// the escape delay: after the delay, digits are typed again.
TEST(TerminalInputDecoder, OverLongSequenceEndsAtTheDelay) {
    // Both the CSI and the SS3 form are tried. At 100 digits each is past the kept length, so
    // nothing is held, yet the Esc stays pending.
    for (const std::string& start :
         {"\x1b[" + std::string(100, '7'), "\x1bO" + std::string(100, '7')}) {
        TerminalInputDecoder decoder;
        std::vector<UIEvent> events;
        decoder.feed(start, events);
        EXPECT_EQ(decoder.heldBytes(), 0u);
        EXPECT_TRUE(decoder.hasPendingEscape()) << "no delay would end it";
        // These digits still belong to the dropped sequence, so they are not typed.
        decoder.feed("77", events);
        EXPECT_TRUE(events.empty()) << "its digits went on";
        decoder.flush(events);
        EXPECT_TRUE(events.empty());
        EXPECT_FALSE(decoder.hasPendingEscape());
        // Only after flush are digits keys again.
        decoder.feed("12", events);
        EXPECT_EQ(describeAll(events), (Names{"1", "2"}));
    }
}

// Complete input must leave no timer armed and nothing held, so a flush that comes anyway adds no
// event.
TEST(TerminalInputDecoder, NothingWaitsAfterCompleteInput) {
    for (std::string_view bytes : {"a", "\x1b[A", "\x1bx", "\xc3\xa9", "\x1b[200~x\x1b[201~"}) {
        TerminalInputDecoder decoder;
        std::vector<UIEvent> events;
        decoder.feed(bytes, events);
        EXPECT_FALSE(decoder.hasPendingEscape()) << bytes;
        EXPECT_EQ(decoder.heldBytes(), 0u) << bytes;
        size_t before = events.size();
        decoder.flush(events);
        EXPECT_EQ(events.size(), before) << "flush invented events for " << bytes;
    }
}

// The pending Esc stays armed through the parameters, and the final byte clears it, so the later
// flush adds no Escape.
TEST(TerminalInputDecoder, RestOfSequenceBeforeTheDelayWins) {
    TerminalInputDecoder decoder;
    std::vector<UIEvent> events;
    decoder.feed("\x1b", events);
    ASSERT_TRUE(decoder.hasPendingEscape());
    decoder.feed("[1;5", events);
    EXPECT_TRUE(decoder.hasPendingEscape());
    decoder.feed("A", events);
    EXPECT_FALSE(decoder.hasPendingEscape());
    decoder.flush(events);
    EXPECT_EQ(describeAll(events), (Names{"Ctrl-Up"}));
}

// An unfinished UTF-8 character arms no escape timer and survives a flush; the third byte
// completes it into one key.
TEST(TerminalInputDecoder, UnfinishedCharacterWaitsWithoutTheDelay) {
    TerminalInputDecoder decoder;
    std::vector<UIEvent> events;
    decoder.feed("\xe2\x82", events);
    EXPECT_FALSE(decoder.hasPendingEscape());  // no timer: the rest of a character follows
    decoder.flush(events);
    EXPECT_TRUE(events.empty());
    decoder.feed("\xac", events);
    EXPECT_EQ(describeAll(events), (Names{"\xe2\x82\xac"}));
}

// The Esc that begins the end marker arms no timer, so flush emits nothing in mid-paste. The
// marker split over three feeds is still recognised.
TEST(TerminalInputDecoder, PasteWaitsForItsEndWithoutTheDelay) {
    TerminalInputDecoder decoder;
    std::vector<UIEvent> events;
    decoder.feed("\x1b[200~abc\x1b", events);
    EXPECT_TRUE(decoder.isPasting());
    EXPECT_FALSE(decoder.hasPendingEscape());  // an Esc inside a paste is part of it
    decoder.flush(events);
    EXPECT_TRUE(events.empty());
    decoder.feed("[20", events);
    decoder.feed("1~", events);
    EXPECT_FALSE(decoder.isPasting());
    EXPECT_EQ(describeAll(events), (Names{"paste:abc"}));
}

// Builds at least 1 MiB of lines that mix tabs, UTF-8 and colour sequences, all of which the paste
// must keep verbatim.
TEST(TerminalInputDecoder, LargePasteInSmallReadsIsOneEvent) {
    std::string text;
    for (int i = 0; text.size() < (1u << 20); ++i) {
        text += "line " + std::to_string(i) + "\t\xc3\xa9\x1b[31m\r\n";
    }
    std::string bytes = "\x1b[200~" + text + "\x1b[201~";
    TerminalInputDecoder decoder;
    std::vector<UIEvent> events;
    for (size_t i = 0; i < bytes.size(); i += 4093) {  // reads that cut the markers anywhere
        decoder.feed(std::string_view(bytes).substr(i, 4093), events);
        // A read of 4093 bytes can end inside the six-byte end marker Esc [ 2 0 1 ~. At most five
        // bytes held therefore means only a partial marker is held back, never pasted text.
        EXPECT_LE(decoder.heldBytes(), 5u);
    }
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].type, UIEvent::Type::paste);
    // Compared with == inside EXPECT_TRUE, so a mismatch does not print a megabyte of text.
    EXPECT_TRUE(events[0].text == text);
}

// 20000 rounds of 1 to 40 bytes from a fixed seed. About half of the bytes are drawn from the
// interesting set, the rest are any byte value. One decoder runs throughout, so the state left by
// the noise carries over from round to round.
TEST(TerminalInputDecoder, GarbageNeverGrowsTheBufferOrStopsDecoding) {
    std::mt19937 random(12345);
    std::uniform_int_distribution<int> byte(0, 255), chunk(1, 40);
    // Bytes biased towards the ones that start and continue sequences.
    const std::string interesting = "\x1b[<;0123456789MmO~$^@u\x80\xc3\xe2\xf0";
    TerminalInputDecoder decoder;
    std::vector<UIEvent> events;
    for (int round = 0; round < 20000; ++round) {
        std::string bytes;
        int n = chunk(random);
        for (int i = 0; i < n; ++i) {
            int b = byte(random);
            bytes += b < 128 ? interesting[static_cast<size_t>(b) % interesting.size()]
                             : static_cast<char>(byte(random));
        }
        decoder.feed(bytes, events);
        // Staying under 80 bytes shows that noise cannot grow the held buffer without bound.
        EXPECT_LT(decoder.heldBytes(), 80u);
        // Every seventh round flushes, as an escape timeout would, so pending states are resolved
        // as well as extended.
        if (round % 7 == 0) {
            decoder.flush(events);
        }
        events.clear();
    }
    // Whatever state the noise left: end a paste it may have started, let an Esc time out.
    decoder.feed("\x1b[201~", events);
    // Resolves any Esc that the paste end or the noise left pending, so the decoder is idle before
    // q.
    decoder.flush(events);
    events.clear();
    decoder.feed("q", events);
    decoder.flush(events);
    // Only the last event is checked, since leftovers of the noise may come out first.
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(describe(events.back()), "q");
}

// After reset, the motion and release yield nothing, as they would with no press, and x comes out
// as a key rather than as pasted text.
TEST(TerminalInputDecoder, ResetForgetsPressedButtonAndPaste) {
    TerminalInputDecoder decoder;
    std::vector<UIEvent> events;
    decoder.feed("\x1b[<0;1;1M\x1b[200~abc", events);
    decoder.reset();
    events.clear();
    decoder.feed("\x1b[<32;2;2M\x1b[<0;2;2mx", events);
    EXPECT_EQ(describeAll(events), (Names{"x"}));
}

}  // namespace
