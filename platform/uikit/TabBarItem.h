#pragma once

#include "Image.h"
#include "TextAttributes.h"

#include <map>
#include <memory>
#include <string>

namespace ui {

// One tab of a tab bar (the phone's UITabBarItem).
class TabBarItem {
public:
    TabBarItem() = default;
    TabBarItem(std::string title, ImagePtr image, int tag) : title_(std::move(title)), image_(std::move(image)), tag_(tag) {}
    TabBarItem(std::string title, ImagePtr image, ImagePtr selectedImage)
        : title_(std::move(title)), image_(std::move(image)), selectedImage_(std::move(selectedImage)) {}

    const std::string& title() const { return title_; }
    void setTitle(std::string title) { title_ = std::move(title); }
    const ImagePtr& image() const { return image_; }
    void setImage(ImagePtr image) { image_ = std::move(image); }
    const ImagePtr& selectedImage() const { return selectedImage_; }
    void setSelectedImage(ImagePtr image) { selectedImage_ = std::move(image); }
    // Both images at once (the older call for images drawn as they are).
    void setFinishedSelectedImage(ImagePtr selected, ImagePtr unselected) {
        selectedImage_ = std::move(selected);
        image_ = std::move(unselected);
    }
    int tag() const { return tag_; }
    void setTag(int tag) { tag_ = tag; }
    const std::string& badgeValue() const { return badgeValue_; }
    void setBadgeValue(std::string value) { badgeValue_ = std::move(value); }
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled) { enabled_ = enabled; }

    // Title attributes per control state (Control::State bits; 0 normal, 4 selected).
    void setTitleTextAttributes(TextAttributes attributes, unsigned state) { attributes_[state] = std::move(attributes); }
    TextAttributes titleTextAttributes(unsigned state) const {
        auto it = attributes_.find(state);
        return it == attributes_.end() ? TextAttributes{} : it->second;
    }

private:
    std::string title_;
    ImagePtr image_;
    ImagePtr selectedImage_;
    int tag_ = 0;
    std::string badgeValue_;
    bool enabled_ = true;
    std::map<unsigned, TextAttributes> attributes_;
};

using TabBarItemPtr = std::shared_ptr<TabBarItem>;

}  // namespace ui
