#include "PlaceholderViewController.h"

#include "Label.h"
#include "Screen.h"

#include "Bundle.h"

PlaceholderViewController::PlaceholderViewController() {
    std::string name = fnd::Bundle::main().infoString("CFBundleDisplayName");
    setTitle(name.empty() ? "tivorowifi" : name);
    setEdgesForExtendedLayout(ui::RectEdge::None);
}

void PlaceholderViewController::loadView() {
    auto root = std::make_shared<ui::View>(ui::Screen::mainScreen().applicationFrame());
    root->setBackgroundColor(ui::Color::rgb(237, 240, 246));
    auto version = std::make_shared<ui::Label>(ui::Rect{20, 20, 280, 24});
    version->setText("版本 " + fnd::Bundle::main().infoString("CFBundleShortVersionString"));
    version->setTextAlignment(ui::TextAlignment::Center);
    root->addSubview(version);
    setView(root);
}
