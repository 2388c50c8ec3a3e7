#pragma once

#include "MapGeometry.h"

#include <string>

namespace ui {

// Something placed on a map (the phone's MKAnnotation protocol).
class Annotation {
public:
    virtual ~Annotation() = default;
    virtual Coordinate coordinate() const = 0;
    virtual std::string title() const { return {}; }
    virtual std::string subtitle() const { return {}; }
};

}  // namespace ui
