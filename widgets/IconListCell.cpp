#include "IconListCell.h"

#include "Font.h"

IconListCell::IconListCell(std::string reuseIdentifier) : TableViewCell(Style::Default, std::move(reuseIdentifier)) {
    titleImage_ = std::make_shared<ui::ImageView>(ui::Rect{10, 10, 20, 20});
    contentView().addSubview(titleImage_);
    titleLabel_ = std::make_shared<ui::Label>(ui::Rect{38, 5, 240, 30});
    titleLabel_->setFont(ui::Font::systemFontOfSize(16));
    titleLabel_->setTextColor(ui::Color::darkGrayColor());
    titleLabel_->setBackgroundColor(ui::Color::clearColor());
    contentView().addSubview(titleLabel_);
}
