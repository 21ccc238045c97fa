#pragma once

#include <string>

// What a screen back end hands to the application: touches at cells, keys, pasted text and
// changes of size. Key names:
//   printable characters: the character itself in UTF-8 ("a", "?", " ", "é")
//   "Enter" "Tab" "Shift-Tab" "Backspace" "Delete" "Escape" "Insert"
//   "Up" "Down" "Left" "Right" "PageUp" "PageDown" "Home" "End" "F1" ... "F12"
//   control keys "Ctrl-A" ... "Ctrl-Z"; Alt with a printable key "Alt-." "Alt-9"
struct UIEvent {
    enum class Type { touchDown, touchMove, touchUp, scroll, key, paste, resize };
    Type type = Type::key;
    int x = 0;  // touches and scrolls: the cell, counted from the top left
    int y = 0;
    int delta = 0;     // scroll: lines, positive downwards
    std::string key;   // key: its name
    std::string text;  // paste: the whole pasted text, one edit
    int width = 0;     // resize: the new size in cells
    int height = 0;
};
