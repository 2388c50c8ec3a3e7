#include "Color.h"

#include <cmath>
#include <sstream>

namespace ui {

std::string Color::description() const {
    if (!patternImage.empty()) {
        return "pattern(" + patternImage + ")";
    }
    std::ostringstream out;
    out << "rgba(" << std::lround(red * 255) << "," << std::lround(green * 255) << ","
        << std::lround(blue * 255) << "," << alpha << ")";
    return out.str();
}

}  // namespace ui
