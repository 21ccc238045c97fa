/*
 * Builds colours whose components are held in 0 to 1: each factory makes a new shared object, and
 * the constructor clamps every component, so the accessors and rgba only ever see clamped values.
 */
#include "Platform/UIKit/UIColor.h"

#include <algorithm>

namespace {

// For example 1.5 becomes 1, -0.2 becomes 0 and 0.3 stays 0.3.
CGFloat clamp01(CGFloat v) {
    // NaN reads as 0: a colour made from bad data still draws something defined.
    if (!(v >= 0)) {
        return 0;
    }
    return std::min<CGFloat>(v, 1);
}

}  // namespace

UIColor::UIColor(CGFloat red, CGFloat green, CGFloat blue, CGFloat alpha)
    : red_(clamp01(red)), green_(clamp01(green)), blue_(clamp01(blue)), alpha_(clamp01(alpha)) {}

std::shared_ptr<UIColor> UIColor::colorWithRedGreenBlueAlpha(CGFloat red, CGFloat green,
                                                             CGFloat blue, CGFloat alpha) {
    return std::make_shared<UIColor>(red, green, blue, alpha);
}

std::shared_ptr<UIColor> UIColor::blackColor() {
    return colorWithRedGreenBlueAlpha(0, 0, 0, 1);
}

std::shared_ptr<UIColor> UIColor::whiteColor() {
    return colorWithRedGreenBlueAlpha(1, 1, 1, 1);
}

// Clear is black with zero alpha.
std::shared_ptr<UIColor> UIColor::clearColor() {
    return colorWithRedGreenBlueAlpha(0, 0, 0, 0);
}

RGBA UIColor::rgba() const {
    return RGBA{static_cast<float>(red_), static_cast<float>(green_), static_cast<float>(blue_),
                static_cast<float>(alpha_)};
}
