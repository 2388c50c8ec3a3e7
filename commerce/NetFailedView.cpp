/*
 * Adds a failure picture and a retry button to a view, and takes them off again. It finds both
 * through fixed tags, so it keeps no state of its own, and isShown checks only the button.
 */
#include "NetFailedView.h"

#include "Button.h"
#include "Font.h"
#include "Image.h"
#include "ImageView.h"
#include "Label.h"
#include "Screen.h"

void NetFailedView::show(ui::View& view, std::function<void()> retry) {
    // Removing the old views first means calling show twice never stacks two copies.
    remove(view);
    // On a four-inch screen, the picture and the button sit 50 points lower.
    const bool fourInch = ui::Screen::mainScreen().isFourInch();
    auto picture = std::make_shared<ui::ImageView>(ui::Image::named("wlan_netfailed.png"));
    picture->setFrame(ui::Rect(0, 0, 258, 219));
    picture->setCenter({160, fourInch ? 200.0 : 150.0});
    picture->setTag(kPictureTag);
    view.addSubview(picture);

    auto button = std::make_shared<ui::Button>(ui::Rect(0, 0, 135, 28));
    button->setCenter({160, fourInch ? 320.0 : 270.0});
    button->setTag(kRetryTag);
    button->setTitle("重试", ui::ControlState::Normal);
    button->setTitleColor(ui::Color::whiteColor(), ui::ControlState::Normal);
    button->titleLabel().setFont(ui::Font::systemFontOfSize(16));
    button->setBackgroundImage(ui::Image::named("reloadbtn_bg.png"), ui::ControlState::Normal);
    button->setBackgroundImage(ui::Image::named("reloadbtn_bg_highlight.png"), ui::ControlState::Highlighted);
    ui::View* host = &view;
    button->addTarget(ui::ControlEvent::TouchUpInside, [host, retry = std::move(retry)](ui::Control&) {
        // remove drops the button, and with it this closure and its captured retry. The copy keeps
        // retry alive long enough to run it.
        const auto keep = retry;
        remove(*host);
        keep();
    });
    view.addSubview(button);
}

void NetFailedView::remove(ui::View& view) {
    for (const int tag : {kPictureTag, kRetryTag}) {
        if (ui::View* shown = view.viewWithTag(tag)) shown->removeFromSuperview();
    }
}

bool NetFailedView::isShown(ui::View& view) {
    return view.viewWithTag(kRetryTag) != nullptr;
}
