#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Foundation/PageBuffer.h"

// The defaults store's file format: one JSON object whose values are all texts. Reading and
// writing it is on the path of every change to the list, so the common case is handled here
// directly; anything this reader does not accept is handed to nlohmann-json, which has the last
// word on whether the file is readable and says why not.
namespace DefaultsJSON {

using Object = std::map<std::string, std::string, std::less<>>;

// A member whose value is not a text: its JSON as the file spells it, and why it is not read.
struct NotText {
    std::string json;
    std::string why;
};
using NotTexts = std::map<std::string, NotText, std::less<>>;

// Reads `text` into `object`. Returns an empty text on success, otherwise why the text is not a
// JSON object of texts (`object` is then unspecified). With `others`, a member whose value is not
// a text is put there instead of being refused, for the caller to judge.
std::string decode(std::string_view text, Object& object, NotTexts* others = nullptr);

// The compact JSON of `object`, byte for byte what nlohmann-json's dump() gives for it. Every key
// and value must be valid UTF-8.
struct Encoded {
    std::unique_ptr<char[]> data;
    size_t size = 0;
    std::string_view view() const { return {data.get(), size}; }
};
Encoded encode(const Object& object);

bool isValidUTF8(std::string_view text);

// --- Texts kept as the file spells them -------------------------------------------------------
// The store keeps every value in its escaped form: the bytes between the quotes of the JSON
// string, exactly as encode() writes them ("canonical"). Writing the file then copies them as they
// are, and a value handed over in pieces is escaped as it comes, so that neither needs a whole
// plain copy of a large value beside the escaped one.

using PieceSink = std::function<void(std::string_view)>;

// How texts are escaped: by default the fastest way this processor has. The ways write the same
// bytes; tests choose each in turn. Returns false when the fastest way is asked for and this
// processor has only the portable one.
enum class Escaping { Fastest, Portable };
bool useEscaping(Escaping escaping);

// Appends the canonical escaped form of `text`, which must be valid UTF-8.
void appendEscaped(PageBuffer& out, std::string_view text);
// The same for a short text: a PageBuffer takes pages from the kernel, which for a few bytes costs
// far more than escaping them.
void appendEscaped(std::string& out, std::string_view text);

// Escapes a text handed over in pieces, which may be cut anywhere. Bytes that do not begin a
// well-formed UTF-8 sequence become U+FFFD, as replaceInvalidUTF8 would make them in the whole
// text; `seen` (when set) receives the text as kept, in pieces.
class EscapingWriter {
  public:
    EscapingWriter(PageBuffer& out, const PieceSink* seen) : out_(out), seen_(seen) {}
    void add(std::string_view piece);
    // Ends the text: a character cut short at its end is replaced too.
    void finish();
    // From now on the text as kept goes to `keep`, in order, instead of being escaped here: for
    // a caller that escapes it elsewhere, into the same buffer. `seen` is still shown it here.
    void escapeElsewhere(const PieceSink* keep) { keep_ = keep; }

  private:
    void addWhole(std::string_view piece);
    void kept(std::string_view piece);
    PageBuffer& out_;
    const PieceSink* seen_;
    const PieceSink* keep_ = nullptr;
    std::string carry_;  // the start of a character that the next piece completes
};

// Hands the plain text of canonical escaped text to `sink`, in pieces of at most a few
// kilobytes' worth (never empty). Nothing is built the size of the whole text.
void unescapePieces(std::string_view escaped, const PieceSink& sink);
std::string unescape(std::string_view escaped);

// How many line feeds and tabs the plain text of canonical escaped text holds, counted without
// unescaping it.
struct LineFeedsAndTabs {
    size_t lineFeeds = 0;
    size_t tabs = 0;
};
LineFeedsAndTabs countLineFeedsAndTabs(std::string_view escaped);

// One member of an object as the file spells it: the key read, the value's escaped text.
struct EscapedMember {
    std::string key;
    std::string_view value;
};
// Reads a JSON object of texts whose strings are all canonical, without unescaping the values.
// False for anything else, readable or not (a text escaped otherwise, a byte-order mark, damage):
// the caller then reads it with decode(), which decides and says why. Members come in the file's
// order, repeated keys included.
bool readCanonical(std::string_view text, std::vector<EscapedMember>& members);
// `text` with every byte that does not begin a well-formed UTF-8 sequence replaced by U+FFFD.
std::string replaceInvalidUTF8(std::string_view text);

}  // namespace DefaultsJSON
