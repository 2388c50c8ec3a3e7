#pragma once

#include "ImageView.h"
#include "Label.h"
#include "TableViewCell.h"

#include <memory>
#include <string>

// A row with a title image and a title label, laid out as the interface file "IconListCell" holds
// it: a 20-point image near the top left of the row and the title beside it. Screens set the image
// and the text per row.
class IconListCell : public ui::TableViewCell {
public:
    explicit IconListCell(std::string reuseIdentifier);

    const ui::ImageViewPtr& titleImage() const { return titleImage_; }
    void setTitleImage(ui::ImageViewPtr titleImage) { titleImage_ = std::move(titleImage); }
    const ui::LabelPtr& titleLabel() const { return titleLabel_; }
    void setTitleLabel(ui::LabelPtr titleLabel) { titleLabel_ = std::move(titleLabel); }

    std::string className() const override { return "IconListCell"; }

private:
    ui::ImageViewPtr titleImage_;
    ui::LabelPtr titleLabel_;
};
