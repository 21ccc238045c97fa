#pragma once

// What the interface loader's fuzz target and its replay test share: showing what a file loaded.

#include <functional>
#include <memory>
#include <vector>

class NSObject;
class UINibLoadError;

// Draws what a loaded interface file shows on a canvas of 80 by 24: its views, then the views of
// its controllers, which load when first shown (from the interface file their nibName names). A
// controller whose own file is refused is handed to `refused`, when set, and left out.
void showWhatLoaded(const std::vector<std::shared_ptr<NSObject>>& objects,
                    const std::function<void(const UINibLoadError&)>& refused = {});
