#pragma once

#include "Annotation.h"

#include <optional>
#include <string>

namespace ui {

// The device's own position on a map (the phone's MKUserLocation): the last fix with its time, once
// there is one.
class UserLocation : public Annotation {
public:
    struct Fix {
        Coordinate coordinate;
        double timestamp = 0;  // seconds since 1970
        double horizontalAccuracy = 10;
    };

    Coordinate coordinate() const override { return fix_ ? fix_->coordinate : Coordinate{}; }
    std::string title() const override { return title_; }
    void setTitle(std::string title) { title_ = std::move(title); }
    std::string subtitle() const override { return subtitle_; }
    void setSubtitle(std::string subtitle) { subtitle_ = std::move(subtitle); }
    const std::optional<Fix>& location() const { return fix_; }
    void setLocation(std::optional<Fix> fix) { fix_ = std::move(fix); }
    bool isUpdating() const { return updating_; }
    void setUpdating(bool updating) { updating_ = updating; }

private:
    std::optional<Fix> fix_;
    std::string title_ = "当前位置";
    std::string subtitle_;
    bool updating_ = false;
};

}  // namespace ui
