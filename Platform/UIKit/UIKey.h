#pragma once

// The names of keys as screens deliver them in UIEvent::key (see UIEvent.h). Code that acts on a
// key names it here, or better asks the key table (UIKeyCommand.h) whether a command's keys hold
// it, so that what a key does is written in one place.
namespace UIKey {
inline constexpr char up[] = "Up";
inline constexpr char down[] = "Down";
inline constexpr char left[] = "Left";
inline constexpr char right[] = "Right";
inline constexpr char pageUp[] = "PageUp";
inline constexpr char pageDown[] = "PageDown";
inline constexpr char home[] = "Home";
inline constexpr char end[] = "End";
inline constexpr char enter[] = "Enter";
inline constexpr char escape[] = "Escape";
inline constexpr char tab[] = "Tab";
inline constexpr char shiftTab[] = "Shift-Tab";
inline constexpr char backspace[] = "Backspace";
inline constexpr char deleteForward[] = "Delete";
inline constexpr char space[] = " ";
inline constexpr char questionMark[] = "?";
inline constexpr char f1[] = "F1";
inline constexpr char f2[] = "F2";
inline constexpr char f3[] = "F3";
inline constexpr char f4[] = "F4";
inline constexpr char ctrlC[] = "Ctrl-C";
inline constexpr char ctrlQ[] = "Ctrl-Q";
inline constexpr char ctrlR[] = "Ctrl-R";
inline constexpr char ctrlS[] = "Ctrl-S";
inline constexpr char altPeriod[] = "Alt-.";
inline constexpr char alt9[] = "Alt-9";
// Not a key: the key table's name for a paste, which arrives as UIEvent::Type::paste, so that a
// screen that takes pastes can list it with its keys.
inline constexpr char paste[] = "paste";
}  // namespace UIKey
