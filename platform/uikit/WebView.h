#pragma once

#include "HtmlReader.h"
#include "ScrollView.h"
#include "View.h"
#include "WebPageLoad.h"
#include "WebViewDelegate.h"

#include "URLConnection.h"
#include "URLRequest.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ui {

// A web page view without an HTML engine (the phone's UIWebView): it keeps the page's address, HTML,
// title and links, and a back/forward history, and tells its delegate about loads exactly as the
// phone does; nothing is laid out or run.
//
// A load (loadRequest, loadHTMLString, a clicked link, a redirect, back, forward, reload) first asks
// webViewShouldStartLoadWithRequest with its navigation type; refused, nothing changes. Accepted, a
// load still running fails with the cancellation error (-999), webViewDidStartLoad is called, and the
// page arrives later: HTML strings, "about:blank", file addresses and history pages on the next
// run-loop pass; http and https pages through the application's web page loader when one is installed
// (Application::setWebPageLoader), otherwise when
// the test or the shell finishes or fails them (finishLoading, failLoading); other schemes fail as
// unsupported. A refused redirect ends the load with WebKitErrorDomain 102; a load redirected more
// than kMaximumRedirects times, as URL loading bounds it, fails with fnd::URLError's
// HTTPTooManyRedirects without fetching again.
//
// Scripts are recorded; their answers are the ones given with setScriptAnswer, "document.title" the
// page's title, anything else "".
class WebView : public View {
public:
    using Link = HtmlReader::Link;

    static constexpr int kMaximumRedirects = fnd::URLConnection::kMaximumRedirects;

    WebView();
    explicit WebView(Rect frame);
    ~WebView() override;
    std::string className() const override { return "WebView"; }

    WebViewDelegate* delegate() const { return delegate_; }
    void setDelegate(WebViewDelegate* delegate) { delegate_ = delegate; }
    ScrollView& scrollView() { return *scrollView_; }
    bool scalesPageToFit() const { return scalesPageToFit_; }
    void setScalesPageToFit(bool scales) { scalesPageToFit_ = scales; }
    unsigned dataDetectorTypes() const { return dataDetectorTypes_; }
    void setDataDetectorTypes(unsigned types) { dataDetectorTypes_ = types; }

    void loadRequest(const fnd::URLRequest& request);
    void loadHTMLString(const std::string& html, const std::string& baseURL);
    void reload();
    void stopLoading();
    bool canGoBack() const;
    bool canGoForward() const;
    void goBack();
    void goForward();

    bool isLoading() const { return pending_.has_value(); }
    // The request of the page shown, or of the load running.
    const fnd::URLRequest& request() const;
    // The page shown (after the last finished load).
    const std::string& pageURL() const { return page_.request.url(); }
    const std::string& html() const { return page_.html; }
    // The page's title and links as HtmlReader reads them (at most HtmlReader::kMaxLinks links,
    // their addresses made absolute against the page's), each in time linear in the page.
    std::string pageTitle() const;
    std::vector<Link> links() const;

    std::string stringByEvaluatingJavaScriptFromString(const std::string& script);
    const std::vector<std::string>& evaluatedScripts() const { return scripts_; }
    void setScriptAnswer(const std::string& script, const std::string& answer) { scriptAnswers_[script] = answer; }

    // The page world (tests, the shell, the page loader): the running load completes with `html` or
    // fails; the server redirects it; a person clicks a link or submits a form on the shown page.
    // Each returns false when there is nothing it applies to.
    bool finishLoading(const std::string& html);
    bool failLoading(const WebError& error);
    bool redirect(const std::string& url);
    void clickLink(const std::string& url);
    void submitForm(const fnd::URLRequest& request);

private:
    struct Page {
        fnd::URLRequest request;
        std::string html;
    };
    struct Pending {
        fnd::URLRequest request;
        WebNavigationType type;
        std::optional<std::size_t> historyIndex;  // back/forward target
        std::uint64_t serial;
        int redirects = 0;
    };

    void navigate(const fnd::URLRequest& request, WebNavigationType type, std::optional<std::string> knownHTML,
                  std::optional<std::size_t> historyIndex = std::nullopt);
    void startFetch(std::optional<std::string> knownHTML);
    void abandonFetch();
    void completeLater(std::uint64_t serial, std::function<void()> fn);

    WebViewDelegate* delegate_ = nullptr;
    std::shared_ptr<ScrollView> scrollView_;
    bool scalesPageToFit_ = false;
    unsigned dataDetectorTypes_ = 0;
    Page page_;
    std::optional<Pending> pending_;
    std::uint64_t serial_ = 0;
    std::function<void()> abandon_;
    std::vector<Page> history_;
    std::size_t historyIndex_ = 0;
    std::vector<std::string> scripts_;
    std::map<std::string, std::string> scriptAnswers_;
};

using WebViewPtr = std::shared_ptr<WebView>;

}  // namespace ui
