#include "URLPageLoader.h"

#include "URLConnection.h"
#include "URLConnectionDelegate.h"
#include "URLRequest.h"
#include "URLResponse.h"

#include <memory>
#include <string>

namespace ui {

namespace {

// One page fetch; it keeps itself alive until it has reported or was abandoned.
class PageFetch : public fnd::URLConnectionDelegate, public std::enable_shared_from_this<PageFetch> {
public:
    explicit PageFetch(std::function<void(const WebPageLoad&)> done) : done_(std::move(done)) {}

    void start(const fnd::URLRequest& request) {
        self_ = shared_from_this();
        fnd::URLRequest withoutRedirects = request;
        withoutRedirects.setFollowsRedirects(false);
        connection_ = fnd::URLConnection::start(withoutRedirects, this);
    }

    void abandon() {
        auto keep = std::move(self_);
        if (connection_) {
            connection_->cancel();
            connection_.reset();
        }
    }

    void connectionDidReceiveResponse(fnd::URLConnection&, const fnd::URLResponse& response) override {
        status_ = response.statusCode();
        location_ = response.valueForHTTPHeaderField("Location").value_or("");
    }

    void connectionDidReceiveData(fnd::URLConnection&, std::string_view data) override { body_.append(data); }

    void connectionDidFinishLoading(fnd::URLConnection&) override {
        WebPageLoad result;
        if (status_ >= 300 && status_ < 400 && !location_.empty()) {
            result.kind = WebPageLoad::Kind::Redirected;
            result.redirectURL = location_;
        } else {
            result.kind = WebPageLoad::Kind::Finished;
            result.html = std::move(body_);
        }
        report(result);
    }

    void connectionDidFailWithError(fnd::URLConnection&, const fnd::URLError& error) override {
        WebPageLoad result;
        result.kind = WebPageLoad::Kind::Failed;
        result.error = WebError::fromURLError(error);
        report(result);
    }

private:
    void report(const WebPageLoad& result) {
        auto keep = std::move(self_);
        connection_.reset();
        if (keep && done_) {
            done_(result);
        }
    }

    std::function<void(const WebPageLoad&)> done_;
    std::shared_ptr<PageFetch> self_;
    std::shared_ptr<fnd::URLConnection> connection_;
    int status_ = 0;
    std::string location_;
    std::string body_;
};

}  // namespace

WebPageLoad::Loader URLPageLoader::make() {
    return [](const fnd::URLRequest& request, std::function<void(const WebPageLoad&)> done) -> std::function<void()> {
        auto fetch = std::make_shared<PageFetch>(std::move(done));
        fetch->start(request);
        std::weak_ptr<PageFetch> weak = fetch;
        return [weak] {
            if (auto fetch = weak.lock()) {
                fetch->abandon();
            }
        };
    };
}

}  // namespace ui
