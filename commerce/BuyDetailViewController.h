#pragma once

#include "Capi.h"
#include "HttpUtilDelegate.h"
#include "ImageView.h"
#include "RecordPages.h"
#include "TableViewController.h"

#include <memory>
#include <optional>
#include <string>

class HttpUtil;

// The purchase records "用户购买记录" of a phone, as the own service's "deal.info" lists them,
// twenty at a time with a last row that shows the next twenty. The same reply refreshes the stored
// points balance. Main thread; the "more" row passes through the global queue on its way back.
class BuyDetailViewController : public ui::TableViewController, private HttpUtilDelegate {
public:
    static constexpr const char* kAction = "BuyDetail";

    BuyDetailViewController();
    ~BuyDetailViewController() override;
    std::string className() const override { return "BuyDetailViewController"; }

    const std::optional<std::string>& userPhone() const { return userPhone_; }
    void setUserPhone(std::optional<std::string> phone) { userPhone_ = std::move(phone); }
    const RecordPages& pages() const { return pages_; }
    const std::shared_ptr<ui::ImageView>& imageView() const { return imageView_; }

    void viewDidLoad() override;
    void viewWillDisappear(bool animated) override;

    void requestBuyDetail();

private:
    void loadBuyDetail(fnd::Value::Array records);
    void appendTableWith();
    void failToLoadBuyDetail();

    void httputilDidFinishLoading(HttpUtil& util) override;
    void httputilDidfailed(HttpUtil& util) override;

    int tableViewNumberOfRowsInSection(ui::TableView& tableView, int section) override;
    std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(ui::TableView& tableView,
                                                                      ui::IndexPath indexPath) override;
    double tableViewHeightForRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) override;
    void tableViewDidSelectRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) override;

    std::optional<std::string> userPhone_;
    std::shared_ptr<HttpUtil> httputil_;
    std::unique_ptr<Capi> capi_;
    RecordPages pages_;
    std::shared_ptr<ui::ImageView> imageView_;
};
