#pragma once

#include "Control.h"
#include "Image.h"
#include "TextAttributes.h"

#include <map>
#include <string>
#include <vector>

namespace ui {

// A row of segments of which one is selected (the phone's UISegmentedControl). A tap on another
// segment selects it and sends ValueChanged; a momentary control sends it for every tap and keeps no
// selection.
class SegmentedControl : public Control {
public:
    enum class Style { Plain, Bordered, Bar, Bezeled };
    static constexpr int kNoSegment = -1;

    explicit SegmentedControl(std::vector<std::string> titles = {});
    std::string className() const override { return "SegmentedControl"; }

    int numberOfSegments() const { return static_cast<int>(segments_.size()); }
    int selectedSegmentIndex() const { return selected_; }
    void setSelectedSegmentIndex(int index);
    bool isMomentary() const { return momentary_; }
    void setMomentary(bool momentary) { momentary_ = momentary; }
    Style segmentedControlStyle() const { return style_; }
    void setSegmentedControlStyle(Style style) { style_ = style; }

    void insertSegmentWithTitle(std::string title, int index, bool animated = false);
    void insertSegmentWithImage(ImagePtr image, int index, bool animated = false);
    void removeSegmentAtIndex(int index, bool animated = false);
    void removeAllSegments();
    std::string titleForSegmentAtIndex(int index) const;
    void setTitle(std::string title, int segment);
    ImagePtr imageForSegmentAtIndex(int index) const;
    void setImage(ImagePtr image, int segment);
    bool isEnabledForSegmentAtIndex(int index) const;
    void setEnabled(bool enabled, int segment);
    using Control::setEnabled;
    double widthForSegmentAtIndex(int index) const;
    void setWidth(double width, int segment);
    void setTitleTextAttributes(TextAttributes attributes, unsigned state) { attributes_[state] = std::move(attributes); }

    // A person taps segment `index`; false when there is no such enabled segment.
    bool tapSegment(int index);

private:
    struct Segment {
        std::string title;
        ImagePtr image;
        bool enabled = true;
        double width = 0;
    };
    bool valid(int index) const { return index >= 0 && index < numberOfSegments(); }

    std::vector<Segment> segments_;
    int selected_ = kNoSegment;
    bool momentary_ = false;
    Style style_ = Style::Plain;
    std::map<unsigned, TextAttributes> attributes_;
};

}  // namespace ui
