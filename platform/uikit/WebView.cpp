#include "WebView.h"

#include "Application.h"

#include "Timer.h"
#include "URLError.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>

namespace ui {

namespace {

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

std::string schemeOf(const std::string& url) {
    auto colon = url.find(':');
    if (colon == std::string::npos) {
        return {};
    }
    auto slash = url.find('/');
    if (slash != std::string::npos && slash < colon) {
        return {};
    }
    return lower(url.substr(0, colon));
}

std::string trim(const std::string& text) {
    auto begin = text.find_first_not_of(" \t\r\n");
    if (begin == std::string::npos) {
        return {};
    }
    auto end = text.find_last_not_of(" \t\r\n");
    return text.substr(begin, end - begin + 1);
}

// Text with its tags removed and runs of white space made single spaces.
std::string plainText(const std::string& html) {
    std::string out;
    bool inTag = false;
    bool space = false;
    for (char c : html) {
        if (c == '<') {
            inTag = true;
        } else if (c == '>') {
            inTag = false;
        } else if (!inTag) {
            if (std::isspace(static_cast<unsigned char>(c))) {
                space = true;
            } else {
                if (space && !out.empty()) {
                    out += ' ';
                }
                space = false;
                out += c;
            }
        }
    }
    return out;
}

// The value of attribute `name` inside the tag text `tag` ("" when missing).
std::string attribute(const std::string& tag, const std::string& name) {
    std::string lowered = lower(tag);
    std::size_t at = 0;
    while ((at = lowered.find(name, at)) != std::string::npos) {
        bool startsWord = at > 0 && std::isspace(static_cast<unsigned char>(lowered[at - 1]));
        std::size_t cursor = at + name.size();
        while (cursor < tag.size() && std::isspace(static_cast<unsigned char>(tag[cursor]))) {
            ++cursor;
        }
        if (!startsWord || cursor >= tag.size() || tag[cursor] != '=') {
            at += name.size();
            continue;
        }
        ++cursor;
        while (cursor < tag.size() && std::isspace(static_cast<unsigned char>(tag[cursor]))) {
            ++cursor;
        }
        if (cursor < tag.size() && (tag[cursor] == '"' || tag[cursor] == '\'')) {
            char quote = tag[cursor];
            auto end = tag.find(quote, cursor + 1);
            return tag.substr(cursor + 1, end == std::string::npos ? std::string::npos : end - cursor - 1);
        }
        auto end = tag.find_first_of(" \t\r\n>", cursor);
        return tag.substr(cursor, end == std::string::npos ? std::string::npos : end - cursor);
    }
    return {};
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

void WebView::loadRequest(const fnd::URLRequest& request) { navigate(request, WebNavigationType::Other, std::nullopt); }

void WebView::loadHTMLString(const std::string& html, const std::string& baseURL) {
    navigate(fnd::URLRequest(baseURL.empty() ? "about:blank" : baseURL), WebNavigationType::Other, html);
}

void WebView::reload() {
    if (history_.empty()) {
        return;
    }
    std::string scheme = schemeOf(page_.request.url());
    bool fetch = scheme == "http" || scheme == "https";
    navigate(page_.request, WebNavigationType::Reload, fetch ? std::nullopt : std::optional<std::string>(page_.html),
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
        navigate(target.request, WebNavigationType::BackForward, target.html, historyIndex_ - 1);
    }
}

void WebView::goForward() {
    if (canGoForward()) {
        const Page& target = history_[historyIndex_ + 1];
        navigate(target.request, WebNavigationType::BackForward, target.html, historyIndex_ + 1);
    }
}

void WebView::clickLink(const std::string& url) {
    navigate(fnd::URLRequest(resolve(url, page_.request.url())), WebNavigationType::LinkClicked, std::nullopt);
}

void WebView::submitForm(const fnd::URLRequest& request) {
    navigate(request, WebNavigationType::FormSubmitted, std::nullopt);
}

void WebView::navigate(const fnd::URLRequest& request, WebNavigationType type, std::optional<std::string> knownHTML,
                       std::optional<std::size_t> historyIndex) {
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
    pending_ = Pending{request, type, historyIndex, serial};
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
        completeLater(serial, [this, html = std::move(*knownHTML)] { finishLoading(html); });
        return;
    }
    const std::string url = pending_->request.url();
    const std::string scheme = schemeOf(url);
    if (url.empty() || url == "about:blank") {
        completeLater(serial, [this] { finishLoading(""); });
        return;
    }
    if (scheme == "file") {
        std::string path = url.substr(url.rfind("file://", 0) == 0 ? 7 : 5);
        std::ifstream in(path, std::ios::binary);
        if (!in) {
            completeLater(serial, [this, path] {
                failLoading({fnd::URLError::kDomain, WebError::kFileDoesNotExist, "the file " + path + " does not exist"});
            });
            return;
        }
        std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        completeLater(serial, [this, content = std::move(content)] { finishLoading(content); });
        return;
    }
    if (scheme == "http" || scheme == "https") {
        const WebPageLoad::Loader& loader = Application::sharedApplication().webPageLoader();
        if (!loader) {
            return;  // waits for finishLoading or failLoading
        }
        std::weak_ptr<View> weak = weak_from_this();
        abandon_ = loader(pending_->request, [weak, serial](const WebPageLoad& result) {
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
        return;
    }
    completeLater(serial, [this, url] {
        failLoading({fnd::URLError::kDomain, fnd::URLError::UnsupportedURL, "unsupported URL " + url});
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
    Page page{done.request, html};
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
    fnd::URLRequest next = pending_->request;
    next.setURL(resolve(url, pending_->request.url()));
    if (delegate_ && !delegate_->webViewShouldStartLoadWithRequest(*this, next, WebNavigationType::Other)) {
        failLoading(WebError::frameLoadInterrupted());
        return true;
    }
    if (!pending_) {
        return true;
    }
    abandonFetch();
    pending_->request = next;
    startFetch(std::nullopt);
    return true;
}

std::string WebView::resolve(const std::string& url, const std::string& base) const {
    if (!schemeOf(url).empty()) {
        return url;
    }
    std::string baseScheme = schemeOf(base);
    if (baseScheme.empty()) {
        return url;
    }
    auto authorityStart = base.find("//");
    std::size_t pathStart = base.size();
    if (authorityStart != std::string::npos) {
        pathStart = base.find('/', authorityStart + 2);
        if (pathStart == std::string::npos) {
            pathStart = base.size();
        }
    }
    if (url.rfind("//", 0) == 0) {
        return baseScheme + ":" + url;
    }
    if (!url.empty() && url[0] == '/') {
        return base.substr(0, pathStart) + url;
    }
    std::string withoutExtras = base.substr(0, base.find_first_of("?#"));
    if (!url.empty() && (url[0] == '?' || url[0] == '#')) {
        return withoutExtras + url;
    }
    auto lastSlash = withoutExtras.rfind('/');
    if (lastSlash == std::string::npos || lastSlash < pathStart) {
        return withoutExtras.substr(0, pathStart) + "/" + url;
    }
    return withoutExtras.substr(0, lastSlash + 1) + url;
}

std::string WebView::pageTitle() const {
    std::string lowered = lower(page_.html);
    auto open = lowered.find("<title");
    if (open == std::string::npos) {
        return {};
    }
    auto start = lowered.find('>', open);
    auto close = lowered.find("</title>", start);
    if (start == std::string::npos || close == std::string::npos) {
        return {};
    }
    return trim(page_.html.substr(start + 1, close - start - 1));
}

std::vector<WebView::Link> WebView::links() const {
    std::vector<Link> result;
    const std::string& html = page_.html;
    std::string lowered = lower(html);
    std::size_t at = 0;
    while ((at = lowered.find("<a", at)) != std::string::npos) {
        if (at + 2 < lowered.size() && !std::isspace(static_cast<unsigned char>(lowered[at + 2]))) {
            at += 2;
            continue;
        }
        auto tagEnd = lowered.find('>', at);
        if (tagEnd == std::string::npos) {
            break;
        }
        auto close = lowered.find("</a>", tagEnd);
        std::string href = attribute(html.substr(at, tagEnd - at), "href");
        std::string text = plainText(html.substr(tagEnd + 1, (close == std::string::npos ? html.size() : close) - tagEnd - 1));
        if (!href.empty()) {
            result.push_back({text, resolve(href, page_.request.url())});
        }
        at = close == std::string::npos ? tagEnd : close + 4;
    }
    return result;
}

std::string WebView::stringByEvaluatingJavaScriptFromString(const std::string& script) {
    scripts_.push_back(script);
    auto answer = scriptAnswers_.find(script);
    if (answer != scriptAnswers_.end()) {
        return answer->second;
    }
    if (trim(script) == "document.title") {
        return pageTitle();
    }
    return {};
}

}  // namespace ui
