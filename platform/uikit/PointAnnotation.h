#pragma once

#include "Annotation.h"

#include <string>

namespace ui {

// A plain annotation with settable coordinate and texts (the phone's MKPointAnnotation).
class PointAnnotation : public Annotation {
public:
    PointAnnotation() = default;
    PointAnnotation(Coordinate coordinate, std::string title, std::string subtitle = {})
        : coordinate_(coordinate), title_(std::move(title)), subtitle_(std::move(subtitle)) {}

    Coordinate coordinate() const override { return coordinate_; }
    void setCoordinate(Coordinate coordinate) { coordinate_ = coordinate; }
    std::string title() const override { return title_; }
    void setTitle(std::string title) { title_ = std::move(title); }
    std::string subtitle() const override { return subtitle_; }
    void setSubtitle(std::string subtitle) { subtitle_ = std::move(subtitle); }

private:
    Coordinate coordinate_;
    std::string title_;
    std::string subtitle_;
};

}  // namespace ui
