// For these tests only, while UIKit has no target of its own: where UIKit keeps the launcher
// that the terminal library registers. The program links UIKit's.
#include <optional>

#include "Platform/UIKit/UIScreenBackend.h"

namespace {
std::optional<UIPlatformLauncher>& registered() {
    static std::optional<UIPlatformLauncher> launcher;  // ready before any static registrar runs
    return launcher;
}
}  // namespace

void UISetPlatformLauncher(UIPlatformLauncher launcher) {
    registered() = std::move(launcher);
}

const UIPlatformLauncher* UIGetPlatformLauncher() {
    return registered() ? &*registered() : nullptr;
}
