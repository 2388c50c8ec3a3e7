#include "Transform.h"

#include <algorithm>
#include <cmath>

namespace ui {

Transform Transform::rotation(double radians) {
    double cosine = std::cos(radians);
    double sine = std::sin(radians);
    return {cosine, sine, -sine, cosine, 0, 0};
}

Transform Transform::concat(const Transform& o) const {
    return {a * o.a + b * o.c,   a * o.b + b * o.d,   c * o.a + d * o.c,
            c * o.b + d * o.d,   tx * o.a + ty * o.c + o.tx, tx * o.b + ty * o.d + o.ty};
}

Transform Transform::inverted() const {
    double determinant = a * d - b * c;
    if (determinant == 0) {
        return {};
    }
    double ia = d / determinant;
    double ib = -b / determinant;
    double ic = -c / determinant;
    double id = a / determinant;
    return {ia, ib, ic, id, -(tx * ia + ty * ic), -(tx * ib + ty * id)};
}

Rect Transform::apply(const Rect& rect) const {
    Point corners[] = {apply(Point{rect.minX(), rect.minY()}), apply(Point{rect.maxX(), rect.minY()}),
                       apply(Point{rect.minX(), rect.maxY()}), apply(Point{rect.maxX(), rect.maxY()})};
    double x0 = corners[0].x, x1 = corners[0].x, y0 = corners[0].y, y1 = corners[0].y;
    for (const Point& p : corners) {
        x0 = std::min(x0, p.x);
        x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y);
        y1 = std::max(y1, p.y);
    }
    return {x0, y0, x1 - x0, y1 - y0};
}

}  // namespace ui
