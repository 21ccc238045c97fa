// The list goes to the store in pieces, escaped as they come; the file must say byte for byte
// what encoding the whole text and storing it always said.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "ListData/ListHistory.h"
#include "ListData/ListStore.h"
#include "Platform/Foundation/DefaultsJSON.h"
#include "Platform/Foundation/NSUserDefaults.h"
#include "tests/Support/Support.h"

namespace {

// A named list of products; the name goes to SCOPED_TRACE, so a failure says which list broke.
struct Case {
    const char* name;
    std::vector<Product> products;
};

// Lists that strain escaping and piecing: quotes, backslashes, control bytes, a tab and a line
// feed inside names, valid and invalid UTF-8, one name longer than kProductsTextPiece, and 5000
// entries.
std::vector<Case> awkwardLists() {
    std::string controls;
    // Every byte from 1 to 0x1f except tab and line feed, which get their own case; 0x7f is
    // appended where this is used.
    for (int c = 1; c < 0x20; ++c) {
        if (c != '\t' && c != '\n') {
            controls += static_cast<char>(c);
        }
    }
    std::vector<Product> many;
    // Each name holds a quote, a backslash and a two-byte character, so escapes recur through a
    // long text; prices run 0.00 to 49.99 and even entries are bought.
    for (int i = 0; i < 5000; ++i) {
        many.push_back({"\"Caf\xc3\xa9\" \\ " + std::to_string(i), i, 0.01f * static_cast<float>(i),
                        i % 2 == 0});
    }
    return {
        {"empty list", {}},
        {"one entry", {{"Milk", 2, 1.5f, false}}},
        {"quotes", {{"12\" pizza", 1, 7.5f, true}, {"\"", 1, 1.0f, false}}},
        {"backslashes", {{"C:\\shopping\\", 1, 1.0f, false}, {"\\\\", 2, 2.0f, true}}},
        {"control characters", {{controls + "\x7f", 1, 1.0f, false}, {"a\rb", 1, 1.0f, false}}},
        {"tab and line feed in a name",
         {{"Tab\there", 1, 1.0f, false}, {"two\nlines", 1, 1.0f, true}}},
        {"UTF-8", {{"\xc4\x8d\x65rstv\xc3\xa9 \xe6\x9c\xa8 \xf0\x9f\xa5\x9a", 12, 0.3f, false}}},
        {"invalid UTF-8",
         {{"bad\xff", 1, 1.0f, false},
          {"cut\xe2\x82", 1, 1.0f, false},
          {"\xed\xa0\x80", 1, 1.0f, true}}},
        {"a name longer than a piece",
         {{std::string(kProductsTextPiece + 100, 'n') + "\xc3\xa9", 1, 1.0f, false}}},
        {"many entries", many},
    };
}

TEST(StoreBytes, TheListInPiecesIsStoredAsTheWholeTextWasStored) {
    support::TemporaryFolder folder;
    const std::string file = folder.path() + "/defaults.json";
    for (const Case& c : awkwardLists()) {
        SCOPED_TRACE(c.name);
        // As the list was always stored: the whole text, then the store's JSON.
        const std::string text = DefaultsJSON::replaceInvalidUTF8(textFromProducts(c.products));
        const ListHistory history;
        const std::string expected =
            nlohmann::json({{"productsDB", text}, {"productsHistory", history.text(text)}}).dump();

        // As the list screen stores it now.
        std::remove(file.c_str());
        NSUserDefaults store(file);
        // Fed each piece the store passes to the third callback, so the history built from its
        // value must equal the one built from the whole text.
        ListTextFingerprint fingerprint;
        store.setObjectForKeyInPieces(
            "productsDB",
            [&](const DefaultsJSON::PieceSink& sink) {
                textFromProductsInPieces(c.products, sink);
            },
            [&](std::string_view piece) { fingerprint.add(piece); });
        store.setObjectForKey(history.text(fingerprint.value()), "productsHistory");
        // The file is compared byte for byte with nlohmann's dump, so the key order and escaping
        // must match it too.
        ASSERT_TRUE(store.synchronize());
        EXPECT_EQ(support::readFile(file), expected);

        // Read back as the list screen reads it: the same entries as from the whole text.
        NSUserDefaults reread(file);
        ProductsTextReader reader;
        // The totals are handed to the reader through expect before any piece is read, in the
        // order the list screen uses.
        const std::optional<NSUserDefaults::TextCounts> counts =
            reread.countLineFeedsAndTabs("productsDB");
        ASSERT_TRUE(counts.has_value());
        reader.expect(counts->lineFeeds, counts->tabs);
        reread.objectForKeyInPieces("productsDB", [&](std::string_view p) { reader.read(p); });
        const std::vector<Product> read = reader.finish();
        const std::vector<Product> whole = productsFromText(text);
        // Fields are compared one by one; prices are compared exactly, since both sides parse the
        // same text.
        ASSERT_EQ(read.size(), whole.size());
        for (std::size_t i = 0; i < read.size(); ++i) {
            EXPECT_EQ(read[i].productName, whole[i].productName);
            EXPECT_EQ(read[i].quantity, whole[i].quantity);
            EXPECT_EQ(read[i].price, whole[i].price);
            EXPECT_EQ(read[i].bought, whole[i].bought);
        }
    }
}

}  // namespace
