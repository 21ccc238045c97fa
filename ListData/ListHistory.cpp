/*
 * Keeps the list's undo and redo stacks, checks and applies each change forward or backward on a
 * list of products, and writes the whole history as text and reads it back. record encodes a
 * change once and keeps that text beside it, so the byte total and the stored text need no second
 * encoding; trim then drops the oldest changes, and noteStored later adds the fingerprint of the
 * list written after the newest change. text writes a header that names the list by fingerprint,
 * then every change, and fromText reads it back only when that fingerprint matches the list stored
 * beside it. The apply methods index the list unchecked, so fitsForward or fitsBackward must hold
 * first. ListTextFingerprint hashes the list text piece by piece, so a writer can take it while
 * the text goes by.
 */
#include "ListData/ListHistory.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstring>
#include <utility>

#include "ListData/FixedText.h"
#include "ListData/ListStore.h"
#include "ListData/NumberText.h"

namespace {

// The first field of the header line; fromText refuses any text whose header starts otherwise.
constexpr std::string_view kMagic = "cestovo-history";
// Version 2 names the list by a fingerprint that takes the text's size last, so that a writer
// can take it while the text goes by; version 1 took the size first. Version 3 adds to every
// change the fingerprint of the list after it and the device that made it, and the merge mark.
constexpr int kVersion = 3;
// Only version 1 histories fingerprint the list with its size first; fromText picks
// ListTextFingerprint::sizeFirst for them.
constexpr int kSizeFirstVersion = 1;
// Changes of versions 1 and 2 have four fields, without the list-after fingerprint and the device,
// and fromText refuses a merge mark in them.
constexpr int kWithoutDevicesVersion = 2;

// Pairs each change kind with the word stored for it; kindName and kindNamed search the same
// table, so a word written is read back as the same kind.
struct KindName {
    ListChange::Kind kind;
    std::string_view name;
};
constexpr KindName kKindNames[] = {
    {ListChange::Kind::tick, "tick"},           {ListChange::Kind::add, "add"},
    {ListChange::Kind::edit, "edit"},           {ListChange::Kind::deletion, "delete"},
    {ListChange::Kind::move, "move"},           {ListChange::Kind::removeBought, "removeBought"},
    {ListChange::Kind::untickAll, "untickAll"}, {ListChange::Kind::merge, "merge"},
};

std::string_view kindName(ListChange::Kind kind) {
    for (const KindName& entry : kKindNames) {
        if (entry.kind == kind) {
            return entry.name;
        }
    }
    // Reached only for a kind missing from the table; kindNamed does not know "?", so fromText
    // would refuse such a line as not a change.
    return "?";
}

std::optional<ListChange::Kind> kindNamed(std::string_view name) {
    for (const KindName& entry : kKindNames) {
        if (entry.name == name) {
            return entry.kind;
        }
    }
    // Nothing for a word that names no kind; fromText then refuses the line as not a change.
    return std::nullopt;
}

bool inList(const std::vector<Product>& list, int32_t row) {
    // The row is checked against 0 before the cast, so a negative row cannot wrap to a huge size
    // and pass.
    return row >= 0 && static_cast<std::size_t>(row) < list.size();
}

// Positions that may take an insertion: one past the end included.
bool insertable(const std::vector<Product>& list, int32_t row) {
    return row >= 0 && static_cast<std::size_t>(row) <= list.size();
}

const Product& at(const std::vector<Product>& list, int32_t row) {
    // Callers check the row with inList first; nothing is checked here.
    return list[static_cast<std::size_t>(row)];
}

Product& at(std::vector<Product>& list, int32_t row) {
    return list[static_cast<std::size_t>(row)];
}

// Moves the entry at `from` to `to`, shifting those between by one; both must be in the list, and
// equal rows change nothing. Example on ABCD: from 1 to 3 rotates B to the end, giving ACDB; from
// 3 to 1 rotates D ahead of B and C, giving ADBC.
void moveEntry(std::vector<Product>& list, int32_t from, int32_t to) {
    const auto first = list.begin();
    if (from < to) {
        std::rotate(first + from, first + from + 1, first + to + 1);
    } else if (to < from) {
        std::rotate(first + to, first + from, first + from + 1);
    }
}

std::string productWords(const Product& product) {
    return product.productName.empty() ? std::string("An unnamed product") : product.productName;
}

// Example: count 1 with "product" gives "1 product"; count 3 with "products" gives "3 products".
std::string countWords(std::size_t count, std::string_view one, std::string_view many) {
    std::string text = std::to_string(count);
    text += ' ';
    text += count == 1 ? one : many;
    return text;
}

// --- The stored form -------------------------------------------------------------------------

// A name in a record keeps every character: tabs, line feeds and backslashes are escaped.
void appendEscapedName(std::string& out, std::string_view name) {
    // Each backslash is doubled, so a name holding a backslash followed by "t" is written with two
    // backslashes and never read back as a tab. A carriage return is not escaped and stays as it
    // is.
    for (char c : name) {
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\n':
                out += "\\n";
                break;
            default:
                out += c;
        }
    }
}

// Reverses appendEscapedName; any backslash not followed by a backslash, "t" or "n" makes the
// whole name unreadable, and nothing is returned.
std::optional<std::string> unescapedName(std::string_view text) {
    std::string name;
    name.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            name += text[i];
            continue;
        }
        // A backslash as the last character has nothing to escape, so the name is refused.
        if (++i == text.size()) {
            return std::nullopt;
        }
        switch (text[i]) {
            case '\\':
                name += '\\';
                break;
            case 't':
                name += '\t';
                break;
            case 'n':
                name += '\n';
                break;
            default:
                return std::nullopt;
        }
    }
    return name;
}

// An entry as the list stores it ("mark\tquantity\tprice\tname"), its name escaped.
void appendProduct(std::string& out, const Product& product) {
    // The mark is "bought" or a single space; productFrom accepts only these two.
    out += product.bought ? "bought" : " ";
    out += '\t';
    appendInt(out, product.quantity);
    out += '\t';
    appendFixed2(out, product.price);
    out += '\t';
    appendEscapedName(out, product.productName);
}

// Sixteen lowercase hex digits, most significant first and padded with zeros: 0x1f gives fifteen
// zeros then "1f". fingerprintFrom accepts exactly this form.
std::string fingerprintText(uint64_t fingerprint) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text(16, '0');
    for (int i = 15; i >= 0; --i) {
        text[static_cast<std::size_t>(i)] = kDigits[fingerprint & 0xf];
        fingerprint >>= 4;
    }
    return text;
}

std::optional<uint64_t> fingerprintFrom(std::string_view text) {
    // Any other length, and uppercase digits below, are refused, so every fingerprint has only one
    // accepted text.
    if (text.size() != 16) {
        return std::nullopt;
    }
    uint64_t value = 0;
    for (char c : text) {
        const bool digit = c >= '0' && c <= '9';
        if (!digit && !(c >= 'a' && c <= 'f')) {
            return std::nullopt;
        }
        value = (value << 4) | static_cast<uint64_t>(digit ? c - '0' : c - 'a' + 10);
    }
    return value;
}

// A change's first line: kind, two numbers, the count of lines that follow, the fingerprint of
// the list after it ("-" while unknown) and the device that made it (escaped as names are).
void appendLine(std::string& out, const ListChange& change, int64_t a, int64_t b, std::size_t n) {
    // The fields in order: kind, the two numbers, the count of lines that follow, the list-after
    // fingerprint or "-", and the escaped device; fromText expects six fields for the current
    // version.
    out += kindName(change.kind);
    out += '\t';
    out += std::to_string(a);
    out += '\t';
    out += std::to_string(b);
    out += '\t';
    out += std::to_string(n);
    out += '\t';
    out += change.after ? fingerprintText(*change.after) : std::string("-");
    out += '\t';
    appendEscapedName(out, change.device);
    out += '\n';
}

std::string encode(const ListChange& change) {
    std::string out;
    // The numbers per kind: a tick stores its row and 1 or 0, a move its row and destination, and
    // the kinds that hold entries or positions store them one per following line, with their count
    // as the third number. A merge mark writes one line, the fingerprint it took in.
    switch (change.kind) {
        case ListChange::Kind::tick:
            appendLine(out, change, change.row, change.bought ? 1 : 0, 0);
            break;
        case ListChange::Kind::move:
            appendLine(out, change, change.row, change.to, 0);
            break;
        case ListChange::Kind::add:
        case ListChange::Kind::edit:
        case ListChange::Kind::deletion:
            // An edit holds two entries, the one before and the one after; a deletion holds the
            // entry it removed; an addition holds one entry or more.
            appendLine(out, change, change.row, 0, change.products.size());
            for (const Product& product : change.products) {
                appendProduct(out, product);
                out += '\n';
            }
            break;
        case ListChange::Kind::removeBought:
            appendLine(out, change, 0, 0, change.rows.size());
            // Positions and removed entries are paired by index, so rows and products are read as
            // lists of one length.
            for (std::size_t i = 0; i < change.rows.size(); ++i) {
                appendInt(out, change.rows[i]);
                out += '\t';
                appendProduct(out, change.products[i]);
                out += '\n';
            }
            break;
        case ListChange::Kind::untickAll:
            appendLine(out, change, 0, 0, change.rows.size());
            for (int32_t row : change.rows) {
                appendInt(out, row);
                out += '\n';
            }
            break;
        case ListChange::Kind::merge:
            appendLine(out, change, 0, 0, 1);
            out += fingerprintText(change.mergedIn);
            out += '\n';
            break;
    }
    return out;
}

// Reads the stored history line by line; every fault names the line it was found on.
class Reader {
  public:
    // Only a view is held: the text must outlive the reader.
    explicit Reader(std::string_view text) : text_(text) {}

    bool atEnd() const { return pos_ >= text_.size(); }
    std::size_t lineNumber() const { return line_; }

    // Returns the next line without its line feed and counts it. Nothing at the end, or when the
    // rest of the text has no line feed, so a cut final line is never taken as whole.
    std::optional<std::string_view> line() {
        if (atEnd()) {
            return std::nullopt;
        }
        const std::size_t end = text_.find('\n', pos_);
        if (end == std::string_view::npos) {
            return std::nullopt;  // every line, the last included, ends with a line feed
        }
        std::string_view result = text_.substr(pos_, end - pos_);
        pos_ = end + 1;
        ++line_;
        return result;
    }

  private:
    std::string_view text_;
    std::size_t pos_ = 0;
    std::size_t line_ = 0;
};

// Splits on tabs into at most `most` parts, the last keeping any further tabs. Callers ask for one
// more part than they expect, so an extra field shows as one part too many: with most 5, a line of
// four fields gives four parts and one of six gives five.
std::vector<std::string_view> fields(std::string_view line, std::size_t most) {
    std::vector<std::string_view> result;
    while (result.size() + 1 < most) {
        const std::size_t tab = line.find('\t');
        if (tab == std::string_view::npos) {
            break;
        }
        result.push_back(line.substr(0, tab));
        line.remove_prefix(tab + 1);
    }
    result.push_back(line);
    return result;
}

// Whole numbers as this file writes them: digits with an optional "-", nothing around them.
template <typename Int>
std::optional<Int> strictNumber(std::string_view text) {
    // Example: "12" and "-3" give numbers; "", " 12", "12 ", "+12" and a value beyond the type's
    // range give nothing; an unsigned type also refuses "-3".
    Int value{};
    const char* first = text.data();
    const char* last = first + text.size();
    auto [end, error] = std::from_chars(first, last, value);
    if (text.empty() || error != std::errc() || end != last || text[0] == '+') {
        return std::nullopt;
    }
    return value;
}

// An entry line must hold exactly the four fields appendProduct writes; extra tabs stay within the
// name field and are kept there.
std::optional<Product> productFrom(std::string_view line) {
    const std::vector<std::string_view> parts = fields(line, 4);
    if (parts.size() != 4 || (parts[0] != "bought" && parts[0] != " ")) {
        return std::nullopt;
    }
    std::optional<int32_t> quantity = strictNumber<int32_t>(parts[1]);
    std::optional<std::string> name = unescapedName(parts[3]);
    // An empty price is refused before floatValue sees it.
    if (!quantity || !name || parts[2].empty()) {
        return std::nullopt;
    }
    Product product;
    product.bought = parts[0] == "bought";
    product.quantity = *quantity;
    product.price = floatValue(parts[2]);
    product.productName = std::move(*name);
    return product;
}

}  // namespace

// --- Fingerprint ------------------------------------------------------------------------------

namespace {

// Both lanes share these two multipliers, and value uses the second again when it folds in the
// size.
constexpr uint64_t kLaneMultiplier1 = 0x9e3779b97f4a7c15ull;
constexpr uint64_t kLaneMultiplier2 = 0xc2b2ae3d27d4eb4full;

// Reads eight bytes as a little-endian word on any machine, so the fingerprint is the same
// everywhere; memcpy reads a word at any alignment.
uint64_t loadWord(const char* p) {
    uint64_t word = 0;
    std::memcpy(&word, p, sizeof word);
    if constexpr (std::endian::native == std::endian::big) {
        word = __builtin_bswap64(word);
    }
    return word;
}

}  // namespace

// Two lanes of multiply-and-rotate over little-endian words: fast enough to run on every write of
// a large list, and the same wherever it runs. It guards against a history paired with a list it
// was not written with, not against tampering.
ListTextFingerprint ListTextFingerprint::sizeFirst(std::size_t textSize) {
    ListTextFingerprint fingerprint;
    // The size goes into lane a before any text; the flag keeps value from folding it in a second
    // time.
    fingerprint.a_ ^= textSize;
    fingerprint.sizeFirst_ = true;
    return fingerprint;
}

void ListTextFingerprint::block(const char* p) {
    // One block of sixteen bytes: the first eight feed lane a and the next eight lane b, each with
    // its own rotation.
    a_ = std::rotl(a_ ^ (loadWord(p) * kLaneMultiplier1), 31) * kLaneMultiplier2;
    b_ = std::rotl(b_ ^ (loadWord(p + 8) * kLaneMultiplier1), 29) * kLaneMultiplier2;
}

void ListTextFingerprint::add(std::string_view piece) {
    // The result depends only on the text joined up, not on how it is split. Example: adding 10
    // bytes keeps all 10 pending; adding 10 more fills the buffer with 6, hashes that block and
    // leaves 4 pending, just as one add of 20 bytes hashes one block and leaves 4.
    size_ += piece.size();
    const char* p = piece.data();
    std::size_t left = piece.size();
    if (pending_ != 0) {
        const std::size_t take = std::min<std::size_t>(left, 16 - pending_);
        std::memcpy(buffer_ + pending_, p, take);
        pending_ += static_cast<unsigned>(take);
        p += take;
        left -= take;
        if (pending_ < 16) {
            return;
        }
        block(buffer_);
        pending_ = 0;
    }
    for (; left >= 16; p += 16, left -= 16) {
        block(p);
    }
    std::memcpy(buffer_, p, left);
    pending_ = static_cast<unsigned>(left);
}

// value changes nothing, so more text can still be added after it. The pending tail, under sixteen
// bytes, goes into lane a in words of up to eight bytes, the last one padded with zero bytes: 11
// pending bytes make a word of 8 and one of 3.
uint64_t ListTextFingerprint::value() const {
    uint64_t a = a_;
    uint64_t tail = 0;
    for (unsigned i = 0; i < pending_; ++i) {
        tail |= static_cast<uint64_t>(static_cast<unsigned char>(buffer_[i])) << (8 * (i % 8));
        if (i % 8 == 7 || i + 1 == pending_) {
            a = std::rotl(a ^ (tail * kLaneMultiplier1), 31) * kLaneMultiplier2;
            tail = 0;
        }
    }
    // The lanes are combined, the size is folded in unless it went first, and the last shifts and
    // multiplies spread each input bit over the whole result; the size tells apart texts that
    // differ only by trailing zero bytes.
    uint64_t h = a ^ std::rotl(b_, 17);
    if (!sizeFirst_) {
        h ^= std::rotl(static_cast<uint64_t>(size_) * kLaneMultiplier2, 23);
    }
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdull;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ull;
    h ^= h >> 33;
    return h;
}

// The size-last form that versions 2 and 3 name the list by.
uint64_t listTextFingerprint(std::string_view text) {
    ListTextFingerprint fingerprint;
    fingerprint.add(text);
    return fingerprint.value();
}

// --- ListChange -------------------------------------------------------------------------------

bool sameStoredEntry(const Product& a, const Product& b) {
    // Whether two entries would be stored alike: same mark and quantity, prices equal or shown
    // alike by moneyText, and names equal up to their first tab or line feed, so names that differ
    // only from there on count as the same.
    if (a.bought != b.bought || a.quantity != b.quantity) {
        return false;
    }
    if (a.price != b.price && moneyText(a.price) != moneyText(b.price)) {
        return false;
    }
    auto storedName = [](const std::string& name) {
        return std::string_view(name).substr(0, name.find_first_of("\t\n"));
    };
    return storedName(a.productName) == storedName(b.productName);
}

// Whether applyForward can be applied to this list: every row it names is in range and the entries
// it names hold what the change recorded. A tick fits only when it changes the mark, and a merge
// mark holds no entries and never fits either way.
bool ListChange::fitsForward(const std::vector<Product>& list) const {
    switch (kind) {
        case Kind::tick:
            return inList(list, row) && at(list, row).bought != bought;
        case Kind::add:
            return !products.empty() && insertable(list, row);
        case Kind::edit:
            return products.size() == 2 && inList(list, row) &&
                   sameStoredEntry(at(list, row), products[0]);
        case Kind::deletion:
            return products.size() == 1 && inList(list, row) &&
                   sameStoredEntry(at(list, row), products[0]);
        case Kind::move:
            return inList(list, row) && inList(list, to);
        case Kind::removeBought: {
            // Positions must rise strictly, so none is named twice, and each must name an entry
            // equal to the one recorded.
            if (rows.size() != products.size() || rows.size() > list.size()) {
                return false;
            }
            for (std::size_t i = 0; i < rows.size(); ++i) {
                if ((i > 0 && rows[i] <= rows[i - 1]) || !inList(list, rows[i]) ||
                    !sameStoredEntry(at(list, rows[i]), products[i])) {
                    return false;
                }
            }
            return true;
        }
        case Kind::untickAll: {
            // Every named entry must be bought now, since the change unticks exactly these.
            for (std::size_t i = 0; i < rows.size(); ++i) {
                if ((i > 0 && rows[i] <= rows[i - 1]) || !inList(list, rows[i]) ||
                    !at(list, rows[i]).bought) {
                    return false;
                }
            }
            return true;
        }
        case Kind::merge:
            return false;
    }
    return false;
}

// Whether applyBackward can be applied: the list must look as it did right after the change.
bool ListChange::fitsBackward(const std::vector<Product>& list) const {
    switch (kind) {
        case Kind::tick:
            return inList(list, row) && at(list, row).bought == bought;
        case Kind::add: {
            // The entries added must all stand from `row` on. The left side counts the entries
            // from `row` to the end without going below zero: with 5 entries and 2 added, row 3
            // leaves 2 and fits, row 4 leaves 1 and row 7 leaves 0, both refused.
            if (products.empty() || row < 0 ||
                list.size() - std::min(list.size(), static_cast<std::size_t>(row)) <
                    products.size()) {
                return false;
            }
            for (std::size_t i = 0; i < products.size(); ++i) {
                if (!sameStoredEntry(list[static_cast<std::size_t>(row) + i], products[i])) {
                    return false;
                }
            }
            return true;
        }
        case Kind::edit:
            return products.size() == 2 && inList(list, row) &&
                   sameStoredEntry(at(list, row), products[1]);
        case Kind::deletion:
            // Only the position is checked; the removed entry comes back from the change itself.
            return products.size() == 1 && insertable(list, row);
        case Kind::move:
            return inList(list, row) && inList(list, to);
        case Kind::removeBought: {
            if (rows.size() != products.size()) {
                return false;
            }
            // Each removed entry goes back where it was, in ascending order, so each position
            // may be at most one past the entries present by then.
            for (std::size_t i = 0; i < rows.size(); ++i) {
                if ((i > 0 && rows[i] <= rows[i - 1]) || rows[i] < 0 ||
                    static_cast<std::size_t>(rows[i]) > list.size() + i) {
                    return false;
                }
            }
            return true;
        }
        case Kind::untickAll: {
            for (std::size_t i = 0; i < rows.size(); ++i) {
                // Every named entry must be unticked now, as the change left it.
                if ((i > 0 && rows[i] <= rows[i - 1]) || !inList(list, rows[i]) ||
                    at(list, rows[i]).bought) {
                    return false;
                }
            }
            return true;
        }
        case Kind::merge:
            return false;
    }
    return false;
}

// Assumes fitsForward held for this list.
void ListChange::applyForward(std::vector<Product>& list) const {
    switch (kind) {
        case Kind::tick:
            at(list, row).bought = bought;
            break;
        case Kind::add:
            // All added entries go in at `row`, keeping their order.
            list.insert(list.begin() + row, products.begin(), products.end());
            break;
        case Kind::edit:
            at(list, row) = products[1];
            break;
        case Kind::deletion:
            list.erase(list.begin() + row);
            break;
        case Kind::move:
            moveEntry(list, row, to);
            break;
        case Kind::removeBought: {
            // One pass that keeps every entry not named, in order.
            std::size_t next = 0;
            std::size_t kept = 0;
            for (std::size_t i = 0; i < list.size(); ++i) {
                // Positions rise, so `next` walks them once: positions 1 and 3 on ABCDE keep A, C
                // and E.
                if (next < rows.size() && static_cast<std::size_t>(rows[next]) == i) {
                    ++next;
                    continue;
                }
                if (kept != i) {
                    list[kept] = std::move(list[i]);
                }
                ++kept;
            }
            list.resize(kept);
            break;
        }
        case Kind::untickAll:
            for (int32_t r : rows) {
                at(list, r).bought = false;
            }
            break;
        case Kind::merge:
            break;
    }
}

// Assumes fitsBackward held for this list.
void ListChange::applyBackward(std::vector<Product>& list) const {
    switch (kind) {
        case Kind::tick:
            // Sets the mark opposite to the one the tick gave; fitsBackward made sure the entry
            // shows that mark now.
            at(list, row).bought = !bought;
            break;
        case Kind::add:
            list.erase(list.begin() + row,
                       list.begin() + row + static_cast<std::ptrdiff_t>(products.size()));
            break;
        case Kind::edit:
            at(list, row) = products[0];
            break;
        case Kind::deletion:
            list.insert(list.begin() + row, products[0]);
            break;
        case Kind::move:
            // The same move with its ends swapped: after moving 1 to 3, ABCD became ACDB, and
            // moving 3 to 1 gives ABCD again.
            moveEntry(list, to, row);
            break;
        case Kind::removeBought: {
            // Merge the kept entries and the removed ones back into their old positions.
            std::vector<Product> merged;
            merged.reserve(list.size() + products.size());
            std::size_t kept = 0;
            for (std::size_t i = 0; i < rows.size(); ++i) {
                // Kept entries fill in up to each removed entry's old position. Example: kept K0,
                // K1 and positions 1 and 2: K0 fills position 0, then the first removed entry,
                // then the second, as the size is already 2, then K1.
                while (merged.size() < static_cast<std::size_t>(rows[i])) {
                    merged.push_back(std::move(list[kept++]));
                }
                merged.push_back(products[i]);
            }
            while (kept < list.size()) {
                merged.push_back(std::move(list[kept++]));
            }
            list = std::move(merged);
            break;
        }
        case Kind::untickAll:
            for (int32_t r : rows) {
                at(list, r).bought = true;
            }
            break;
        case Kind::merge:
            break;
    }
}

// The sentence that names a change. A tick or move stores no entry, so its name is read from the
// list at its row, "A product" when that row is outside it; the other kinds name the entries they
// hold, or count them.
std::string ListChange::words(const std::vector<Product>& list) const {
    auto nameAt = [&](int32_t r) {
        return inList(list, r) ? productWords(at(list, r)) : std::string("A product");
    };
    switch (kind) {
        case Kind::tick:
            return nameAt(row) + (bought ? " ticked off" : " unticked");
        case Kind::add:
            if (products.size() > 1) {
                return countWords(products.size(), "product", "products") + " added";
            }
            return productWords(products.at(0)) + " added";
        case Kind::edit:
            return productWords(products.at(0)) + " edited";
        case Kind::deletion:
            return productWords(products.at(0)) + " deleted";
        case Kind::move:
            // While the move holds, the entry stands at its destination.
            return nameAt(to) + " moved";
        case Kind::removeBought:
            return countWords(rows.size(), "bought product", "bought products") + " removed";
        case Kind::untickAll:
            return countWords(rows.size(), "product", "products") + " unticked";
        case Kind::merge:
            return "The update from another device";
    }
    return {};
}

// --- ListHistory ------------------------------------------------------------------------------

void ListHistory::record(ListChange change) {
    // A new change ends the redoable ones, since they no longer follow from the list.
    redo_.clear();
    std::string encoded = encode(change);
    undo_.push_back(Entry{std::move(change), std::move(encoded)});
    // The total is summed again over the undoable changes only, then trim keeps it within bounds.
    bytes_ = 0;
    for (const Entry& entry : undo_) {
        bytes_ += entry.encoded.size();
    }
    trim();
}

// The oldest changes go first, at the front of the stack.
void ListHistory::trim() {
    // The newest change always stays, whatever its size: the last slip can always be taken back.
    while (!undo_.empty() &&
           (undo_.size() > kMaxChanges || (bytes_ > kMaxBytes && undo_.size() > 1))) {
        bytes_ -= undo_.front().encoded.size();
        undo_.pop_front();
    }
}

void ListHistory::recordMerge(uint64_t mergedIn, std::string device) {
    // Goes through record like any change, so it too ends the redoable changes and may trim the
    // oldest.
    ListChange change;
    change.kind = ListChange::Kind::merge;
    change.mergedIn = mergedIn;
    change.device = std::move(device);
    record(std::move(change));
}

void ListHistory::noteStored(uint64_t listFingerprint) {
    // Fills in the list-after fingerprint once, only on the newest change and only while it has
    // none; the change is encoded again and the byte total kept in step.
    if (undo_.empty() || undo_.back().change.after) {
        return;
    }
    Entry& newest = undo_.back();
    newest.change.after = listFingerprint;
    bytes_ -= newest.encoded.size();
    newest.encoded = encode(newest.change);
    bytes_ += newest.encoded.size();
}

const ListChange* ListHistory::undoable(std::size_t back) const {
    // Counts from the newest: 0 is the next change to undo, and past the oldest gives null, which
    // is how ListAncestor walks a history back.
    return back < undo_.size() ? &undo_[undo_.size() - 1 - back].change : nullptr;
}

const ListChange* ListHistory::redoable(std::size_t ahead) const {
    // Counts from the next redo: 0 is the change markRedone would move.
    return ahead < redo_.size() ? &redo_[redo_.size() - 1 - ahead].change : nullptr;
}

const ListChange* ListHistory::nextUndo() const {
    return undo_.empty() ? nullptr : &undo_.back().change;
}

const ListChange* ListHistory::nextRedo() const {
    return redo_.empty() ? nullptr : &redo_.back().change;
}

// Only the entry moves, encoded text with it; the list is not touched here.
void ListHistory::markUndone() {
    if (!undo_.empty()) {
        redo_.push_back(std::move(undo_.back()));
        undo_.pop_back();
    }
}

void ListHistory::markRedone() {
    if (!redo_.empty()) {
        undo_.push_back(std::move(redo_.back()));
        redo_.pop_back();
    }
}

// Empties both stacks; the next change starts a new history.
void ListHistory::clear() {
    undo_.clear();
    redo_.clear();
    bytes_ = 0;
}

std::string ListHistory::text(std::string_view listText) const {
    // Names the list by the size-last fingerprint of its text.
    return text(listTextFingerprint(listText));
}

std::string ListHistory::text(uint64_t listFingerprint) const {
    // The header holds the fixed first field, the version, the list's fingerprint and the count of
    // undoable changes, which fromText uses to split the changes read between the two stacks.
    std::string out;
    out.reserve(bytes_ + 64);
    out += kMagic;
    out += '\t';
    out += std::to_string(kVersion);
    out += '\t';
    out += fingerprintText(listFingerprint);
    out += '\t';
    out += std::to_string(undo_.size());
    out += '\n';
    // Undoable changes oldest first, then the redoable ones from the next redo on.
    for (const Entry& entry : undo_) {
        out += entry.encoded;
    }
    // redo_ holds the next redo at its back, so reverse order writes it first; fromText pushes
    // from the last change read, so it ends on top again.
    for (auto it = redo_.rbegin(); it != redo_.rend(); ++it) {
        out += it->encoded;
    }
    return out;
}

bool ListHistory::sizeFirstFingerprint(std::string_view text) {
    // Looks only at the header line; true for a version 1 history.
    const std::vector<std::string_view> head = fields(text.substr(0, text.find('\n')), 5);
    return head.size() == 4 && head[0] == kMagic && strictNumber<int>(head[1]) == kSizeFirstVersion;
}

std::optional<ListHistory> ListHistory::fromText(std::string_view text, std::string_view listText,
                                                 std::string* why) {
    // A version 1 history names its list with the size first, so the list text must be
    // fingerprinted that way or the header could not match.
    if (sizeFirstFingerprint(text)) {
        ListTextFingerprint fingerprint = ListTextFingerprint::sizeFirst(listText.size());
        fingerprint.add(listText);
        return fromText(text, fingerprint.value(), why);
    }
    return fromText(text, listTextFingerprint(listText), why);
}

std::optional<ListHistory> ListHistory::fromText(std::string_view text, uint64_t listFingerprint,
                                                 std::string* why) {
    Reader reader(text);
    // Every refusal stores its reason in `why`, when given, and returns nothing; no partial
    // history is returned.
    auto refuse = [&](const std::string& reason) -> std::optional<ListHistory> {
        if (why != nullptr) {
            *why = reason;
        }
        return std::nullopt;
    };
    auto atLine = [&](std::string_view what) {
        return "line " + std::to_string(reader.lineNumber()) + ": " + std::string(what);
    };

    std::optional<std::string_view> header = reader.line();
    if (!header) {
        return refuse("it has no header line");
    }
    const std::vector<std::string_view> head = fields(*header, 5);
    if (head.size() != 4 || head[0] != kMagic) {
        return refuse("its header line is not a history's");
    }
    const std::optional<int> version = strictNumber<int>(head[1]);
    if (!version || (*version != kVersion && *version != kWithoutDevicesVersion &&
                     *version != kSizeFirstVersion)) {
        return refuse("it is of an unknown version " + std::string(head[1]));
    }
    // The header must name the list stored beside the history, so a history is never paired with a
    // list it was not written with.
    if (head[2] != fingerprintText(listFingerprint)) {
        return refuse("it belongs to another list than the one stored beside it");
    }
    const std::optional<std::size_t> undoCount = strictNumber<std::size_t>(head[3]);
    if (!undoCount) {
        return refuse("its count of changes is not a number");
    }

    std::vector<Entry> entries;
    while (!reader.atEnd()) {
        // The number of the line about to be read: a failed read does not count it, so the message
        // is built from this.
        const std::size_t start = reader.lineNumber() + 1;
        std::optional<std::string_view> line = reader.line();
        if (!line) {
            return refuse("line " + std::to_string(start) + ": the last line is cut short");
        }
        // Current changes have six fields, older ones four; asking for one more lets an extra
        // field show as a wrong count.
        const std::size_t partCount = *version == kVersion ? 6 : 4;
        const std::vector<std::string_view> parts = fields(*line, partCount + 1);
        std::optional<ListChange::Kind> kind = parts.empty() ? std::nullopt : kindNamed(parts[0]);
        if (parts.size() != partCount || !kind ||
            (*kind == ListChange::Kind::merge && *version != kVersion)) {
            return refuse(atLine("not a change"));
        }
        const std::optional<int32_t> a = strictNumber<int32_t>(parts[1]);
        const std::optional<int32_t> b = strictNumber<int32_t>(parts[2]);
        const std::optional<std::size_t> n = strictNumber<std::size_t>(parts[3]);
        if (!a || !b || !n) {
            return refuse(atLine("a number of the change is damaged"));
        }
        ListChange change;
        change.kind = *kind;
        change.row = *a;
        // Only the current version stores the device and the list after; older changes keep an
        // empty device and no fingerprint.
        if (partCount == 6) {
            std::optional<std::string> device = unescapedName(parts[5]);
            if (!device || (parts[4] != "-" && !fingerprintFrom(parts[4]))) {
                return refuse(atLine("the list after the change or its device is damaged"));
            }
            change.device = std::move(*device);
            if (parts[4] != "-") {
                change.after = fingerprintFrom(parts[4]);
            }
        }
        // The lines that must follow the change: none for a tick or move, so their count must be
        // 0.
        std::size_t wanted = 0;
        switch (*kind) {
            case ListChange::Kind::tick:
                if (*b != 0 && *b != 1) {
                    return refuse(atLine("a tick's mark is neither 0 nor 1"));
                }
                change.bought = *b == 1;
                break;
            case ListChange::Kind::move:
                change.to = *b;
                break;
            case ListChange::Kind::add:
                // One entry, or the several of a pasted list.
                if (*n == 0) {
                    return refuse(atLine("an addition holds no entry"));
                }
                wanted = *n;
                break;
            case ListChange::Kind::deletion:
                wanted = 1;
                break;
            case ListChange::Kind::edit:
                wanted = 2;
                break;
            case ListChange::Kind::removeBought:
            case ListChange::Kind::untickAll:
                wanted = *n;
                // These kinds keep no row; 0 is what encode writes for them.
                change.row = 0;
                break;
            case ListChange::Kind::merge:
                wanted = 1;
                change.row = 0;
                break;
        }
        if (*n != wanted) {
            return refuse(atLine("the change holds the wrong number of lines"));
        }
        for (std::size_t i = 0; i < wanted; ++i) {
            std::optional<std::string_view> item = reader.line();
            if (!item) {
                return refuse(atLine("the change is cut short"));
            }
            std::string_view productLine = *item;
            if (*kind == ListChange::Kind::merge) {
                const std::optional<uint64_t> mergedIn = fingerprintFrom(productLine);
                if (!mergedIn) {
                    return refuse(atLine("the list taken in is damaged"));
                }
                change.mergedIn = *mergedIn;
                continue;
            }
            if (*kind == ListChange::Kind::removeBought || *kind == ListChange::Kind::untickAll) {
                const std::size_t tab = productLine.find('\t');
                const std::optional<int32_t> row =
                    strictNumber<int32_t>(productLine.substr(0, tab));
                // Positions must be non-negative and rise strictly, as fitsForward and
                // fitsBackward also require.
                if (!row || *row < 0 || (!change.rows.empty() && *row <= change.rows.back())) {
                    return refuse(atLine("a position is damaged or out of order"));
                }
                change.rows.push_back(*row);
                if (*kind == ListChange::Kind::untickAll) {
                    if (tab != std::string_view::npos) {
                        return refuse(atLine("a position is followed by more"));
                    }
                    continue;
                }
                if (tab == std::string_view::npos) {
                    return refuse(atLine("a removed entry is missing"));
                }
                productLine.remove_prefix(tab + 1);
            }
            std::optional<Product> product = productFrom(productLine);
            if (!product) {
                return refuse(atLine("an entry is damaged"));
            }
            change.products.push_back(std::move(*product));
        }
        // Encoded again in the current form, so an older history is written back as version 3 by
        // text.
        std::string encoded = encode(change);
        entries.push_back(Entry{std::move(change), std::move(encoded)});
        // Refused as soon as one change too many is read, before the rest is parsed.
        if (entries.size() > kMaxChanges) {
            return refuse("it holds more than " + std::to_string(kMaxChanges) + " changes");
        }
    }
    if (*undoCount > entries.size()) {
        return refuse("it counts more changes than it holds");
    }

    ListHistory history;
    // The first changes, as many as the header counts, are undoable, oldest first; the rest are
    // redoable. Example: five changes counted 3 give undo 0, 1, 2, and redo takes 4 then 3, so 3
    // is the next redo.
    for (std::size_t i = 0; i < entries.size(); ++i) {
        Entry& entry = entries[i];
        history.bytes_ += entry.encoded.size();
        if (i < *undoCount) {
            history.undo_.push_back(std::move(entry));
        }
    }
    for (std::size_t i = entries.size(); i-- > *undoCount;) {
        history.redo_.push_back(std::move(entries[i]));
    }
    return history;
}
