#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Foundation/JSONEscaping.h"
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
}  // namespace DefaultsJSON
