/*
 * The default colour answers, each a new colour built from the class's own constants, which the
 * banner also uses when a delegate answers null.
 */
#include "Platform/AdBanner/AdBannerDelegate.h"

namespace {
std::shared_ptr<UIColor> makeColour(const RGBA& c) {
    return UIColor::colorWithRedGreenBlueAlpha(c.r, c.g, c.b, c.a);
}
}  // namespace

std::shared_ptr<UIColor> AdBannerDelegate::adBackgroundColor() {
    return makeColour(kDefaultBackground);
}

std::shared_ptr<UIColor> AdBannerDelegate::primaryTextColor() {
    return makeColour(kDefaultPrimaryText);
}

std::shared_ptr<UIColor> AdBannerDelegate::secondaryTextColor() {
    return makeColour(kDefaultSecondaryText);
}
