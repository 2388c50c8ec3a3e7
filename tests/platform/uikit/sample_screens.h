#pragma once

#include "AlertView.h"
#include "Application.h"
#include "AlertViewDelegate.h"
#include "Button.h"
#include "Label.h"
#include "NavigationController.h"
#include "Screen.h"
#include "TableView.h"
#include "TableViewCell.h"
#include "TableViewDataSource.h"
#include "TableViewDelegate.h"
#include "TextField.h"
#include "TextFieldDelegate.h"
#include "ViewController.h"
#include "WebView.h"
#include "WebViewDelegate.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ui::testing {

// A small set of screens written the way the application's screens are: views built in code,
// delegates, target actions. Each records what happened to it in `log`.

// A screen that only records its appearance calls.
class RecordingScreen : public ViewController {
public:
    explicit RecordingScreen(std::string title, std::vector<std::string>* log = nullptr) : log_(log) {
        setTitle(std::move(title));
        setEdgesForExtendedLayout(RectEdge::None);
    }
    void loadView() override {
        auto root = std::make_shared<View>(Screen::mainScreen().applicationFrame());
        setView(root);
    }
    void viewDidLoad() override { record("load"); }
    void viewWillAppear(bool) override { record("willAppear"); }
    void viewDidAppear(bool) override { record("didAppear"); }
    void viewWillDisappear(bool) override { record("willDisappear"); }
    void viewDidDisappear(bool) override { record("didDisappear"); }

protected:
    void record(const std::string& what) {
        if (log_ != nullptr) {
            log_->push_back(title() + " " + what);
        }
    }

private:
    std::vector<std::string>* log_;
};

// A detail screen with a button that raises an alert, and a label naming its account.
class DetailScreen : public RecordingScreen, public AlertViewDelegate {
public:
    DetailScreen(std::string account, std::vector<std::string>* log) : RecordingScreen(account, log) {}

    void viewDidLoad() override {
        RecordingScreen::viewDidLoad();
        auto label = std::make_shared<Label>(Rect{20, 20, 280, 24});
        label->setText("帐号 " + title());
        view()->addSubview(label);
        auto button = std::make_shared<Button>(Rect{20, 60, 120, 40});
        button->setTitle("提示", ControlState::Normal);
        button->addTarget(ControlEvent::TouchUpInside, [this](Control&) {
            auto alert = std::make_shared<AlertView>("提示", "确定要删除吗？", this, "取消", std::vector<std::string>{"确定"});
            alert->setTag(988);
            alert->show();
        });
        view()->addSubview(button);
    }

    void alertViewClickedButtonAtIndex(AlertView& alert, int index) override {
        record("clicked " + std::to_string(alert.tag()) + " " + std::to_string(index));
    }
    void alertViewDidDismissWithButtonIndex(AlertView&, int index) override {
        record("dismissed " + std::to_string(index));
    }
};

// A form with one phone-number field (at most 11 characters) and a "完成" item that dismisses the
// screen; the field's delegate calls and control events are recorded.
class FormScreen : public RecordingScreen, public TextFieldDelegate {
public:
    explicit FormScreen(std::vector<std::string>* log) : RecordingScreen("添加帐号", log) {}

    void viewDidLoad() override {
        RecordingScreen::viewDidLoad();
        field = std::make_shared<TextField>(Rect{20, 20, 280, 31});
        field->setPlaceholder("手机号");
        field->setDelegate(this);
        field->setReturnKeyType(TextInputTraits::ReturnKeyType::Done);
        field->addTarget(ControlEvent::EditingDidBegin, [this](Control&) { record("EditingDidBegin"); });
        field->addTarget(ControlEvent::EditingChanged, [this](Control&) { record("EditingChanged " + field->text()); });
        field->addTarget(ControlEvent::EditingDidEnd, [this](Control&) { record("EditingDidEnd"); });
        view()->addSubview(field);
        navigationItem().setRightBarButtonItem(std::make_shared<BarButtonItem>(
            "完成", BarButtonItem::Style::Done, [this](BarButtonItem&) {
                dismissViewControllerAnimated(true, [this] { record("dismissed"); });
            }));
    }

    bool textFieldShouldBeginEditing(TextField&) override {
        record("shouldBegin");
        return true;
    }
    void textFieldDidBeginEditing(TextField&) override { record("didBegin"); }
    bool textFieldShouldChangeCharactersInRange(TextField& tf, TextRange range, const std::string& text) override {
        record("shouldChange " + std::to_string(range.location) + "," + std::to_string(range.length) + " " + text);
        return Unicode::utf16Length(tf.text()) - range.length + Unicode::utf16Length(text) <= 11;
    }
    bool textFieldShouldReturn(TextField& tf) override {
        record("shouldReturn");
        tf.resignFirstResponder();
        return true;
    }
    void textFieldDidEndEditing(TextField&) override { record("didEnd"); }

    std::shared_ptr<TextField> field;
};

// A grouped table of accounts (section 0, deletable by a swipe with the title "移除") and an add row
// (section 1) that presents the form modally. Choosing an account pushes its detail screen.
class AccountsScreen : public RecordingScreen, public TableViewDataSource, public TableViewDelegate {
public:
    AccountsScreen(std::vector<std::string> accounts, std::vector<std::string>* log)
        : RecordingScreen("我的时长卡", log), accounts(std::move(accounts)), log_(log) {}

    void loadView() override {
        table = std::make_shared<TableView>(Screen::mainScreen().applicationFrame(), TableView::Style::Grouped);
        table->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleHeight);
        table->setDataSource(this);
        table->setDelegate(this);
        setView(table);
    }

    int numberOfSectionsInTableView(TableView&) override { return 2; }
    int tableViewNumberOfRowsInSection(TableView&, int section) override {
        return section == 0 ? static_cast<int>(accounts.size()) : 1;
    }
    std::string tableViewTitleForHeaderInSection(TableView&, int section) override { return section == 0 ? "帐号" : ""; }
    std::string tableViewTitleForFooterInSection(TableView&, int section) override {
        return section == 0 ? "注：帐号选中，即为当前使用帐号。" : "";
    }
    std::shared_ptr<TableViewCell> tableViewCellForRowAtIndexPath(TableView& tableView, IndexPath indexPath) override {
        ++cellsMade;
        auto cell = tableView.dequeueReusableCellWithIdentifier("Cell");
        if (!cell) {
            cell = std::make_shared<TableViewCell>(TableViewCell::Style::Subtitle, "Cell");
        }
        if (indexPath.section == 0) {
            cell->textLabel().setText(accounts[static_cast<std::size_t>(indexPath.row)]);
            cell->setAccessoryType(TableViewCell::AccessoryType::DisclosureIndicator);
        } else {
            cell->textLabel().setText("+添加帐号");
            cell->setAccessoryType(TableViewCell::AccessoryType::None);
        }
        return cell;
    }
    double tableViewHeightForRowAtIndexPath(TableView&, IndexPath) override { return 50; }
    bool tableViewCanEditRowAtIndexPath(TableView&, IndexPath indexPath) override { return indexPath.section == 0; }
    std::string tableViewTitleForDeleteConfirmationButtonForRowAtIndexPath(TableView&, IndexPath) override {
        return "移除";
    }
    void tableViewCommitEditingStyle(TableView& tableView, TableViewCell::EditingStyle, IndexPath indexPath) override {
        record("delete " + accounts[static_cast<std::size_t>(indexPath.row)]);
        if (!forgetsToRemove) {
            accounts.erase(accounts.begin() + indexPath.row);
        }
        tableView.deleteRowsAtIndexPaths({indexPath}, TableView::RowAnimation::None);
    }
    void tableViewDidSelectRowAtIndexPath(TableView& tableView, IndexPath indexPath) override {
        tableView.deselectRowAtIndexPath(indexPath, true);
        if (indexPath.section == 0) {
            navigationController()->pushViewController(
                std::make_shared<DetailScreen>(accounts[static_cast<std::size_t>(indexPath.row)], log_), true);
            return;
        }
        form = std::make_shared<FormScreen>(log_);
        presentViewController(std::make_shared<NavigationController>(form), true, [this] { record("presented"); });
    }

    std::vector<std::string> accounts;
    std::shared_ptr<TableView> table;
    std::shared_ptr<FormScreen> form;
    int cellsMade = 0;
    bool forgetsToRemove = false;

private:
    std::vector<std::string>* log_;
};

// A web page screen whose delegate keeps the page-to-application scheme and telephone links away
// from the web view (handing "tel:" to the system) and records every call.
class WebScreen : public RecordingScreen, public WebViewDelegate {
public:
    explicit WebScreen(std::vector<std::string>* log) : RecordingScreen("活动", log) {}

    void viewDidLoad() override {
        RecordingScreen::viewDidLoad();
        web = std::make_shared<WebView>(view()->bounds());
        web->setDelegate(this);
        view()->addSubview(web);
    }

    bool webViewShouldStartLoadWithRequest(WebView&, const fnd::URLRequest& request, WebNavigationType type) override {
        const std::string& url = request.url();
        record("shouldStart " + url + " " + std::to_string(static_cast<int>(type)));
        if (url.rfind("zivuduzade:", 0) == 0) {
            bridged.push_back(url);
            return false;
        }
        if (url.rfind("http", 0) != 0 && Application::sharedApplication().canOpenURL(url)) {
            Application::sharedApplication().openURL(url);
            return false;
        }
        return true;
    }
    void webViewDidStartLoad(WebView&) override { record("didStart"); }
    void webViewDidFinishLoad(WebView& webView) override {
        record("didFinish " + webView.stringByEvaluatingJavaScriptFromString("document.title"));
    }
    void webViewDidFailLoadWithError(WebView&, const WebError& error) override {
        record("didFail " + error.domain + " " + std::to_string(error.code));
    }

    std::shared_ptr<WebView> web;
    std::vector<std::string> bridged;
};

}  // namespace ui::testing
