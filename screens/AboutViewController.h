#pragma once

#include "BaseViewController.h"
#include "TableView.h"
#include "TableViewDataSource.h"
#include "TableViewDelegate.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

// The about screen "关于": what a support call needs — the start of the device identifier, the
// Wi-Fi address and MAC, the program version, the start of the advertising identifier (from system
// version 6), the bytes sent and received on the Wi-Fi interface, and a button that calls the
// maker's customer-service line. The interface facts are read once, when the screen is made. The
// counters are the interface's unsigned 32-bit ones and are shown as such (never negative).
class AboutViewController : public BaseViewController, private ui::TableViewDataSource, private ui::TableViewDelegate {
public:
    AboutViewController();
    std::string className() const override { return "AboutViewController"; }

    std::uint32_t inBytes() const { return inBytes_; }
    std::uint32_t outBytes() const { return outBytes_; }
    const std::optional<std::string>& ip() const { return ip_; }
    const std::optional<std::string>& mac() const { return mac_; }

    void loadView() override;
    void backAction() override;
    void callForHelp();

private:
    int numberOfSectionsInTableView(ui::TableView& tableView) override;
    int tableViewNumberOfRowsInSection(ui::TableView& tableView, int section) override;
    std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(ui::TableView& tableView,
                                                                      ui::IndexPath indexPath) override;
    void tableViewDidSelectRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) override;

    std::shared_ptr<ui::TableViewCell> factCell(ui::TableView& tableView, ui::IndexPath indexPath);
    std::shared_ptr<ui::TableViewCell> callCell(ui::TableView& tableView);

    std::uint32_t inBytes_ = 0;
    std::uint32_t outBytes_ = 0;
    std::optional<std::string> ip_;
    std::optional<std::string> mac_;
    std::shared_ptr<ui::TableView> table_;
};
