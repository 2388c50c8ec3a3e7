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
// A load (loadRequest, loadFileURL, loadHTMLString, a clicked link, a redirect, back, forward,
// reload) first asks webViewShouldStartLoadWithRequest with its navigation type; refused, nothing
// changes. Accepted, a load still running fails with the cancellation error (-999),
// webViewDidStartLoad is called, and the page arrives later: HTML strings, "about:blank", local pages
// and history pages on the next run-loop pass; http and https pages through the application's web
// page loader when one is installed (Application::setWebPageLoader), otherwise when the test or the
// shell finishes or fails them (finishLoading, failLoading); other schemes fail as unsupported. A
// refused redirect ends the load with WebKitErrorDomain 102; a load redirected more than
// kMaximumRedirects times, as URL loading bounds it, fails with fnd::URLError's HTTPTooManyRedirects
// without fetching again. A redirect is followed only to an http or https address: to a local file
// it fails with WebError::kNoPermissionsToReadFile, to anything else as unsupported (after the
// delegate was asked, so that a scheme it gives a meaning to keeps it).
//
// Local pages are the program's own: a web view reads no file until loadFileURL opens it to a folder
// (the bundle's pages), and then only a "file:" address inside that folder that the program loads
// with loadFileURL, or that is loaded (by the program, a link or a form) while the page shown is one
// read from there. So no address a peer names (a redirect, a link or form of a page fetched from
// the network, an address the program was handed) reads a file: such a load fails with
// WebError::kNoPermissionsToReadFile. Pages are read by LocalPageReader: regular files only, of at
// most kMaximumPageLength bytes.
//
// A page fetched from the network has kPageTimeLimit seconds from the start of its load, redirects
// included, unless its request gives a totalTimeoutInterval of its own; past it the load fails as
// timed out (fnd::URLError::TimedOut) however steadily the page's bytes arrive. The request's
// timeoutInterval bounds only a wait without any byte. The loader keeps the limit: the web view
// hands it the request with the time left.
//
// Scripts are recorded; their answers are the ones given with setScriptAnswer, "document.title" the
// page's title, anything else "".
class WebView : public View {
public:
    using Link = HtmlReader::Link;

    static constexpr int kMaximumRedirects = fnd::URLConnection::kMaximumRedirects;
    static constexpr double kPageTimeLimit = 120;
    static constexpr std::size_t kMaximumPageLength = fnd::URLRequest::kDefaultMaximumBodyLength;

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
    // Loads the local page `fileURL` and opens the web view to the pages of `folder`, where the page
    // must lie (see above).
    void loadFileURL(const std::string& fileURL, const std::string& folder);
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
    // The text the page shows, as HtmlReader::text reads it.
    HtmlReader::Text pageText() const;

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
        bool local = false;  // read from the folder of pages
    };
    struct Pending {
        fnd::URLRequest request;
        WebNavigationType type;
        std::optional<std::size_t> historyIndex;  // back/forward target
        std::uint64_t serial;
        bool mayReadFiles;
        double deadline;  // fnd::Clock time the network must have given the page by
        int redirects = 0;
        bool local = false;  // the page arriving was read from the folder of pages
    };

    // `mayReadFiles`: the load may read a page of the folder of pages.
    void navigate(const fnd::URLRequest& request, WebNavigationType type, bool mayReadFiles,
                  std::optional<std::string> knownHTML, std::optional<std::size_t> historyIndex = std::nullopt);
    void fetchFromNetwork();
    void startFetch(std::optional<std::string> knownHTML);
    void abandonFetch();
    void completeLater(std::uint64_t serial, std::function<void()> fn);

    WebViewDelegate* delegate_ = nullptr;
    std::shared_ptr<ScrollView> scrollView_;
    bool scalesPageToFit_ = false;
    unsigned dataDetectorTypes_ = 0;
    Page page_;
    std::optional<Pending> pending_;
    std::string localFolder_;
    std::uint64_t serial_ = 0;
    std::function<void()> abandon_;
    std::vector<Page> history_;
    std::size_t historyIndex_ = 0;
    std::vector<std::string> scripts_;
    std::map<std::string, std::string> scriptAnswers_;
};

using WebViewPtr = std::shared_ptr<WebView>;

}  // namespace ui
