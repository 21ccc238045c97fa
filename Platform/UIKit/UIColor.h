#pragma once

#include <memory>

#include "Platform/UIKit/CGGeometry.h"
#include "Platform/UIKit/Canvas.h"
#include "Platform/UIKit/NSObject.h"

// A colour as four components from 0.0 to 1.0. Each factory call makes a new object, as the
// platform's class-level constructors do; the caller does not own it beyond its shared handle.
class UIColor : public NSObject {
  public:
    UIColor(CGFloat red, CGFloat green, CGFloat blue, CGFloat alpha);

    static std::shared_ptr<UIColor> colorWithRedGreenBlueAlpha(CGFloat red, CGFloat green,
                                                               CGFloat blue, CGFloat alpha);
    static std::shared_ptr<UIColor> blackColor();
    static std::shared_ptr<UIColor> whiteColor();
    static std::shared_ptr<UIColor> clearColor();

    CGFloat red() const { return red_; }
    CGFloat green() const { return green_; }
    CGFloat blue() const { return blue_; }
    CGFloat alpha() const { return alpha_; }
    RGBA rgba() const;

  private:
    CGFloat red_, green_, blue_, alpha_;
};
