#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "Platform/UIKit/CGGeometry.h"
#include "Platform/UIKit/UIView.h"

class UIViewController;

// Helpers that the toolkit's classes share and that the application does not call.

// Keys as the bottom line and the help show them: "a/+", "Esc".
std::string UIKeyListText(const std::vector<std::string>& keys);
bool UIKeyListContains(const std::vector<std::string>& keys, const std::string& key);

// The area that windows and loaded views fill when nothing else says: the screen less its
// bottom line of keys. The running application keeps it up to date.
CGRect UIMainScreenWindowFrame();
void UISetMainScreenWindowFrame(CGRect frame);

// From the application's settings (the interface resource "Info"): the main interface file
// ("NSMainNibFile", "MainWindow" when not given), which raises UINibLoadError on a broken Info;
// and the application's name ("CFBundleName", the program's own name when not given or broken).
std::string UIMainInterfaceFileName();
std::string UIApplicationName();

// Every view controller that exists, in the order they were made (for memory warnings).
std::vector<UIViewController*> UIViewControllersAlive();

// Where a view with the autoresizing mask lies after its superview changed size.
CGRect UIAutoresizedFrame(CGRect f, uint32_t mask, CGSize oldSize, CGSize newSize);

// A length or coordinate in whole cells: the nearest, halves away from zero, kept within int so
// that a huge frame from a file or a resize cannot overflow.
inline int UICellCoordinate(CGFloat value) {
    constexpr CGFloat kLimit = 1 << 30;
    if (std::isnan(value)) {
        return 0;
    }
    return static_cast<int>(std::lround(std::clamp(value, -kLimit, kLimit)));
}

// A view whose alpha is below this is neither drawn nor touchable.
inline constexpr CGFloat kUIInvisibleAlpha = 0.01;

// Calls `visit` on every view that can be seen, back to front (the order they are drawn in).
template <class F>
void UIForEachVisibleView(UIView* view, F&& visit) {
    if (view->isHidden() || view->presentationAlpha() < kUIInvisibleAlpha) {
        return;
    }
    visit(view);
    auto subviews = view->subviews();
    for (const auto& sub : subviews) {
        UIForEachVisibleView(sub.get(), visit);
    }
}
