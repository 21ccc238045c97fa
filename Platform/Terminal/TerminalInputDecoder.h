#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "Platform/UIKit/UIEvent.h"

// Turns the bytes that a terminal sends into UIEvents: typed text, control keys, the escape
// sequences of the common xterm and vt forms, SGR mouse reports and bracketed paste. It knows
// nothing of curses and holds back only what may still become a longer sequence, so input split
// across reads decodes as if it had come in one piece. Bytes that make no sense are dropped; so
// is a sequence longer than the decoder keeps, as one unit through its final byte, whether it
// came whole or in pieces.
//
// A lone Esc cannot be told from the start of a sequence until some time has passed: when
// hasPendingEscape() is true after feed(), the screen waits kEscapeDelay seconds for more bytes
// and calls flush() if none came.
class TerminalInputDecoder {
  public:
    static constexpr double kEscapeDelay = 0.025;

    // Decodes `bytes` after whatever was held back by earlier calls; events go to the end of
    // `events`.
    void feed(std::string_view bytes, std::vector<UIEvent>& events);

    // An Esc (perhaps with the start of a sequence, or the rest of one too long to keep) waits
    // for the escape delay.
    bool hasPendingEscape() const;

    // The escape delay ran out: what waits is taken as typed (a lone Esc is "Escape", Esc and a
    // key is Alt with that key, the unfinished rest of a sequence is dropped).
    void flush(std::vector<UIEvent>& events);

    // Inside a bracketed paste, waiting for its end.
    bool isPasting() const { return pasting_; }

    // Bytes held back for a sequence or character still unfinished (not counting a paste).
    size_t heldBytes() const { return pending_.size(); }

    // Forgets everything held back, the paste under way and the pressed mouse button.
    void reset();

  private:
    // Where an over-long sequence is while its rest is being dropped.
    enum class Skip { nothing, csiParameters, csiIntermediates, ss3Digits };

    size_t skipRest(std::string_view s);
    size_t decodeOne(std::string_view s, bool atTimeout, std::vector<UIEvent>& events);
    size_t decodeEscape(std::string_view s, bool atTimeout, std::vector<UIEvent>& events);
    size_t decodeCsi(std::string_view s, bool atTimeout, std::vector<UIEvent>& events);
    size_t decodeX10Mouse(std::string_view s, bool atTimeout, std::vector<UIEvent>& events);
    size_t decodeSs3(std::string_view s, bool atTimeout, std::vector<UIEvent>& events);
    void mouse(int button, int x, int y, bool release, std::vector<UIEvent>& events);
    void takePaste(std::vector<UIEvent>& events);
    void run(bool atTimeout, std::vector<UIEvent>& events);

    std::string pending_;  // bytes not yet decoded
    bool pasting_ = false;
    std::string paste_;      // the paste so far, without its end marker
    bool touching_ = false;  // the left button is down, as far as the reports tell
    Skip skipping_ = Skip::nothing;
};
