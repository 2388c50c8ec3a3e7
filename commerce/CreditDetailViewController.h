#pragma once

#include "Capi.h"
#include "HttpUtilDelegate.h"
#include "ImageView.h"
#include "Label.h"
#include "RecordPages.h"
#include "TableViewController.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

class HttpUtil;

// The points history "时长豆明细" of the bound phone or of the device ("point.detail"): every
// earning and spending, newest first, twenty at a time with a last row that shows the next twenty.
// The reply's balance is stored and shown in the header; a phone the service names binds when none
// is bound yet.
//
// The service sends the whole history in one reply, so the request takes a reply of up to
// kMaximumReplyLength bytes, more than the default cap of a request: a history of 100,000 entries
// at up to about 160 bytes each (an entry as the service writes it takes about 80). A longer reply
// is refused: the log says so, the screen tells the person (kTooLongText) and shows its failure
// view. An exchange that fails (a transport failure, a time-out, a refusal) is logged with its
// reason.
class CreditDetailViewController : public ui::TableViewController, private HttpUtilDelegate {
public:
    static constexpr const char* kAction = "getdetail";
    static constexpr std::size_t kMaximumReplyLength = 16 * 1024 * 1024;
    static constexpr const char* kTooLongText = "时长豆明细过多，暂时无法显示";

    CreditDetailViewController();
    ~CreditDetailViewController() override;
    std::string className() const override { return "CreditDetailViewController"; }

    const std::optional<std::string>& userId() const { return userId_; }
    void setUserId(std::optional<std::string> phone) { userId_ = std::move(phone); }
    int numberOfCredits() const { return numberOfCredits_; }
    void setNumberOfCredits(int credits) { numberOfCredits_ = credits; }
    const RecordPages& pages() const { return pages_; }
    // The header's balance text; empty before the first page.
    std::string headerText() const { return headerLabel_ ? headerLabel_->text() : std::string(); }

    void viewDidLoad() override;
    void viewWillDisappear(bool animated) override;
    // Posts "showrootnavbar" and pops the screen.
    void backAction();

    void requestCreditsDetail();

private:
    void loadCreditsDetail(fnd::Value::Array entries);
    void takeBalance(const fnd::Value& reply);
    void failToLoad();

    void httputilDidFinishLoading(HttpUtil& util) override;
    void httputilDidfailed(HttpUtil& util) override;

    int tableViewNumberOfRowsInSection(ui::TableView& tableView, int section) override;
    std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(ui::TableView& tableView,
                                                                      ui::IndexPath indexPath) override;
    double tableViewHeightForRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) override;
    void tableViewDidSelectRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) override;

    std::optional<std::string> userId_;
    int numberOfCredits_ = 0;
    std::shared_ptr<HttpUtil> httputil_;
    std::unique_ptr<Capi> capi_;
    RecordPages pages_;
    std::shared_ptr<ui::ImageView> imageView_;
    std::shared_ptr<ui::Label> headerLabel_;
};
