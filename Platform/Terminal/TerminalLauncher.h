#pragma once

#include <iosfwd>
#include <memory>
#include <optional>
#include <string>

#include "Platform/UIKit/UIScreenBackend.h"

// The `cestovo` command's own part: its options and checks before the application starts, and
// the terminal screen that it runs on. Linking this library registers it with UIKit (a static
// registrar in TerminalLauncher.cpp calls UISetPlatformLauncher).
class TerminalLauncher {
  public:
    // `--help` and `--version` print and end with 0; anything else on the command line ends with
    // 2 and a message on `err`; without a terminal on both standard input and output
    // (`interactive` false) it ends with 2. Nothing: go on and start the application.
    static std::optional<int> prepare(int argc, char** argv, std::ostream& out, std::ostream& err,
                                      bool interactive);

    // What --help prints: what Cestovo is, its keys, and where its files are.
    static std::string helpText();
    static std::string versionText();

    // The store's and the log's paths, as the program uses them (FileSystem::storePath and
    // logPath): "${XDG_DATA_HOME:-$HOME/.local/share}/cestovo/defaults.json" and
    // "${XDG_STATE_HOME:-$HOME/.local/state}/cestovo/cestovo.log", resolved now.
    static std::string storePath();
    static std::string logPath();

    // The terminal screen on standard input and output; on failure a message and exit(2).
    static std::unique_ptr<UIScreenBackend> makeScreen();

    // What the registrar hands to UISetPlatformLauncher.
    static UIPlatformLauncher launcher();
};
