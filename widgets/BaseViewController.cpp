#include "BaseViewController.h"

#include "Image.h"

BaseViewController::BaseViewController() {
    navigationItem().setLeftBarButtonItem(backItem([this] { backAction(); }));
}

ui::BarButtonItemPtr BaseViewController::backItem(std::function<void()> action) {
    auto back = std::make_shared<ui::Button>(ui::Rect{0, 0, 60, 32});
    back->setContentEdgeInsets({0, 8, 0, 0});
    back->setTitle("返回", ui::ControlState::Normal);
    back->setTitleColor(ui::Color::grayColor(), ui::ControlState::Normal);
    back->setBackgroundImage(ui::Image::named("toolbar_back.png"), ui::ControlState::Normal);
    back->setBackgroundImage(ui::Image::named("toolbar_back_hl.png"), ui::ControlState::Highlighted);
    back->addTarget(ui::ControlEvent::TouchUpInside, [action = std::move(action)](ui::Control&) { action(); });
    auto item = std::make_shared<ui::BarButtonItem>(back);
    item->setStyle(ui::BarButtonItem::Style::Plain);
    return item;
}

void BaseViewController::backAction() { dismissViewControllerAnimated(false); }
