#pragma once

#include "BaseViewController.h"
#include "WebView.h"

#include <memory>
#include <optional>
#include <string>

// The activity web page screen as far as the other screens open it: a page given by address,
// titled by the caller. This stand-in only loads the address in its web view; free-zone pages,
// lottery pages, the points help page and the page-to-application messages come with the time-card
// and points screens.
class CreditsRuleViewController : public BaseViewController {
public:
    CreditsRuleViewController();
    std::string className() const override { return "CreditsRuleViewController"; }

    // The page address (nothing: the points help page, which the stand-in does not know).
    const std::optional<std::string>& url() const { return url_; }
    void setUrl(std::optional<std::string> url) { url_ = std::move(url); }
    bool isLocal() const { return isLocal_; }
    void setIsLocal(bool isLocal) { isLocal_ = isLocal; }
    const std::string& activetitle() const { return activetitle_; }
    void setActivetitle(std::string title) { activetitle_ = std::move(title); }
    // "freezone" or empty.
    const std::string& surfingtype() const { return surfingtype_; }
    void setSurfingtype(std::string type) { surfingtype_ = std::move(type); }

    const std::shared_ptr<ui::WebView>& webview() const { return webview_; }

    void viewDidLoad() override;
    // Pops the screen, posting "showrootnavbar" when it returns to a tab's root screen.
    void backAction() override;

private:
    std::optional<std::string> url_;
    bool isLocal_ = false;
    std::string activetitle_;
    std::string surfingtype_;
    std::shared_ptr<ui::WebView> webview_;
};
