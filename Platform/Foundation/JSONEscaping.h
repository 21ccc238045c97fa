#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "Platform/Foundation/PageBuffer.h"

// Texts as JSON strings spell them: escaping and unescaping, and the UTF-8 checks that go with
// them. The store's file format (DefaultsJSON.h) is built on these.
namespace DefaultsJSON {

bool isValidUTF8(std::string_view text);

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

// `text` with every byte that does not begin a well-formed UTF-8 sequence replaced by U+FFFD.
std::string replaceInvalidUTF8(std::string_view text);

// Writes `text` as a JSON string, quotes included, at `out`, which has room for six bytes per
// byte of text plus two quotes and sixteen spare bytes; returns where it ends.
char* writeString(char* out, std::string_view text);
// After an opening quote at `p`: the end of a string body that is exactly as encode() writes it
// (the closing quote), or nullptr for anything else, be it damaged or only escaped otherwise.
const char* canonicalBodyEnd(const char* p, const char* end);

}  // namespace DefaultsJSON
