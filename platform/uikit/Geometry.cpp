#include "Geometry.h"

#include <algorithm>
#include <cmath>
#include <sstream>

namespace ui {

namespace {

std::string number(double value) {
    std::ostringstream out;
    if (value == std::floor(value) && std::fabs(value) < 1e15) {
        out << static_cast<long long>(value);
    } else {
        out << value;
    }
    return out.str();
}

}  // namespace

bool Rect::intersects(const Rect& other) const {
    return !isEmpty() && !other.isEmpty() && minX() < other.maxX() && other.minX() < maxX() &&
           minY() < other.maxY() && other.minY() < maxY();
}

Rect Rect::intersection(const Rect& other) const {
    if (!intersects(other)) {
        return {};
    }
    double x0 = std::max(minX(), other.minX());
    double y0 = std::max(minY(), other.minY());
    double x1 = std::min(maxX(), other.maxX());
    double y1 = std::min(maxY(), other.maxY());
    return {x0, y0, x1 - x0, y1 - y0};
}

Rect Rect::inset(const EdgeInsets& insets) const {
    return {origin.x + insets.left, origin.y + insets.top, size.width - insets.left - insets.right,
            size.height - insets.top - insets.bottom};
}

std::string describe(const Point& point) { return "{" + number(point.x) + ", " + number(point.y) + "}"; }

std::string describe(const Size& size) { return "{" + number(size.width) + ", " + number(size.height) + "}"; }

std::string describe(const Rect& rect) { return "{" + describe(rect.origin) + ", " + describe(rect.size) + "}"; }

}  // namespace ui
