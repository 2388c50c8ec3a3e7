#pragma once

#include "View.h"

#include <memory>
#include <string>

namespace ui {

class ImageView;
class Label;

// One row of a table (the phone's UITableViewCell): an image, a text label and, for the subtitle,
// value-1 and value-2 styles, a detail label, all in the content view; an accessory at the right.
// From system version 7 (below 8) the cell keeps its content in an inner scroll view, as the phone
// did: views added to the cell go there, so their superview's superview is the cell.
class TableViewCell : public View {
public:
    enum class Style { Default, Value1, Value2, Subtitle };
    enum class AccessoryType { None, DisclosureIndicator, DetailDisclosureButton, Checkmark, DetailButton };
    enum class SelectionStyle { None, Blue, Gray, Default };
    enum class EditingStyle { None, Delete, Insert };

    TableViewCell(Style style, std::string reuseIdentifier);
    ~TableViewCell() override;
    std::string className() const override { return "TableViewCell"; }

    Style style() const { return style_; }
    const std::string& reuseIdentifier() const { return reuseIdentifier_; }

    View& contentView() { return *contentView_; }
    const std::shared_ptr<View>& contentViewShared() const { return contentView_; }
    Label& textLabel() { return *textLabel_; }
    const Label& textLabel() const { return *textLabel_; }
    // Nothing for the default style.
    Label* detailTextLabel() const { return detailTextLabel_.get(); }
    ImageView& imageView() { return *imageView_; }
    const ImageView& imageView() const { return *imageView_; }

    AccessoryType accessoryType() const { return accessoryType_; }
    void setAccessoryType(AccessoryType type);
    const ViewPtr& accessoryView() const { return accessoryView_; }
    void setAccessoryView(ViewPtr view);
    AccessoryType editingAccessoryType() const { return editingAccessoryType_; }
    void setEditingAccessoryType(AccessoryType type) { editingAccessoryType_ = type; }
    SelectionStyle selectionStyle() const { return selectionStyle_; }
    void setSelectionStyle(SelectionStyle style) { selectionStyle_ = style; }
    bool isSelected() const { return selected_; }
    virtual void setSelected(bool selected, bool animated = false);
    bool isHighlighted() const { return highlighted_; }
    virtual void setHighlighted(bool highlighted, bool animated = false);
    bool isEditing() const { return editing_; }
    virtual void setEditing(bool editing, bool animated = false);
    bool showingDeleteConfirmation() const { return showingDeleteConfirmation_; }
    const ViewPtr& backgroundView() const { return backgroundView_; }
    void setBackgroundView(ViewPtr view);
    const ViewPtr& selectedBackgroundView() const { return selectedBackgroundView_; }
    void setSelectedBackgroundView(ViewPtr view) { selectedBackgroundView_ = std::move(view); }
    int indentationLevel() const { return indentationLevel_; }
    void setIndentationLevel(int level) { indentationLevel_ = level; }
    double indentationWidth() const { return indentationWidth_; }
    void setIndentationWidth(double width) { indentationWidth_ = width; }

    // Called before the table hands the cell out again from its reuse queue.
    virtual void prepareForReuse();

    // Views added to the cell join its inner scroll view on system version 7.
    void addSubview(ViewPtr view) override;
    void layoutSubviews() override;

private:
    friend class TableView;
    void setShowingDeleteConfirmation(bool showing) { showingDeleteConfirmation_ = showing; }
    View& holder();

    Style style_;
    std::string reuseIdentifier_;
    std::shared_ptr<View> scrollWrapper_;
    std::shared_ptr<View> contentView_;
    std::shared_ptr<Label> textLabel_;
    std::shared_ptr<Label> detailTextLabel_;
    std::shared_ptr<ImageView> imageView_;
    AccessoryType accessoryType_ = AccessoryType::None;
    ViewPtr accessoryView_;
    AccessoryType editingAccessoryType_ = AccessoryType::None;
    SelectionStyle selectionStyle_ = SelectionStyle::Blue;
    bool selected_ = false;
    bool highlighted_ = false;
    bool editing_ = false;
    bool showingDeleteConfirmation_ = false;
    ViewPtr backgroundView_;
    ViewPtr selectedBackgroundView_;
    int indentationLevel_ = 0;
    double indentationWidth_ = 10;
};

using TableViewCellPtr = std::shared_ptr<TableViewCell>;

}  // namespace ui
