/*
 * Reads and writes the defaults store's file, one JSON object of texts. readCanonical scans the
 * common, canonically escaped file by hand, unescaping keys but leaving values as escaped views
 * into the text; decode hands anything else to nlohmann-json and reports why it refuses a file.
 * encode writes the compact form into one buffer sized ahead for the worst case, so nothing grows
 * while writing.
 */
#include "Platform/Foundation/DefaultsJSON.h"

#include <nlohmann/json.hpp>

namespace DefaultsJSON {

std::string decode(std::string_view text, Object& object, NotTexts* others) {
    // Both outputs are cleared first, so nothing from an earlier call is left, whatever the
    // result.
    if (others != nullptr) {
        others->clear();
    }
    // A file that readCanonical does not take, written by another writer or damaged: read
    // rarely, so nlohmann-json reads it, and says why it refuses what it refuses.
    object.clear();
    try {
        nlohmann::json json = nlohmann::json::parse(text.begin(), text.end());
        if (!json.is_object()) {
            return std::string("the file holds ") + json.type_name() + ", not an object";
        }
        for (auto& [key, value] : json.items()) {
            if (!value.is_string()) {
                std::string why =
                    "the value of \"" + key + "\" is " + value.type_name() + ", not a string";
                // Without others the first non-text value refuses the whole file; with it, the
                // value's JSON is kept and reading goes on.
                if (others == nullptr) {
                    return why;
                }
                others->insert_or_assign(key, NotText{value.dump(), std::move(why)});
                continue;
            }
            object.insert_or_assign(key, value.get<std::string>());
        }
        return {};
    } catch (const nlohmann::json::exception& e) {
        // A syntax error comes back as nlohmann-json's own message.
        return e.what();
    }
}

Encoded encode(const Object& object) {
    size_t room = 2 + 16;
    for (const auto& [key, value] : object) {
        room += 6 * (key.size() + value.size()) + 6;
    }
    Encoded encoded;
    encoded.data.reset(new char[room]);
    char* out = encoded.data.get();
    *out++ = '{';
    bool first = true;
    for (const auto& [key, value] : object) {
        if (!first) {
            *out++ = ',';
        }
        first = false;
        out = writeString(out, key);
        *out++ = ':';
        out = writeString(out, value);
    }
    *out++ = '}';
    // An empty object gives "{}", two bytes.
    encoded.size = static_cast<size_t>(out - encoded.data.get());
    return encoded;
}

bool readCanonical(std::string_view text, std::vector<EscapedMember>& members) {
    members.clear();
    const char* p = text.data();
    const char* const end = p + text.size();
    auto skipSpace = [&] {
        while (p != end && (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r')) {
            ++p;
        }
    };
    auto take = [&](char c) {
        if (p != end && *p == c) {
            ++p;
            return true;
        }
        return false;
    };
    // A string at p: its body, p moved past its closing quote.
    auto body = [&](std::string_view& out) {
        if (!take('"')) {
            return false;
        }
        const char* const close = canonicalBodyEnd(p, end);
        if (close == nullptr) {
            return false;
        }
        out = std::string_view(p, static_cast<size_t>(close - p));
        p = close + 1;
        return true;
    };
    skipSpace();
    // Only space, tab, LF and CR may come before the brace; any other leading byte refuses the
    // text.
    if (!take('{')) {
        return false;
    }
    skipSpace();
    if (!take('}')) {
        for (;;) {
            std::string_view key;
            std::string_view value;
            skipSpace();
            if (!body(key)) {
                return false;
            }
            skipSpace();
            if (!take(':')) {
                return false;
            }
            skipSpace();
            if (!body(value)) {
                return false;
            }
            // The value is a view into text, so text must outlive members; keys go through
            // unescape into owned strings.
            members.push_back({unescape(key), value});
            skipSpace();
            if (take(',')) {
                continue;
            }
            if (take('}')) {
                break;
            }
            return false;
        }
    }
    skipSpace();
    // Only whitespace may follow the closing brace; anything more refuses the whole text.
    return p == end;
}

}  // namespace DefaultsJSON
