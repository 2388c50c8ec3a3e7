#include "CCAddition.h"

#include "Screen.h"

ui::ImagePtr CCAddition::snapshotImage(const ui::View& view) {
    return std::make_shared<ui::Image>(std::string(), view.bounds().size, ui::Screen::mainScreen().scale(),
                                       ui::Image::Bytes{});
}
