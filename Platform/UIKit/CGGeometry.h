/*
 * Rectangle arithmetic on cell coordinates: points, sizes and rectangles are plain values. The
 * edge accessors order a rectangle's edges, so a negative width or height still yields a minimum
 * below its maximum, and containment and intersection build on those edges.
 */
#pragma once

#include <algorithm>
#include <cmath>

// Geometry in terminal cells: one unit is one cell. Values are floating point so that animated
// frames can pass between cells; drawing rounds them to whole cells.
using CGFloat = double;

struct CGPoint {
    CGFloat x = 0;
    CGFloat y = 0;
    bool operator==(const CGPoint&) const = default;
};

struct CGSize {
    CGFloat width = 0;
    CGFloat height = 0;
    bool operator==(const CGSize&) const = default;
};

struct CGRect {
    CGPoint origin;
    CGSize size;
    bool operator==(const CGRect&) const = default;
};

inline constexpr CGRect CGRectZero{};
inline constexpr CGPoint CGPointZero{};
inline constexpr CGSize CGSizeZero{};

constexpr CGPoint CGPointMake(CGFloat x, CGFloat y) {
    return CGPoint{x, y};
}
constexpr CGSize CGSizeMake(CGFloat width, CGFloat height) {
    return CGSize{width, height};
}
constexpr CGRect CGRectMake(CGFloat x, CGFloat y, CGFloat width, CGFloat height) {
    return CGRect{{x, y}, {width, height}};
}

// A negative width puts the origin on the right: origin.x 5 with width -3 gives MinX 2 and MaxX 5.
inline CGFloat CGRectGetMinX(CGRect r) {
    return std::min(r.origin.x, r.origin.x + r.size.width);
}
inline CGFloat CGRectGetMaxX(CGRect r) {
    return std::max(r.origin.x, r.origin.x + r.size.width);
}
inline CGFloat CGRectGetMinY(CGRect r) {
    return std::min(r.origin.y, r.origin.y + r.size.height);
}
inline CGFloat CGRectGetMaxY(CGRect r) {
    return std::max(r.origin.y, r.origin.y + r.size.height);
}
// Holds for negative sizes too: origin.x 5 with width -3 gives 3.5, midway between 2 and 5.
inline CGFloat CGRectGetMidX(CGRect r) {
    return r.origin.x + r.size.width / 2;
}
inline CGFloat CGRectGetMidY(CGRect r) {
    return r.origin.y + r.size.height / 2;
}
inline CGFloat CGRectGetWidth(CGRect r) {
    return std::abs(r.size.width);
}
inline CGFloat CGRectGetHeight(CGRect r) {
    return std::abs(r.size.height);
}
// Tests the raw size, so a zero or negative width or height counts as empty.
inline bool CGRectIsEmpty(CGRect r) {
    return r.size.width <= 0 || r.size.height <= 0;
}
inline bool CGRectEqualToRect(CGRect a, CGRect b) {
    return a == b;
}
// Half-open: the minimum edges are inside and the maximum edges are not, so (0, 0, 3, 1) holds x
// 2.9 but not x 3.
inline bool CGRectContainsPoint(CGRect r, CGPoint p) {
    return p.x >= CGRectGetMinX(r) && p.x < CGRectGetMaxX(r) && p.y >= CGRectGetMinY(r) &&
           p.y < CGRectGetMaxY(r);
}
inline CGRect CGRectOffset(CGRect r, CGFloat dx, CGFloat dy) {
    return CGRectMake(r.origin.x + dx, r.origin.y + dy, r.size.width, r.size.height);
}
// Positive insets shrink from both sides: (0, 0, 10, 4) inset by 1, 1 gives (1, 1, 8, 2). Negative
// insets grow the rectangle.
inline CGRect CGRectInset(CGRect r, CGFloat dx, CGFloat dy) {
    return CGRectMake(r.origin.x + dx, r.origin.y + dy, r.size.width - 2 * dx,
                      r.size.height - 2 * dy);
}
// The overlap of two rectangles; CGRectZero when they do not overlap.
inline CGRect CGRectIntersection(CGRect a, CGRect b) {
    CGFloat x0 = std::max(CGRectGetMinX(a), CGRectGetMinX(b));
    CGFloat y0 = std::max(CGRectGetMinY(a), CGRectGetMinY(b));
    CGFloat x1 = std::min(CGRectGetMaxX(a), CGRectGetMaxX(b));
    CGFloat y1 = std::min(CGRectGetMaxY(a), CGRectGetMaxY(b));
    // Rectangles that only touch along an edge also give CGRectZero, so any other result has a
    // positive width and height.
    if (x1 <= x0 || y1 <= y0) {
        return CGRectZero;
    }
    return CGRectMake(x0, y0, x1 - x0, y1 - y0);
}
