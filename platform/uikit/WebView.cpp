#include "WebView.h"

#include "Application.h"
#include "HtmlReader.h"
#include "LocalPageReader.h"
#include "WebAddress.h"

#include "Clock.h"
#include "Timer.h"
#include "URLError.h"

#include <string_view>

namespace ui {

namespace {

WebError refusedFile(const std::string& url) {
    return {fnd::URLError::kDomain, WebError::kNoPermissionsToReadFile, "not allowed to read " + url};
}

WebError timedOut() { return {fnd::URLError::kDomain, fnd::URLError::TimedOut, "the page took too long"}; }

// Whether `script` is "document.title", white space around it aside.
bool readsTitle(std::string_view script) {
    constexpr std::string_view kTitle = "document.title";
    constexpr const char* kWhiteSpace = " \t\r\n";
    auto begin = script.find_first_not_of(kWhiteSpace);
    return begin != std::string_view::npos && script.substr(begin, kTitle.size()) == kTitle &&
           script.find_first_not_of(kWhiteSpace, begin + kTitle.size()) == std::string_view::npos;
}

}  // namespace

WebView::WebView() : WebView(Rect{}) {}

WebView::WebView(Rect frame) : View(frame), scrollView_(std::make_shared<ScrollView>(Rect{{0, 0}, frame.size})) {
    scrollView_->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleHeight);
    addSubview(scrollView_);
    page_.request = fnd::URLRequest("about:blank");
}

WebView::~WebView() { abandonFetch(); }

const fnd::URLRequest& WebView::request() const { return pending_ ? pending_->request : page_.request; }

void WebView::loadRequest(const fnd::URLRequest& request) {
    navigate(request, WebNavigationType::Other, page_.local, std::nullopt);
}

void WebView::loadFileURL(const std::string& fileURL, const std::string& folder) {
    localFolder_ = folder;
    navigate(fnd::URLRequest(fileURL), WebNavigationType::Other, true, std::nullopt);
}

void WebView::loadHTMLString(const std::string& html, const std::string& baseURL) {
    navigate(fnd::URLRequest(baseURL.empty() ? "about:blank" : baseURL), WebNavigationType::Other, false, html);
}

void WebView::reload() {
    if (history_.empty()) {
        return;
    }
    navigate(page_.request, WebNavigationType::Reload, page_.local,
             WebAddress::isNetworkAddress(page_.request.url()) ? std::nullopt : std::optional<std::string>(page_.html),
             historyIndex_);
}

void WebView::stopLoading() {
    if (pending_) {
        failLoading(WebError::cancelled());
    }
}

bool WebView::canGoBack() const { return !history_.empty() && historyIndex_ > 0; }

bool WebView::canGoForward() const { return !history_.empty() && historyIndex_ + 1 < history_.size(); }

void WebView::goBack() {
    if (canGoBack()) {
        const Page& target = history_[historyIndex_ - 1];
        navigate(target.request, WebNavigationType::BackForward, target.local, target.html, historyIndex_ - 1);
    }
}

void WebView::goForward() {
    if (canGoForward()) {
        const Page& target = history_[historyIndex_ + 1];
        navigate(target.request, WebNavigationType::BackForward, target.local, target.html, historyIndex_ + 1);
    }
}

void WebView::clickLink(const std::string& url) {
    navigate(fnd::URLRequest(WebAddress::resolve(url, page_.request.url())), WebNavigationType::LinkClicked,
             page_.local, std::nullopt);
}

void WebView::submitForm(const fnd::URLRequest& request) {
    navigate(request, WebNavigationType::FormSubmitted, page_.local, std::nullopt);
}

void WebView::navigate(const fnd::URLRequest& request, WebNavigationType type, bool mayReadFiles,
                       std::optional<std::string> knownHTML, std::optional<std::size_t> historyIndex) {
    auto keep = weak_from_this().lock();
    if (delegate_ && !delegate_->webViewShouldStartLoadWithRequest(*this, request, type)) {
        return;
    }
    if (pending_) {
        abandonFetch();
        pending_.reset();
        if (delegate_) {
            delegate_->webViewDidFailLoadWithError(*this, WebError::cancelled());
        }
    }
    std::uint64_t serial = ++serial_;
    const double limit = request.totalTimeoutInterval() > 0 ? request.totalTimeoutInterval() : kPageTimeLimit;
    pending_ = Pending{request, type, historyIndex, serial, mayReadFiles, fnd::Clock::now() + limit};
    if (delegate_) {
        delegate_->webViewDidStartLoad(*this);
    }
    if (pending_ && pending_->serial == serial) {
        startFetch(std::move(knownHTML));
    }
}

void WebView::completeLater(std::uint64_t serial, std::function<void()> fn) {
    std::weak_ptr<View> weak = weak_from_this();
    fnd::Timer::schedule(0, false, [weak, serial, fn = std::move(fn)](fnd::Timer&) {
        auto self = std::static_pointer_cast<WebView>(weak.lock());
        if (self && self->pending_ && self->pending_->serial == serial) {
            fn();
        }
    });
}

void WebView::startFetch(std::optional<std::string> knownHTML) {
    std::uint64_t serial = pending_->serial;
    if (knownHTML) {
        // A page of the history keeps what it was; HTML given by the program is no local page.
        pending_->local = pending_->historyIndex && *pending_->historyIndex < history_.size() &&
                          history_[*pending_->historyIndex].local;
        completeLater(serial, [this, html = std::move(*knownHTML)] { finishLoading(html); });
        return;
    }
    const std::string url = pending_->request.url();
    if (url.empty() || url == "about:blank") {
        completeLater(serial, [this] { finishLoading(""); });
        return;
    }
    if (WebAddress::scheme(url) == "file") {
        WebPageLoad read;
        if (pending_->mayReadFiles) {
            read = LocalPageReader::read(url, localFolder_, kMaximumPageLength);
        } else {
            read.kind = WebPageLoad::Kind::Failed;
            read.error = refusedFile(url);
        }
        pending_->local = read.kind == WebPageLoad::Kind::Finished;
        completeLater(serial, [this, read = std::move(read)] {
            if (read.kind == WebPageLoad::Kind::Finished) {
                finishLoading(read.html);
            } else {
                failLoading(read.error);
            }
        });
        return;
    }
    if (WebAddress::isNetworkAddress(url)) {
        fetchFromNetwork();
        return;
    }
    completeLater(serial, [this, url] {
        failLoading({fnd::URLError::kDomain, fnd::URLError::UnsupportedURL, "unsupported URL " + url});
    });
}

void WebView::fetchFromNetwork() {
    const WebPageLoad::Loader& loader = Application::sharedApplication().webPageLoader();
    if (!loader) {
        return;  // waits for finishLoading or failLoading
    }
    const std::uint64_t serial = pending_->serial;
    const double left = pending_->deadline - fnd::Clock::now();
    if (left <= 0) {
        completeLater(serial, [this] { failLoading(timedOut()); });
        return;
    }
    fnd::URLRequest request = pending_->request;
    request.setTotalTimeoutInterval(left);
    std::weak_ptr<View> weak = weak_from_this();
    abandon_ = loader(request, [weak, serial](const WebPageLoad& result) {
        auto self = std::static_pointer_cast<WebView>(weak.lock());
        if (!self || !self->pending_ || self->pending_->serial != serial) {
            return;
        }
        self->abandon_ = nullptr;
        switch (result.kind) {
        case WebPageLoad::Kind::Finished: self->finishLoading(result.html); break;
        case WebPageLoad::Kind::Redirected: self->redirect(result.redirectURL); break;
        case WebPageLoad::Kind::Failed: self->failLoading(result.error); break;
        }
    });
}

void WebView::abandonFetch() {
    if (abandon_) {
        auto abandon = std::move(abandon_);
        abandon_ = nullptr;
        abandon();
    }
}

bool WebView::finishLoading(const std::string& html) {
    if (!pending_) {
        return false;
    }
    auto keep = weak_from_this().lock();
    Pending done = std::move(*pending_);
    pending_.reset();
    abandonFetch();
    Page page{done.request, html, done.local};
    if (done.historyIndex && *done.historyIndex < history_.size()) {
        historyIndex_ = *done.historyIndex;
        history_[historyIndex_] = page;
    } else {
        if (!history_.empty()) {
            history_.resize(historyIndex_ + 1);
        }
        history_.push_back(page);
        historyIndex_ = history_.size() - 1;
    }
    page_ = std::move(page);
    if (delegate_) {
        delegate_->webViewDidFinishLoad(*this);
    }
    return true;
}

bool WebView::failLoading(const WebError& error) {
    if (!pending_) {
        return false;
    }
    auto keep = weak_from_this().lock();
    pending_.reset();
    abandonFetch();
    if (delegate_) {
        delegate_->webViewDidFailLoadWithError(*this, error);
    }
    return true;
}

bool WebView::redirect(const std::string& url) {
    if (!pending_) {
        return false;
    }
    auto keep = weak_from_this().lock();
    if (++pending_->redirects > kMaximumRedirects) {
        failLoading({fnd::URLError::kDomain, fnd::URLError::HTTPTooManyRedirects, "too many HTTP redirects"});
        return true;
    }
    fnd::URLRequest next = pending_->request;
    next.setURL(WebAddress::resolve(url, pending_->request.url()));
    if (delegate_ && !delegate_->webViewShouldStartLoadWithRequest(*this, next, WebNavigationType::Other)) {
        failLoading(WebError::frameLoadInterrupted());
        return true;
    }
    if (!pending_) {
        return true;
    }
    // Only to another page of the network: what a peer names is no address of this device's.
    if (!WebAddress::isNetworkAddress(next.url())) {
        failLoading(WebAddress::scheme(next.url()) == "file"
                        ? refusedFile(next.url())
                        : WebError{fnd::URLError::kDomain, fnd::URLError::UnsupportedURL,
                                   "a redirect to an unsupported URL " + next.url()});
        return true;
    }
    abandonFetch();
    pending_->request = next;
    startFetch(std::nullopt);
    return true;
}

std::string WebView::pageTitle() const { return HtmlReader::title(page_.html); }

std::vector<WebView::Link> WebView::links() const { return HtmlReader::links(page_.html, page_.request.url()); }

HtmlReader::Text WebView::pageText() const { return HtmlReader::text(page_.html); }

std::string WebView::stringByEvaluatingJavaScriptFromString(const std::string& script) {
    scripts_.push_back(script);
    auto answer = scriptAnswers_.find(script);
    if (answer != scriptAnswers_.end()) {
        return answer->second;
    }
    if (readsTitle(script)) {
        return pageTitle();
    }
    return {};
}

}  // namespace ui
