#pragma once

#include "Color.h"
#include "Image.h"
#include "View.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace ui {

// A button of a navigation bar or toolbar (the phone's UIBarButtonItem): a title, an image, a system
// item or a custom view, with one action.
class BarButtonItem {
public:
    enum class Style { Plain, Bordered, Done };
    enum class SystemItem { Done, Cancel, Edit, Save, Add, FlexibleSpace, FixedSpace, Compose, Reply, Action,
                            Organize, Bookmarks, Search, Refresh, Stop, Camera, Trash, Play, Pause };
    using Action = std::function<void(BarButtonItem&)>;

    BarButtonItem(std::string title, Style style, Action action = {});
    BarButtonItem(ImagePtr image, Style style, Action action = {});
    BarButtonItem(SystemItem item, Action action = {});
    explicit BarButtonItem(ViewPtr customView);

    const std::string& title() const { return title_; }
    void setTitle(std::string title) { title_ = std::move(title); }
    const ImagePtr& image() const { return image_; }
    void setImage(ImagePtr image) { image_ = std::move(image); }
    Style style() const { return style_; }
    void setStyle(Style style) { style_ = style; }
    std::optional<SystemItem> systemItem() const { return systemItem_; }
    const ViewPtr& customView() const { return customView_; }
    void setCustomView(ViewPtr view) { customView_ = std::move(view); }
    void setAction(Action action) { action_ = std::move(action); }
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled) { enabled_ = enabled; }
    const std::optional<Color>& tintColor() const { return tintColor_; }
    void setTintColor(std::optional<Color> color) { tintColor_ = std::move(color); }
    double width() const { return width_; }
    void setWidth(double width) { width_ = width; }
    int tag() const { return tag_; }
    void setTag(int tag) { tag_ = tag; }
    const std::string& accessibilityIdentifier() const { return identifier_; }
    void setAccessibilityIdentifier(std::string identifier) { identifier_ = std::move(identifier); }

    // The text a person sees: the title, a system item's text, the image's name; empty for spaces
    // and custom views.
    std::string displayTitle() const;
    bool isSpace() const;
    // What a tap does on an item without custom view: the action, when enabled.
    void performAction();

private:
    std::string title_;
    ImagePtr image_;
    Style style_ = Style::Plain;
    std::optional<SystemItem> systemItem_;
    ViewPtr customView_;
    Action action_;
    bool enabled_ = true;
    std::optional<Color> tintColor_;
    double width_ = 0;
    int tag_ = 0;
    std::string identifier_;
};

using BarButtonItemPtr = std::shared_ptr<BarButtonItem>;

}  // namespace ui
