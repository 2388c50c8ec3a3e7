#include "BarButtonItem.h"

#include "SystemTexts.h"

namespace ui {

BarButtonItem::BarButtonItem(std::string title, Style style, Action action)
    : title_(std::move(title)), style_(style), action_(std::move(action)) {}

BarButtonItem::BarButtonItem(ImagePtr image, Style style, Action action)
    : image_(std::move(image)), style_(style), action_(std::move(action)) {}

BarButtonItem::BarButtonItem(SystemItem item, Action action)
    : style_(item == SystemItem::Done ? Style::Done : Style::Bordered), systemItem_(item), action_(std::move(action)) {}

BarButtonItem::BarButtonItem(ViewPtr customView) : customView_(std::move(customView)) {}

bool BarButtonItem::isSpace() const {
    return systemItem_ == SystemItem::FlexibleSpace || systemItem_ == SystemItem::FixedSpace;
}

std::string BarButtonItem::displayTitle() const {
    if (!title_.empty()) {
        return title_;
    }
    if (systemItem_) {
        switch (*systemItem_) {
        case SystemItem::Done: return SystemTexts::kDone;
        case SystemItem::Cancel: return SystemTexts::kCancel;
        case SystemItem::Edit: return SystemTexts::kEdit;
        case SystemItem::Save: return SystemTexts::kSave;
        case SystemItem::Add: return "+";
        case SystemItem::FlexibleSpace:
        case SystemItem::FixedSpace: return {};
        case SystemItem::Compose: return "compose";
        case SystemItem::Reply: return "reply";
        case SystemItem::Action: return "action";
        case SystemItem::Organize: return "organize";
        case SystemItem::Bookmarks: return "bookmarks";
        case SystemItem::Search: return "search";
        case SystemItem::Refresh: return "refresh";
        case SystemItem::Stop: return "stop";
        case SystemItem::Camera: return "camera";
        case SystemItem::Trash: return "trash";
        case SystemItem::Play: return "play";
        case SystemItem::Pause: return "pause";
        }
    }
    if (image_) {
        return image_->name();
    }
    return {};
}

void BarButtonItem::performAction() {
    if (enabled_ && action_) {
        action_(*this);
    }
}

}  // namespace ui
