#pragma once

#include "Button.h"
#include "Image.h"
#include "ImageView.h"
#include "ViewController.h"

#include <memory>
#include <optional>
#include <string>

class HttpUtil;

// The splash advertisement on demand (the More menu's "开屏广告"): the cached advertisement image
// over the whole screen; a tap sends the click tracking ("sm_clk", "um_clk") and opens the
// advertisement's page in the activity page screen. The root controller caches the image, the
// page address and the tracking entries at start; this screen only reads them.
class WelcomeViewController : public ui::ViewController {
public:
    WelcomeViewController();
    ~WelcomeViewController() override;
    std::string className() const override { return "WelcomeViewController"; }

    const std::optional<std::string>& welcomeurl() const { return welcomeurl_; }
    void setWelcomeurl(std::optional<std::string> url) { welcomeurl_ = std::move(url); }
    const ui::ImagePtr& image() const { return image_; }
    void setImage(ui::ImagePtr image) { image_ = std::move(image); }

    // Outlets.
    const std::shared_ptr<ui::ImageView>& welcomeImage() const { return welcomeImage_; }
    const std::shared_ptr<ui::Button>& backBtn() const { return backBtn_; }

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    // The back button (and, before system version 7, the bar's back item): pops the page, animated.
    void back();
    void backAction();
    // The tap on the image: click tracking, then the advertisement's page when there is one.
    void goToPage();
    void track_sm_clk();
    void track_um_clk();

private:
    // Starts the click tracking of `kind` on `util` (made on first use); the previous exchange of
    // that kind ends unheard.
    void track(std::shared_ptr<HttpUtil>& util, const std::string& kind);

    std::optional<std::string> welcomeurl_;
    ui::ImagePtr image_;
    std::shared_ptr<ui::ImageView> welcomeImage_;
    std::shared_ptr<ui::Button> backBtn_;
    std::shared_ptr<HttpUtil> util_;
    std::shared_ptr<HttpUtil> util2_;
};
