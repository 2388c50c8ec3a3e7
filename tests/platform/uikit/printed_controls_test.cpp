#include "sample_screens.h"
#include "ui_test_support.h"

#include "BarButtonItem.h"
#include "Button.h"
#include "CheckBoxView.h"
#include "DriverError.h"
#include "Image.h"
#include "Label.h"
#include "NavigationController.h"
#include "NavigationItem.h"
#include "Switch.h"
#include "TableView.h"
#include "TableViewCell.h"
#include "TextField.h"
#include "TextView.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace ui::testing {
namespace {

using ::testing::HasSubstr;

// A form of the kinds the screens have: fields named only by the label before them (one secure),
// a switch, check boxes, two untitled buttons with one picture, a text view known by its role, and
// a list whose every row has an "编辑" button, as the bar has one too.
class FormWithList : public RecordingScreen, public TableViewDataSource {
public:
    explicit FormWithList(std::vector<std::string>* log) : RecordingScreen("表单"), log_(log) {}

    void loadView() override {
        RecordingScreen::loadView();
        View& root = *view();
        addLabel("手机号码", {15, 10, 70, 30});
        phone = std::make_shared<TextField>(Rect{90, 10, 215, 30});
        root.addSubview(phone);
        addLabel("验证码", {15, 50, 70, 30});
        code = std::make_shared<TextField>(Rect{90, 50, 110, 30});
        code->setSecureTextEntry(true);
        root.addSubview(code);
        addButton("获取验证码", nullptr, {210, 50, 95, 30});
        auto toggle = std::make_shared<Switch>(Rect{250, 90, 51, 31});
        toggle->setOn(true);
        toggle->addTarget(ControlEvent::ValueChanged, [this](Control& c) { log_->push_back(id(c)); });
        root.addSubview(toggle);
        for (int i = 0; i < 2; ++i) {
            auto box = std::make_shared<CheckBoxView>(Rect{90 + 75.0 * i, 130, 72, 30}, CheckBoxView::Style::Default, i == 0);
            box->setText(i == 0 ? "男" : "女");
            box->addTarget(ControlEvent::ValueChanged, [this](Control& c) { log_->push_back(id(c)); });
            root.addSubview(box);
        }
        const auto exchange = std::make_shared<Image>("exchange_duihuan.png", Size{60, 30}, 1, Image::Bytes{});
        addButton("", exchange, {20, 170, 60, 30});
        addButton("", exchange, {100, 170, 60, 30});
        content = std::make_shared<TextView>(Rect{20, 210, 280, 40});
        content->setAccessibilityLabel("反馈内容");
        root.addSubview(content);
        table = std::make_shared<TableView>(Rect{0, 260, 320, 150}, TableView::Style::Plain);
        table->setDataSource(this);
        root.addSubview(table);
    }
    void viewDidLoad() override {
        navigationItem().setRightBarButtonItem(std::make_shared<BarButtonItem>(
            "编辑", BarButtonItem::Style::Plain, [this](BarButtonItem&) { log_->push_back("bar 编辑"); }));
    }

    int tableViewNumberOfRowsInSection(TableView&, int) override { return 3; }
    std::shared_ptr<TableViewCell> tableViewCellForRowAtIndexPath(TableView&, IndexPath indexPath) override {
        auto cell = std::make_shared<TableViewCell>(TableViewCell::Style::Default, "Cell");
        cell->textLabel().setText("帐号" + std::to_string(indexPath.row));
        auto edit = std::make_shared<Button>(Rect{200, 5, 60, 30});
        edit->setTitle("编辑", ControlState::Normal);
        edit->addTarget(ControlEvent::TouchUpInside, [this](Control& c) { log_->push_back(id(c)); });
        cell->contentView().addSubview(edit);
        return cell;
    }

    // What the log says when the control `view` acted.
    static std::string id(const View& view) { return "view " + std::to_string(reinterpret_cast<std::uintptr_t>(&view)); }

    std::shared_ptr<TextField> phone;
    std::shared_ptr<TextField> code;
    std::shared_ptr<TextView> content;
    std::shared_ptr<TableView> table;

private:
    void addLabel(const std::string& text, Rect frame) {
        auto label = std::make_shared<Label>(frame);
        label->setText(text);
        view()->addSubview(label);
    }
    void addButton(const std::string& title, const ImagePtr& image, Rect frame) {
        auto button = std::make_shared<Button>(frame);
        button->setTitle(title, ControlState::Normal);
        button->setImage(image, ControlState::Normal);
        button->addTarget(ControlEvent::TouchUpInside, [this](Control& c) { log_->push_back(id(c)); });
        view()->addSubview(button);
    }

    std::vector<std::string>* log_;
};

class PrintedControlsTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        form = std::make_shared<FormWithList>(&log);
        show(std::make_shared<NavigationController>(form));
    }

    // What shows that `control` was reached: the input that has the focus, else the last action.
    std::string reached(const ScreenElement& control) {
        if (control.kind == ScreenElement::Kind::TextInput) {
            View* focused = window->firstResponder();
            window->endEditing(true);
            return focused == nullptr ? "no focus" : FormWithList::id(*focused);
        }
        return log.empty() ? "nothing" : log.back();
    }
    static std::string expected(const ScreenElement& control) {
        return control.barItem != nullptr ? "bar " + control.barItem->displayTitle() : FormWithList::id(*control.view);
    }
    std::vector<ScreenElement> controls() {
        std::vector<ScreenElement> found;
        for (const ScreenElement& e : driver.elements()) {
            if (!e.token.empty()) found.push_back(e);
        }
        return found;
    }

    std::vector<std::string> log;
    std::shared_ptr<FormWithList> form;
};

// Every control the screen prints is reached by its word, with its number where several print
// alike, and by its token wherever no other control prints the same; each of them stands on the
// screen as printed. (A tap may change what a control prints, a switch's ON to OFF: each query is
// made from the control as the screen shows it then.)
TEST_F(PrintedControlsTest, EveryPrintedControlIsReachedByWhatThePrintShowsOfIt) {
    const std::vector<ScreenElement> all = controls();
    ASSERT_EQ(all.size(), 13u) << driver.screen();
    for (const ScreenElement& first : all) {
        for (const bool byToken : {false, true}) {
            const std::string screen = driver.screen();
            const std::vector<ScreenElement> now = controls();
            const auto same = [&](const ScreenElement& e) { return e.view == first.view && e.barItem == first.barItem; };
            const auto control = std::find_if(now.begin(), now.end(), same);
            ASSERT_NE(control, now.end()) << first.token;
            SCOPED_TRACE(control->token + " (" + control->word + ")");
            EXPECT_THAT(screen, HasSubstr(control->token));
            EXPECT_THAT(screen, HasSubstr(control->word));
            const auto alike = std::count_if(now.begin(), now.end(), [&](const ScreenElement& e) { return e.token == control->token; });
            if (byToken && alike > 1) continue;
            const std::string number = control->ordinal > 0 ? "#" + std::to_string(control->ordinal) : "";
            const std::string query = byToken ? control->token : control->word + number;
            SCOPED_TRACE("tap " + query);
            log.clear();
            driver.tap(query);
            EXPECT_EQ(reached(*control), expected(*control));
        }
    }
}

TEST_F(PrintedControlsTest, ControlsThatPrintAlikeAreNumberedInReadingOrderAcrossBarsAndRows) {
    const std::string screen = driver.screen();
    EXPECT_THAT(screen, HasSubstr("=== 表单 [编辑]#1 ===\n"));
    EXPECT_THAT(screen, HasSubstr("手机号码  {()}\n"));
    EXPECT_THAT(screen, HasSubstr("验证码  {()}  [获取验证码]\n"));
    EXPECT_THAT(screen, HasSubstr("<ON>\n"));
    EXPECT_THAT(screen, HasSubstr("[exchange_duihuan.png]#1  [exchange_duihuan.png]#2\n"));
    EXPECT_THAT(screen, HasSubstr("{{(反馈内容)}}\n"));
    EXPECT_THAT(screen, HasSubstr("  0) 帐号0  [编辑]#2\n  1) 帐号1  [编辑]#3\n  2) 帐号2  [编辑]#4\n"));

    // The text alone still takes the first; the number or the printed token takes any.
    driver.tap("编辑");
    EXPECT_EQ(log.back(), "bar 编辑");
    driver.tap("[编辑]#3");
    EXPECT_EQ(log.back(), FormWithList::id(*form->table->cellForRowAtIndexPath({0, 1})->contentView().subviews().back()));
    EXPECT_THROW(driver.tap("编辑#5"), DriverError);
}

// A field is typed into by the label printed before it, and a text view by its role; what was
// typed shows (a secret as dots), and the label still names the field.
TEST_F(PrintedControlsTest, FieldsAreTypedIntoByTheLabelBeforeThem) {
    driver.typeInto("手机号码", "13301234567");
    driver.typeInto("验证码", "246810");
    driver.typeInto("反馈内容", "信号太弱");
    EXPECT_EQ(form->phone->text(), "13301234567");
    EXPECT_EQ(form->code->text(), "246810");
    EXPECT_EQ(form->content->text(), "信号太弱");
    const std::string screen = driver.screen();
    EXPECT_THAT(screen, HasSubstr("手机号码  {13301234567}\n"));
    EXPECT_THAT(screen, HasSubstr("验证码  {••••••}  [获取验证码]\n"));
    driver.typeInto("手机号码", "13912345678");
    EXPECT_EQ(form->phone->text(), "13912345678");
}

// A form laid out as the platform lays out a form cell (its label's line in the middle of the row,
// the field at the row's top, so the row prints the field first), a row with its label before the
// field and a button that also says "密码", and on the screen a field with its label after it on its
// line, and a line of a field, a label and a field: the label is the second field's.
class LabelsBesideFields : public RecordingScreen, public TableViewDataSource {
public:
    LabelsBesideFields() : RecordingScreen("帐号表单") {}

    void loadView() override {
        RecordingScreen::loadView();
        View& root = *view();
        phone = std::make_shared<TextField>(Rect{15, 10, 150, 30});
        root.addSubview(phone);
        addLabel(root, "手机号", {175, 10, 60, 30});
        other = std::make_shared<TextField>(Rect{15, 50, 150, 30});
        root.addSubview(other);
        addLabel(root, "备注", {175, 50, 60, 30});
        note = std::make_shared<TextField>(Rect{240, 50, 70, 30});
        root.addSubview(note);
        table = std::make_shared<TableView>(Rect{0, 100, 320, 200}, TableView::Style::Plain);
        table->setDataSource(this);
        root.addSubview(table);
    }

    int tableViewNumberOfRowsInSection(TableView&, int) override { return 2; }
    std::shared_ptr<TableViewCell> tableViewCellForRowAtIndexPath(TableView&, IndexPath indexPath) override {
        auto cell = std::make_shared<TableViewCell>(TableViewCell::Style::Default, "Cell");
        View& content = cell->contentView();
        if (indexPath.row == 0) {
            addLabel(content, "帐号:", {15, 12.5, 80, 19});
            account = std::make_shared<TextField>(Rect{110, 0, 160, 19});
            account->setPlaceholder("您的SkarventWiFi帐号");
            content.addSubview(account);
        } else {
            addLabel(content, "密码:", {15, 0, 80, 44});
            password = std::make_shared<TextField>(Rect{110, 7, 110, 30});
            password->setPlaceholder("您的SkarventWiFi密码");
            password->setSecureTextEntry(true);
            content.addSubview(password);
            auto fetch = std::make_shared<Button>(Rect{225, 8, 80, 28});
            fetch->setTitle("获取密码", ControlState::Normal);
            fetch->addTarget(ControlEvent::TouchUpInside, [this](Control&) { ++fetches; });
            content.addSubview(fetch);
        }
        return cell;
    }

    std::shared_ptr<TextField> phone;
    std::shared_ptr<TextField> other;
    std::shared_ptr<TextField> note;
    std::shared_ptr<TextField> account;
    std::shared_ptr<TextField> password;
    std::shared_ptr<TableView> table;
    int fetches = 0;

private:
    static void addLabel(View& parent, const std::string& text, Rect frame) {
        auto label = std::make_shared<Label>(frame);
        label->setText(text);
        parent.addSubview(label);
    }
};

// "type LABEL" reaches the field printed beside that label, before it or after it (a text after a
// field that stands before another field is that one's label), by the whole label or a part of it;
// typing looks for a text input first, tapping for a control.
TEST_F(UiTest, FieldsAreTypedIntoByTheLabelPrintedBesideThemBeforeOrAfter) {
    auto form = std::make_shared<LabelsBesideFields>();
    show(std::make_shared<NavigationController>(form));
    const std::string screen = driver.screen();
    ASSERT_THAT(screen, HasSubstr("{()}  手机号\n{()}  备注  {()}\n"));
    ASSERT_THAT(screen, HasSubstr("  0) {(您的SkarventWiFi帐号)}  帐号:\n  1) 密码:  {(您的SkarventWiFi密码)}  [获取密码]\n"));

    driver.typeInto("手机号", "13301234566");
    driver.typeInto("备注", "家");
    driver.typeInto("帐号", "13305234567");
    driver.typeInto("密码", "k9m2x7q");
    EXPECT_EQ(form->phone->text(), "13301234566");
    EXPECT_EQ(form->note->text(), "家");
    EXPECT_EQ(form->other->text(), "");
    EXPECT_EQ(form->account->text(), "13305234567");
    EXPECT_EQ(form->password->text(), "k9m2x7q");
    driver.typeInto("帐号:", "W0123456789");
    EXPECT_EQ(form->account->text(), "W0123456789");

    window->endEditing(true);
    driver.tap("获取密码");
    EXPECT_EQ(form->fetches, 1);
}

}  // namespace
}  // namespace ui::testing
