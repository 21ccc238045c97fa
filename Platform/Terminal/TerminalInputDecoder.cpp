#include "Platform/Terminal/TerminalInputDecoder.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <cstdlib>

#include "Platform/Foundation/UTF8.h"

namespace {

constexpr unsigned char kEsc = 0x1b;
constexpr std::string_view kPasteEnd = "\x1b[201~";
// A sequence with more bytes than this before its final byte is noise. It is dropped through
// its final byte without being held, which keeps the buffer bounded; its tail never turns into
// typed text, however the reads cut it.
constexpr size_t kLongestSequence = 64;

// Modifier bits as xterm numbers them (its parameter is these bits plus one).
constexpr int kShift = 1;
constexpr int kAlt = 2;
constexpr int kCtrl = 4;
constexpr int kMeta = 8;

UIEvent keyEvent(std::string name) {
    UIEvent event;
    event.type = UIEvent::Type::key;
    event.key = std::move(name);
    return event;
}

std::string named(std::string_view base, int bits) {
    std::string name;
    if (bits & kCtrl) {
        name += "Ctrl-";
    }
    if (bits & (kAlt | kMeta)) {
        name += "Alt-";
    }
    if (bits & kShift) {
        name += "Shift-";
    }
    name += base;
    return name;
}

std::string withAlt(const std::string& name) {
    if (name.starts_with("Ctrl-")) {
        return "Ctrl-Alt-" + name.substr(5);
    }
    return "Alt-" + name;
}

// The name of a C0 control byte or DEL as a key, or nothing for those no key stands for.
std::string controlName(unsigned char c) {
    switch (c) {
        case 0x08:
        case 0x7f:
            return "Backspace";
        case 0x09:
            return "Tab";
        case 0x0a:
        case 0x0d:
            return "Enter";
        default:
            break;
    }
    if (c >= 0x01 && c <= 0x1a) {
        return std::string("Ctrl-") + static_cast<char>('A' + c - 1);
    }
    return {};
}

// Pasted text reaches the application as valid UTF-8: each byte that does not belong to a valid
// character becomes U+FFFD. Control characters stay; the application judges them.
std::string validUtf8(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    size_t i = 0;
    while (i < s.size()) {
        const UTF8::Decoded d = UTF8::decode(s.substr(i));
        if (d.status == UTF8::Status::ok) {
            out.append(s.substr(i, d.length));
            i += d.length;
        } else {
            UTF8::append(out, UTF8::kReplacement);
            i += 1;
        }
    }
    return out;
}

struct Parameters {
    char marker = 0;  // a private marker such as '<' or '?'
    std::array<int, 8> values{};
    size_t count = 0;
    int at(size_t i, int otherwise) const {
        return i < count && values[i] >= 0 ? values[i] : otherwise;
    }
};

Parameters parseParameters(std::string_view text) {
    Parameters p;
    size_t i = 0;
    if (!text.empty() && (text[0] == '<' || text[0] == '=' || text[0] == '>' || text[0] == '?')) {
        p.marker = text[0];
        i = 1;
    }
    int current = -1;
    bool inSub = false;  // sub-parameters after ':' are not used
    auto push = [&] {
        if (p.count < p.values.size()) {
            p.values[p.count++] = current;
        }
        current = -1;
        inSub = false;
    };
    for (; i < text.size(); ++i) {
        char c = text[i];
        if (c == ';') {
            push();
        } else if (c == ':') {
            inSub = true;
        } else if (c >= '0' && c <= '9' && !inSub) {
            current = std::min((current < 0 ? 0 : current) * 10 + (c - '0'), 1000000);
        }
    }
    push();
    return p;
}

int modifierBits(int parameter) {
    return parameter > 1 ? (parameter - 1) & 0x0f : 0;
}

// A key named by a number or by the final byte of a sequence.
template <class Code>
struct KeyName {
    Code code;
    const char* key;
};

template <class Code, size_t N>
const char* keyNamed(const KeyName<Code> (&table)[N], Code code) {
    for (const KeyName<Code>& entry : table) {
        if (entry.code == code) {
            return entry.key;
        }
    }
    return nullptr;
}

// "Esc [ n ~" and its rxvt variants: the editing and function keys by number.
constexpr KeyName<int> kNumberedKeys[] = {
    {1, "Home"}, {7, "Home"},   {2, "Insert"},   {3, "Delete"}, {4, "End"},
    {8, "End"},  {5, "PageUp"}, {6, "PageDown"}, {11, "F1"},    {12, "F2"},
    {13, "F3"},  {14, "F4"},    {15, "F5"},      {17, "F6"},    {18, "F7"},
    {19, "F8"},  {20, "F9"},    {21, "F10"},     {23, "F11"},   {24, "F12"},
};

// The finals that end a numbered key, with the modifiers that each one adds: rxvt ends its
// modified editing keys with '$' (Shift), '^' (Ctrl) or '@' (Ctrl and Shift).
struct NumberedFinal {
    unsigned char final;
    int bits;
};
constexpr NumberedFinal kNumberedFinals[] = {
    {'~', 0}, {'$', kShift}, {'^', kCtrl}, {'@', kCtrl | kShift}};

// Keys named by the final byte of a CSI or SS3 sequence.
constexpr KeyName<unsigned char> kLetterKeys[] = {
    {'A', "Up"},  {'B', "Down"}, {'C', "Right"}, {'D', "Left"}, {'H', "Home"},
    {'F', "End"}, {'P', "F1"},   {'Q', "F2"},    {'R', "F3"},   {'S', "F4"},
};

// The arrows that rxvt sends with a modifier as lower-case finals.
constexpr KeyName<unsigned char> kRxvtArrows[] = {
    {'a', "Up"}, {'b', "Down"}, {'c', "Right"}, {'d', "Left"}};

// The Linux console's F1 to F5: "Esc [ [ A" to "Esc [ [ E".
constexpr KeyName<unsigned char> kConsoleKeys[] = {
    {'A', "F1"}, {'B', "F2"}, {'C', "F3"}, {'D', "F4"}, {'E', "F5"}};

// "Esc [ code ; modifiers u" for the control characters that stand for a key.
constexpr KeyName<int> kUnicodeControlKeys[] = {
    {8, "Backspace"}, {127, "Backspace"}, {9, "Tab"}, {13, "Enter"}, {27, "Escape"}};

// The base name of "Esc [ code ; modifiers u", a key given by its Unicode value, or nothing for
// a code that is no key; `bits` loses Shift where the character already says it.
std::string unicodeKey(int code, int& bits) {
    if (const char* key = keyNamed(kUnicodeControlKeys, code)) {
        return key;
    }
    if (code < 0x20 || code > 0x10ffff || code == 0x7f || (code >= 0x80 && code <= 0x9f) ||
        (code >= 0xd800 && code <= 0xdfff)) {
        return {};
    }
    if (code < 0x80 && std::isalpha(code) && (bits & kCtrl)) {
        return std::string(1, static_cast<char>(std::toupper(code)));
    }
    if (code < 0x80 && std::isalpha(code) && (bits & kShift)) {
        code = std::toupper(code);
    }
    bits &= ~kShift;
    std::string base;
    UTF8::append(base, static_cast<char32_t>(code));
    return base;
}

// The key that a complete CSI sequence without a private marker stands for, if any.
void csiKey(unsigned char final, const Parameters& p, std::vector<UIEvent>& events) {
    int bits = modifierBits(p.at(1, 0));
    for (const NumberedFinal& numbered : kNumberedFinals) {
        if (numbered.final == final) {
            if (const char* key = keyNamed(kNumberedKeys, p.at(0, -1))) {
                events.push_back(keyEvent(named(key, bits | numbered.bits)));
            }
            return;
        }
    }
    if (final == 'Z') {
        events.push_back(keyEvent(named("Tab", bits | kShift)));
    } else if (const char* key = keyNamed(kLetterKeys, final)) {
        events.push_back(keyEvent(named(key, bits)));
    } else if (const char* arrow = keyNamed(kRxvtArrows, final)) {
        if (p.count <= 1 && p.values[0] < 0) {
            events.push_back(keyEvent(named(arrow, kShift)));
        }
    } else if (final == 'u') {
        const std::string base = unicodeKey(p.at(0, -1), bits);
        if (!base.empty()) {
            events.push_back(keyEvent(named(base, bits)));
        }
    }
    // Focus reports and anything else unknown stand for no key.
}

bool isParameterByte(unsigned char c) {
    return c >= 0x30 && c <= 0x3f;
}
bool isIntermediateByte(unsigned char c) {
    return c >= 0x20 && c <= 0x2f;
}
bool isFinalByte(unsigned char c) {
    return c >= 0x40 && c <= 0x7e;
}

}  // namespace

void TerminalInputDecoder::feed(std::string_view bytes, std::vector<UIEvent>& events) {
    pending_.append(bytes);
    run(false, events);
}

bool TerminalInputDecoder::hasPendingEscape() const {
    if (skipping_ != Skip::nothing) {
        return true;  // the end of an over-long sequence may never come
    }
    return !pasting_ && !pending_.empty() && static_cast<unsigned char>(pending_[0]) == kEsc;
}

void TerminalInputDecoder::flush(std::vector<UIEvent>& events) {
    // An unfinished sequence is dropped at the delay, over-long or not: what comes next is typed.
    skipping_ = Skip::nothing;
    if (hasPendingEscape()) {
        run(true, events);
    }
}

void TerminalInputDecoder::reset() {
    pending_.clear();
    pasting_ = false;
    paste_.clear();
    touching_ = false;
    skipping_ = Skip::nothing;
}

size_t TerminalInputDecoder::skipRest(std::string_view s) {
    // The grammar of decodeCsi and decodeSs3, continued from where the held part ended.
    for (size_t i = 0; i < s.size(); ++i) {
        auto c = static_cast<unsigned char>(s[i]);
        bool goesOn = false;
        switch (skipping_) {
            case Skip::csiParameters:
                if (c == '$') {
                    skipping_ = Skip::nothing;  // rxvt's Shift ends the sequence
                    return i + 1;
                }
                if (isIntermediateByte(c)) {
                    skipping_ = Skip::csiIntermediates;
                }
                goesOn = isParameterByte(c) || isIntermediateByte(c);
                break;
            case Skip::csiIntermediates:
                goesOn = isIntermediateByte(c);
                break;
            case Skip::ss3Digits:
                goesOn = c >= '0' && c <= '9';
                break;
            case Skip::nothing:
                return i;
        }
        if (!goesOn) {
            // A final byte ends the sequence and goes with it; any other byte is decoded on its
            // own, as after a malformed sequence.
            skipping_ = Skip::nothing;
            return isFinalByte(c) ? i + 1 : i;
        }
    }
    return s.size();
}

void TerminalInputDecoder::run(bool atTimeout, std::vector<UIEvent>& events) {
    size_t pos = 0;
    while (pos < pending_.size()) {
        if (skipping_ != Skip::nothing) {
            pos += skipRest(std::string_view(pending_).substr(pos));
            continue;
        }
        if (pasting_) {
            size_t end = pending_.find(kPasteEnd, pos);
            if (end == std::string::npos) {
                // Keep back only a tail that may be the start of the end marker.
                size_t keep = std::min(kPasteEnd.size() - 1, pending_.size() - pos);
                while (keep > 0 && std::string_view(pending_).substr(pending_.size() - keep) !=
                                       kPasteEnd.substr(0, keep)) {
                    --keep;
                }
                paste_.append(pending_, pos, pending_.size() - pos - keep);
                pos = pending_.size() - keep;
                break;
            }
            paste_.append(pending_, pos, end - pos);
            pos = end + kPasteEnd.size();
            pasting_ = false;
            takePaste(events);
            continue;
        }
        std::string_view rest = std::string_view(pending_).substr(pos);
        // Only an Esc is resolved by the timeout; an unfinished UTF-8 character keeps waiting.
        bool resolve = atTimeout && static_cast<unsigned char>(rest[0]) == kEsc;
        size_t used = decodeOne(rest, resolve, events);
        if (used == 0) {
            break;
        }
        pos += used;
    }
    pending_.erase(0, pos);
}

void TerminalInputDecoder::takePaste(std::vector<UIEvent>& events) {
    if (!paste_.empty()) {
        UIEvent event;
        event.type = UIEvent::Type::paste;
        event.text = validUtf8(paste_);
        events.push_back(std::move(event));
    }
    paste_.clear();
    paste_.shrink_to_fit();
}

size_t TerminalInputDecoder::decodeOne(std::string_view s, bool atTimeout,
                                       std::vector<UIEvent>& events) {
    auto c = static_cast<unsigned char>(s[0]);
    if (c == kEsc) {
        return decodeEscape(s, atTimeout, events);
    }
    if (c < 0x20 || c == 0x7f) {
        std::string name = controlName(c);
        if (!name.empty()) {
            events.push_back(keyEvent(std::move(name)));
        }
        return 1;
    }
    const UTF8::Decoded d = UTF8::decode(s);
    switch (d.status) {
        case UTF8::Status::needMore:
            return 0;
        case UTF8::Status::invalid:
            return 1;
        case UTF8::Status::ok:
            break;
    }
    if (d.codePoint >= 0x80 && d.codePoint <= 0x9f) {
        return d.length;  // C1 controls are not keys
    }
    events.push_back(keyEvent(std::string(s.substr(0, d.length))));
    return d.length;
}

size_t TerminalInputDecoder::decodeEscape(std::string_view s, bool atTimeout,
                                          std::vector<UIEvent>& events) {
    if (s.size() == 1) {
        if (!atTimeout) {
            return 0;
        }
        events.push_back(keyEvent("Escape"));
        return 1;
    }
    auto next = static_cast<unsigned char>(s[1]);
    if (next == '[') {
        return decodeCsi(s, atTimeout, events);
    }
    if (next == 'O') {
        return decodeSs3(s, atTimeout, events);
    }
    if (next == kEsc) {
        events.push_back(keyEvent("Escape"));
        return 1;
    }
    // Esc before a key is how terminals send Alt with it.
    std::vector<UIEvent> inner;
    size_t used = decodeOne(s.substr(1), false, inner);
    if (used == 0) {
        if (!atTimeout) {
            return 0;
        }
        events.push_back(keyEvent("Escape"));
        return 1;
    }
    for (UIEvent& event : inner) {
        event.key = withAlt(event.key);
        events.push_back(std::move(event));
    }
    return 1 + used;
}

size_t TerminalInputDecoder::decodeCsi(std::string_view s, bool atTimeout,
                                       std::vector<UIEvent>& events) {
    if (s.size() < 3) {
        if (!atTimeout) {
            return 0;
        }
        events.push_back(keyEvent("Alt-["));
        return 2;
    }
    auto third = static_cast<unsigned char>(s[2]);
    if (third == 'M') {
        return decodeX10Mouse(s, atTimeout, events);
    }
    if (third == '[') {
        if (s.size() < 4) {
            return atTimeout ? s.size() : 0;
        }
        auto f = static_cast<unsigned char>(s[3]);
        if (const char* key = keyNamed(kConsoleKeys, f)) {
            events.push_back(keyEvent(key));
            return 4;
        }
        return isFinalByte(f) ? 4 : 3;
    }
    size_t i = 2;
    while (i < s.size() && isParameterByte(static_cast<unsigned char>(s[i]))) {
        ++i;
    }
    const size_t parametersEnd = i;
    // rxvt ends its modified editing keys with '$' (Shift), as in "Esc [ 2 $".
    bool rxvtShift = i > 2 && i < s.size() && s[i] == '$';
    if (!rxvtShift) {
        while (i < s.size() && isIntermediateByte(static_cast<unsigned char>(s[i]))) {
            ++i;
        }
    }
    const bool overLong = i > kLongestSequence;
    if (i == s.size()) {
        if (overLong) {
            // Not held: the rest is dropped as it comes, up to and with the final byte.
            if (!atTimeout) {
                skipping_ = i == parametersEnd ? Skip::csiParameters : Skip::csiIntermediates;
            }
            return i;
        }
        if (!atTimeout) {
            return 0;
        }
        if (i == 2) {
            events.push_back(keyEvent("Alt-["));
            return 2;
        }
        return i;  // an unfinished sequence is dropped
    }
    auto f = static_cast<unsigned char>(s[i]);
    if (!isFinalByte(f) && !rxvtShift) {
        return i;  // malformed: drop what came before the odd byte, which is decoded on its own
    }
    size_t used = i + 1;
    if (overLong) {
        return used;  // dropped whole, as it is when it comes in pieces
    }
    Parameters p = parseParameters(s.substr(2, i - 2));

    if (p.marker == '<') {
        if ((f == 'M' || f == 'm') && p.count >= 3 && p.values[0] >= 0 && p.values[1] > 0 &&
            p.values[2] > 0) {
            mouse(p.values[0], p.values[1] - 1, p.values[2] - 1, f == 'm', events);
        }
    } else if (p.marker == 0 && f == '~' && p.at(0, -1) == 200) {
        pasting_ = true;
        paste_.clear();
    } else if (p.marker == 0) {
        csiKey(f, p, events);
    }
    return used;
}

size_t TerminalInputDecoder::decodeX10Mouse(std::string_view s, bool atTimeout,
                                            std::vector<UIEvent>& events) {
    // The mouse report for terminals without the SGR form: three bytes, each plus 32.
    if (s.size() < 6) {
        return atTimeout ? s.size() : 0;
    }
    int b = static_cast<unsigned char>(s[3]) - 32;
    int x = static_cast<unsigned char>(s[4]) - 33;
    int y = static_cast<unsigned char>(s[5]) - 33;
    if (b >= 0) {
        // This form has no release of its own: button bits 3 mean "released".
        mouse(b, x, y, (b & 64) == 0 && (b & 3) == 3, events);
    }
    return 6;
}

size_t TerminalInputDecoder::decodeSs3(std::string_view s, bool atTimeout,
                                       std::vector<UIEvent>& events) {
    size_t i = 2;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
        ++i;
    }
    const bool overLong = i > kLongestSequence;
    if (i == s.size()) {
        if (overLong) {
            if (!atTimeout) {
                skipping_ = Skip::ss3Digits;
            }
            return i;
        }
        if (!atTimeout) {
            return 0;
        }
        if (i == 2) {
            events.push_back(keyEvent("Alt-O"));
            return 2;
        }
        return i;
    }
    auto f = static_cast<unsigned char>(s[i]);
    if (!isFinalByte(f)) {
        if (i == 2) {
            events.push_back(keyEvent("Alt-O"));
            return 2;
        }
        return i;
    }
    if (overLong) {
        return i + 1;
    }
    int bits = 0;
    if (i > 2) {
        // The digits may be more than an int holds: they saturate, as a CSI parameter's do.
        bits = modifierBits(std::clamp(parseParameters(s.substr(2, i - 2)).at(0, 0), 0, 99));
    }
    size_t used = i + 1;
    if (const char* key = keyNamed(kLetterKeys, f)) {
        events.push_back(keyEvent(named(key, bits)));
    } else if (const char* arrow = keyNamed(kRxvtArrows, f)) {
        events.push_back(keyEvent(named(arrow, bits | kCtrl)));
    } else if (f == 'M') {
        events.push_back(keyEvent(named("Enter", bits)));
    } else if (f >= 'j' && f <= 'y') {
        // The keypad in application mode gives its characters.
        static constexpr std::string_view keypad = "*+,-./0123456789";
        events.push_back(keyEvent(std::string(1, keypad[f - 'j'])));
    } else if (f == 'X') {
        events.push_back(keyEvent("="));
    }
    return used;
}

void TerminalInputDecoder::mouse(int button, int x, int y, bool release,
                                 std::vector<UIEvent>& events) {
    if (x < 0 || y < 0) {
        return;
    }
    auto touch = [&](UIEvent::Type type) {
        UIEvent event;
        event.type = type;
        event.x = x;
        event.y = y;
        events.push_back(event);
    };
    if (button & 64) {
        // The wheel: 64 away from the user (up), 65 towards (down); sideways is not used.
        if (release || (button & 128) != 0 || (button & 3) > 1) {
            return;
        }
        int delta = (button & 3) == 0 ? -1 : 1;
        if (!events.empty() && events.back().type == UIEvent::Type::scroll &&
            events.back().x == x && events.back().y == y &&
            (events.back().delta < 0) == (delta < 0)) {
            events.back().delta += delta;  // a spin of the wheel is one scroll
            return;
        }
        UIEvent event;
        event.type = UIEvent::Type::scroll;
        event.x = x;
        event.y = y;
        event.delta = delta;
        events.push_back(event);
        return;
    }
    if (button & 128) {
        return;  // the extra buttons
    }
    bool left = (button & 3) == 0;
    if (button & 32) {
        if (left && touching_ && !release) {
            touch(UIEvent::Type::touchMove);
        }
        return;
    }
    if (!release) {
        if (left) {
            touching_ = true;
            touch(UIEvent::Type::touchDown);
        }
        return;
    }
    if (touching_ && (left || (button & 3) == 3)) {
        touching_ = false;
        touch(UIEvent::Type::touchUp);
    }
}
