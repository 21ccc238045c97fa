/*
 * Keeps the window frame that toolkit classes share in a function-local static, so it exists on
 * first use whatever order files start in, and turns key lists into the slash-joined text that
 * hints show.
 */
#include "Platform/UIKit/UIKitInternal.h"

#include <algorithm>

namespace {

CGRect& mainWindowFrame() {
    static CGRect frame = CGRectMake(0, 0, 80, 23);
    return frame;
}

// Only "Escape" is shortened, so {"a", "Escape"} shows as "a/Esc".
std::string shownKeyName(const std::string& key) {
    if (key == "Escape") {
        return "Esc";
    }
    return key;
}

}  // namespace

std::string UIKeyListText(const std::vector<std::string>& keys) {
    std::string text;
    for (const std::string& key : keys) {
        if (!text.empty()) {
            text += '/';
        }
        text += shownKeyName(key);
    }
    return text;
}

bool UIKeyListContains(const std::vector<std::string>& keys, const std::string& key) {
    return std::find(keys.begin(), keys.end(), key) != keys.end();
}

CGRect UIMainScreenWindowFrame() {
    return mainWindowFrame();
}

void UISetMainScreenWindowFrame(CGRect frame) {
    mainWindowFrame() = frame;
}
