#pragma once

#include <cstdarg>
#include <string>

// Appends one line, "YYYY-MM-DD HH:MM:SS.mmm Name[pid] message", to the application's log file
// (see NSLogPath). Never writes to the terminal, which belongs to the screen. If the log cannot be
// written the line is dropped: logging never stops the application.
void NSLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
void NSLogv(const char* format, va_list arguments) __attribute__((format(printf, 1, 0)));

// The name in each line: the application's, which the toolkit gives from the application's Info
// file as it starts; until then (or given empty) the program's own name.
void NSLogSetApplicationName(std::string name);

// ${XDG_STATE_HOME:-$HOME/.local/state}/cestovo/cestovo.log, read from the environment at each
// call. Empty when there is no home to put it in.
std::string NSLogPath();
