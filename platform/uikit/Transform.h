#pragma once

#include "Geometry.h"

namespace ui {

// A 2-D affine transform (the phone's CGAffineTransform): x' = a x + c y + tx, y' = b x + d y + ty.
struct Transform {
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

    static Transform identity() { return {}; }
    static Transform scale(double sx, double sy) { return {sx, 0, 0, sy, 0, 0}; }
    static Transform translation(double tx, double ty) { return {1, 0, 0, 1, tx, ty}; }
    static Transform rotation(double radians);

    bool isIdentity() const { return *this == Transform{}; }
    // This transform followed by `other`.
    Transform concat(const Transform& other) const;
    // The transform that undoes this one (the identity when this one cannot be undone).
    Transform inverted() const;
    Point apply(Point p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
    // The smallest rectangle holding the transformed corners of `rect`.
    Rect apply(const Rect& rect) const;

    friend bool operator==(const Transform&, const Transform&) = default;
};

}  // namespace ui
