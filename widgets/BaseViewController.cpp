#include "BaseViewController.h"

#include "BarButtonItem.h"
#include "Image.h"

BaseViewController::BaseViewController() {
    auto back = std::make_shared<ui::Button>(ui::Rect{0, 0, 60, 32});
    back->setContentEdgeInsets({0, 8, 0, 0});
    back->setTitle("返回", ui::ControlState::Normal);
    back->setTitleColor(ui::Color::grayColor(), ui::ControlState::Normal);
    back->setBackgroundImage(ui::Image::named("toolbar_back.png"), ui::ControlState::Normal);
    back->setBackgroundImage(ui::Image::named("toolbar_back_hl.png"), ui::ControlState::Highlighted);
    back->addTarget(ui::ControlEvent::TouchUpInside, [this](ui::Control&) { backAction(); });
    auto item = std::make_shared<ui::BarButtonItem>(back);
    item->setStyle(ui::BarButtonItem::Style::Plain);
    navigationItem().setLeftBarButtonItem(item);
}

void BaseViewController::backAction() { dismissViewControllerAnimated(false); }
