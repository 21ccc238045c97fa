/*
 * Checks that the store's piecewise paths give exactly what its whole-text paths give. The pieces
 * from textFromProductsInPieces must join into the output of textFromProducts. A
 * ProductsTextReader fed any cut of a text must return what productsFromText returns. A
 * ListTextFingerprint fed any cut must equal listTextFingerprint of the whole. The shared awkward
 * lists run through both the writer and the reader tests. Further tests cover the lines the reader
 * skips, the room it reserves, and a history that names its list by the size-first fingerprint.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "ListData/ListHistory.h"
#include "ListData/ListStore.h"
#include "ProductTesting.h"
#include "tests/Support/Support.h"

namespace {

using Products = std::vector<Product>;

// Names carry quotes and non-ASCII bytes, quantities start at -7 and prices step by 0.37, with
// every third entry bought; for example i = 3 gives quantity -4, price 1.11 and bought.
Products manyEntries(std::size_t count) {
    Products products;
    for (std::size_t i = 0; i < count; ++i) {
        products.push_back({"Entry \"" + std::to_string(i) + "\" caf\xc3\xa9",
                            static_cast<int32_t>(i) - 7, static_cast<float>(i) * 0.37f,
                            i % 3 == 0});
    }
    return products;
}

// The name only labels the case through SCOPED_TRACE; the products are what the tests write and
// read.
struct ListCase {
    const char* name;
    Products products;
};

// Names that the store's escaping and the reader's splitting must both leave alone.
std::vector<ListCase> awkwardLists() {
    // The long name is 2 * kProductsTextPiece + 5 bytes, so its line cannot fit in any piece, and
    // the 6000-entry list has to span many pieces.
    return {
        {"empty", {}},
        {"one entry", {{"Milk", 2, 1.5f, false}}},
        {"empty name", {{"", 0, 0.0f, true}}},
        {"quotes and backslashes", {{"5\" \\ pipe \\\"", 1, 2.0f, false}}},
        {"control characters",
         {{std::string("bell\a nul") + '\0' + " esc\x1b[31m cr\r del\x7f", 3, 0.5f, true}}},
        {"UTF-8", {{"\xc5\xbe\xc3\xa1\xc4\x8d \xe4\xb8\xad \xf0\x9f\x8d\x9e", 1, 1.0f, false}}},
        {"invalid UTF-8", {{"a\xff\xc3 b\xed\xa0\x80 \xf0\x9f\x8d", 1, 1.0f, false}}},
        {"a line longer than a piece",
         {{"short", 1, 1.0f, false},
          {std::string(kProductsTextPiece * 2 + 5, 'x'), 1, 1.0f, true},
          {"after", 1, 1.0f, false}}},
        {"many entries over many pieces", manyEntries(6000)},
    };
}

// Concatenates the pieces in order, so the piecewise output can be compared byte for byte with the
// whole text.
std::string joined(const std::vector<std::string>& pieces) {
    std::string text;
    for (const std::string& piece : pieces) {
        text += piece;
    }
    return text;
}

TEST(ListStorePieces, ThePiecesAreTheWholeTextCutAtLineEnds) {
    for (const ListCase& c : awkwardLists()) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> pieces;
        // Each view is copied into a string at once, so the test does not rely on it staying valid
        // after the callback returns.
        textFromProductsInPieces(c.products,
                                 [&](std::string_view piece) { pieces.emplace_back(piece); });
        EXPECT_EQ(joined(pieces), textFromProducts(c.products));
        // Every piece after the first must begin with the line feed that ends the line before it,
        // so no cut falls inside a line. A piece longer than kProductsTextPiece is allowed only if
        // it holds one line, with no line feed past its first byte.
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            EXPECT_FALSE(pieces[i].empty());
            if (i > 0) {
                EXPECT_EQ(pieces[i].front(), '\n') << "piece " << i << " starts inside a line";
            }
            if (pieces[i].size() > kProductsTextPiece) {
                EXPECT_EQ(pieces[i].find('\n', 1), std::string::npos)
                    << "piece " << i << " is long but holds more than one line";
            }
        }
    }
}

using support::cut;

// What the store counts in the text it keeps, told to the reader.
void expectCountsOf(ProductsTextReader& reader, std::string_view text) {
    // The reader is told the text's count of line feeds and of tabs; for example, "
    // \t2\t1.50\tMilk\n" gives 1 and 3.
    reader.expect(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')),
                  static_cast<std::size_t>(std::count(text.begin(), text.end(), '\t')));
}

TEST(ProductsTextReader, ReadsWhatProductsFromTextReadsHoweverTheTextIsCut) {
    std::vector<std::string> texts = {
        "",
        "\n",
        "\n\n \t1\t2\t\n",
        " \t2\t1.50\tMilk",
        "bought\t1\t0.30\tEggs\tand more\n\nno tabs here\n \t7x\t1,50\tBread\n",
        "short\tline\n \t-3\t0\tlast line without end",
    };
    for (const ListCase& c : awkwardLists()) {
        texts.push_back(textFromProducts(c.products));
    }
    for (const std::string& text : texts) {
        const Products expected = productsFromText(text);
        // Pieces of 1, 2 and 5 bytes put cuts inside every field and separator. The size
        // text.size() + 1 hands over the whole text as one piece.
        for (std::size_t size :
             {std::size_t{1}, std::size_t{2}, std::size_t{5}, std::size_t{4096}, text.size() + 1}) {
            SCOPED_TRACE(text.substr(0, 40) + " in pieces of " + std::to_string(size));
            // Each cut is read both with and without the counts, so the result must not depend on
            // expect having been called.
            for (const bool told : {true, false}) {
                ProductsTextReader reader;
                if (told) {
                    expectCountsOf(reader, text);
                }
                for (std::string_view piece : cut(text, size)) {
                    reader.read(piece);
                }
                const Products read = reader.finish();
                EXPECT_EQ(read, expected);
                if (told) {
                    // Told the counts first, the list is allocated once, at its size.
                    EXPECT_EQ(read.capacity(), read.size());
                }
            }
        }
    }
}

// A line that holds fewer than four fields is no entry, but it is handed back as it was, however
// the text came: the list screen has such lines kept aside before a write drops them. Empty lines
// hold nothing and are not handed back.
TEST(ProductsTextReader, HandsBackTheLinesItSkippedAsTheyWere) {
    // This line is longer than the 17-byte pieces below, so the skipped line the reader hands back
    // has to be put together from several pieces.
    const std::string longShort = "a hand-written line far longer than sixteen bytes\twith a tab";
    struct Case {
        std::string text;
        std::vector<std::string> skipped;
    };
    // Only line feeds end a line, so the "\r" stays in "short\tline\r". The line "\t\t" has three
    // empty fields and is skipped, while " \t1\t1\t" has four fields with an empty name, so it is
    // an entry.
    const std::vector<Case> cases = {
        {"", {}},
        {"\n\n", {}},
        {" \t2\t1.50\tMilk\nbought\t1\t0.30\tEggs\tand more", {}},
        {"Bread\n \t2\t1.50\tMilk", {"Bread"}},
        {" \t2\t1.50\tMilk\n\n" + longShort + "\n \t1\t1\t\n\t\t\n ", {longShort, "\t\t", " "}},
        {"short\tline\r\n \t-3\t0\tlast line without end\nx", {"short\tline\r", "x"}},
        {textFromProducts(manyEntries(3000)) + "\nthe end", {"the end"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> whole;
        // The overload with an output vector collects the skipped lines and must still return the
        // same products as the plain form.
        EXPECT_EQ(productsFromText(c.text, whole), productsFromText(c.text));
        EXPECT_EQ(whole, c.skipped) << "read whole";
        for (std::size_t size :
             {std::size_t{1}, std::size_t{3}, std::size_t{17}, c.text.size() + 1}) {
            SCOPED_TRACE(c.text.substr(0, 30) + " in pieces of " + std::to_string(size));
            ProductsTextReader reader;
            expectCountsOf(reader, c.text);
            for (std::string_view piece : cut(c.text, size)) {
                reader.read(piece);
            }
            EXPECT_EQ(reader.finish(), productsFromText(c.text));
            // takeSkippedLines moves the lines out, so a second call finds nothing left.
            EXPECT_EQ(reader.takeSkippedLines(), c.skipped);
            EXPECT_TRUE(reader.takeSkippedLines().empty()) << "handed over once";
        }
    }
}

// The room handed out before reading is where the list is read into: a caller that makes it
// ready must not be making ready memory the list then leaves.
TEST(ProductsTextReader, TheRoomGivenBeforeReadingIsWhereTheListGoes) {
    // The last awkward list holds 6000 entries, and the added unterminated line makes 6001, so
    // more than one entry is certain.
    const std::string text = textFromProducts(awkwardLists().back().products) + "\n \t1\t2\tlast";
    const Products expected = productsFromText(text);
    ASSERT_GT(expected.size(), 1u);
    ProductsTextReader reader;
    expectCountsOf(reader, text);
    // The room is taken before any byte is read; the counts alone size it to exactly the entries
    // the text holds.
    const std::span<std::byte> room = reader.room();
    EXPECT_EQ(room.size(), expected.size() * sizeof(Product));
    for (std::string_view piece : cut(text, 5)) {
        reader.read(piece);
    }
    const Products read = reader.finish();
    EXPECT_EQ(read, expected);
    // The same address shows the list was built in place inside the room, not moved elsewhere
    // afterwards.
    EXPECT_EQ(static_cast<const void*>(read.data()), static_cast<const void*>(room.data()));
    ProductsTextReader untold;
    EXPECT_TRUE(untold.room().empty()) << "nothing known, nothing reserved";
}

// The fingerprint is compared across many cuts and against texts that differ by a byte or by
// trailing zero bytes.
TEST(ListTextFingerprint, IsTheSameHoweverTheTextIsCutAndTellsTextsApart) {
    const std::string text = textFromProducts(manyEntries(50));
    const uint64_t whole = listTextFingerprint(text);
    // Sizes of 15, 16 and 17 put cuts just before, on and just after a 16-byte boundary.
    for (std::size_t size : {std::size_t{1}, std::size_t{3}, std::size_t{15}, std::size_t{16},
                             std::size_t{17}, std::size_t{1000}}) {
        ListTextFingerprint pieces;
        for (std::string_view piece : cut(text, size)) {
            pieces.add(piece);
        }
        EXPECT_EQ(pieces.value(), whole) << "pieces of " << size;
    }
    // Texts that differ only by trailing zero bytes pack into the same last word: the size
    // must tell them apart.
    EXPECT_NE(listTextFingerprint("a"), listTextFingerprint(std::string("a\0", 2)));
    // An empty text and sixteen zero bytes must differ, which only the size can decide.
    EXPECT_NE(listTextFingerprint(""), listTextFingerprint(std::string(16, '\0')));
    EXPECT_NE(listTextFingerprint(text), listTextFingerprint(text + "x"));
}

// The expected values are fixed constants, so any change in how the size-first form mixes bytes
// breaks this test.
TEST(ListTextFingerprint, TheOlderFormIsTheOneTheFirstHistoriesWereWrittenWith) {
    // Values written by the first stored histories, which took the size first.
    struct Case {
        std::string text;
        uint64_t value;
    };
    const std::vector<Case> cases = {
        {"", 0x67e5f546b099b428ull},
        {" \t2\t1.50\tMilk", 0x5f2ef6f1ce67226bull},
        {"bought\t1\t0.30\tEggs\n \t12\t2.25\tBread, wholegrain 750 g", 0xaa52bdcf6dc89651ull},
    };
    for (const Case& c : cases) {
        // Cuts of 1 and 7 bytes and one whole piece must all give the same stored value.
        for (std::size_t size : {std::size_t{1}, std::size_t{7}, c.text.size() + 1}) {
            ListTextFingerprint older = ListTextFingerprint::sizeFirst(c.text.size());
            for (std::string_view piece : cut(c.text, size)) {
                older.add(piece);
            }
            EXPECT_EQ(older.value(), c.value) << c.text << " in pieces of " << size;
        }
    }
}

TEST(ListHistory, AHistoryWrittenWithTheOlderFingerprintIsStillRead) {
    const std::string list = " \t2\t1.50\tMilk\nbought\t1\t0.30\tEggs";
    ListTextFingerprint older = ListTextFingerprint::sizeFirst(list.size());
    older.add(list);
    char hex[17];
    // "%016llx" writes the 64-bit value as exactly 16 hex digits, and with the terminator it fills
    // hex[17].
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(older.value()));
    // A header line that names the list by its size-first fingerprint is followed by one tick
    // line, which is the single undo counted below.
    const std::string stored = std::string("cestovo-history\t1\t") + hex + "\t1\ntick\t1\t1\t0\n";

    // sizeFirstFingerprint reports that the header uses the older form, so fromText checks the
    // list against that form.
    ASSERT_TRUE(ListHistory::sizeFirstFingerprint(stored));
    std::string why;
    const std::optional<ListHistory> read = ListHistory::fromText(stored, list, &why);
    ASSERT_TRUE(read) << why;
    EXPECT_EQ(read->undoCount(), 1u);
    // One extra byte changes the fingerprint, so the history no longer matches the list and is
    // rejected.
    EXPECT_FALSE(ListHistory::fromText(stored, list + "x", &why));

    // Written again, it names the list by the current fingerprint.
    const std::string rewritten = read->text(list);
    // After the rewrite the history matches only the current fingerprint of the same text, not the
    // older value.
    EXPECT_FALSE(ListHistory::sizeFirstFingerprint(rewritten));
    EXPECT_TRUE(ListHistory::fromText(rewritten, listTextFingerprint(list), nullptr));
    EXPECT_FALSE(ListHistory::fromText(rewritten, older.value(), nullptr));
}

}  // namespace
