// Any bytes from the terminal decode without a crash, hold back a bounded amount, and decode the
// same however the reads cut them: the bytes go once in one piece and once in pieces whose
// lengths the input's first byte chooses, and both must give the same events, before and after
// the escape delay runs out. Afterwards the decoder still decodes a plain key.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Terminal/TerminalInputDecoder.h"

namespace {

void require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

// What an event says, as one text, to compare two runs.
std::string describe(const std::vector<UIEvent>& events) {
    std::string out;
    for (const UIEvent& e : events) {
        out += std::to_string(static_cast<int>(e.type)) + "|" + e.key + "|" + e.text + "|" +
               std::to_string(e.x) + "," + std::to_string(e.y) + "," + std::to_string(e.delta) +
               "\n";
    }
    return out;
}

// The bound the decoder keeps to: a sequence longer than its limit is dropped as noise.
constexpr size_t kMostHeld = 80;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    uint32_t pattern = data[0];
    const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);

    TerminalInputDecoder whole;
    std::vector<UIEvent> wholeEvents;
    whole.feed(bytes, wholeEvents);
    require(whole.heldBytes() < kMostHeld);

    TerminalInputDecoder pieces;
    std::vector<UIEvent> pieceEvents;
    size_t at = 0;
    while (at < bytes.size()) {
        pattern = pattern * 1103515245u + 12345u;
        const size_t length = 1 + (pattern >> 16) % 17;
        pieces.feed(bytes.substr(at, length), pieceEvents);
        require(pieces.heldBytes() < kMostHeld);
        at += length;
    }
    require(describe(pieceEvents) == describe(wholeEvents));
    require(pieces.hasPendingEscape() == whole.hasPendingEscape());
    require(pieces.isPasting() == whole.isPasting());

    whole.flush(wholeEvents);
    pieces.flush(pieceEvents);
    require(describe(pieceEvents) == describe(wholeEvents));
    require(!whole.hasPendingEscape());

    // Whatever state the bytes left: end a paste they may have begun, let an Esc time out; then
    // a key is a key.
    std::vector<UIEvent> after;
    whole.feed("\x1b[201~", after);
    whole.flush(after);
    after.clear();
    whole.feed("q", after);
    whole.flush(after);
    require(!after.empty() && after.back().type == UIEvent::Type::key && after.back().key == "q");
    return 0;
}
