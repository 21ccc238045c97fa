#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <string_view>

// The defaults store's file format: one JSON object whose values are all texts. Reading and
// writing it is on the path of every change to the list, so the common case is handled here
// directly; anything this reader does not accept is handed to nlohmann-json, which has the last
// word on whether the file is readable and says why not.
namespace DefaultsJSON {

using Object = std::map<std::string, std::string, std::less<>>;

// Reads `text` into `object`. Returns an empty text on success, otherwise why the text is not a
// JSON object of texts (`object` is then unspecified).
std::string decode(std::string_view text, Object& object);

// The compact JSON of `object`, byte for byte what nlohmann-json's dump() gives for it. Every key
// and value must be valid UTF-8.
struct Encoded {
    std::unique_ptr<char[]> data;
    size_t size = 0;
    std::string_view view() const { return {data.get(), size}; }
};
Encoded encode(const Object& object);

bool isValidUTF8(std::string_view text);
// `text` with every byte that does not begin a well-formed UTF-8 sequence replaced by U+FFFD.
std::string replaceInvalidUTF8(std::string_view text);

}  // namespace DefaultsJSON
