#pragma once

#include "Annotation.h"
#include "Value.h"

#include <string>

class ApAnnotationDelegate;

// One hotspot of the operator's hotspot database placed on the map: its id, name (the callout and
// list title), address (the subtitle) and position.
class APAnnotation : public ui::Annotation {
public:
    // From one entry of the hotspot reply: "sid", "name", "address", "latitude", "longitude"
    // (numbers or texts holding one; missing ones count as 0, missing texts as empty).
    APAnnotation(const fnd::Value& hotspot, ApAnnotationDelegate* delegate);

    ApAnnotationDelegate* delegate() const { return delegate_; }
    void setDelegate(ApAnnotationDelegate* delegate) { delegate_ = delegate; }
    const std::string& sid() const { return sid_; }
    const std::string& subTitle() const { return subTitle_; }
    double longitude() const { return longitude_; }
    double latitude() const { return latitude_; }

    ui::Coordinate coordinate() const override { return {latitude_, longitude_}; }
    std::string title() const override { return title_; }
    std::string subtitle() const override { return subTitle_; }

private:
    ApAnnotationDelegate* delegate_;
    std::string sid_;
    std::string title_;
    std::string subTitle_;
    double longitude_;
    double latitude_;
};
