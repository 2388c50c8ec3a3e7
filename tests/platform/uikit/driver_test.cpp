#include "sample_screens.h"
#include "ui_test_support.h"

#include "ActionSheet.h"
#include "ActionSheetDelegate.h"
#include "BarButtonItem.h"
#include "DriverError.h"
#include "Image.h"
#include "ImageView.h"
#include "Keyboard.h"
#include "Label.h"
#include "NavigationController.h"
#include "ProgressHUD.h"
#include "ProgressHUDDelegate.h"
#include "ScreenEdgePanGestureRecognizer.h"
#include "TabBar.h"
#include "TabBarController.h"
#include "TabBarControllerDelegate.h"
#include "TableView.h"
#include "TableViewCell.h"
#include "TableViewDataSource.h"
#include "TapGestureRecognizer.h"
#include "TextField.h"
#include "TextView.h"
#include "TextViewDelegate.h"

#include <gmock/gmock.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>

namespace ui::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

class DriverTest : public UiTest, public ProgressHUDDelegate, public ActionSheetDelegate {
protected:
    void SetUp() override {
        UiTest::SetUp();
        screen = std::make_shared<RecordingScreen>("首页");
        show(std::make_shared<NavigationController>(screen));
        button = addButton("登录", {20, 20, 100, 40});
    }
    std::shared_ptr<Button> addButton(const std::string& title, Rect frame) {
        auto b = std::make_shared<Button>(frame);
        b->setTitle(title, ControlState::Normal);
        b->addTarget(ControlEvent::TouchUpInside, [this, title](Control&) { log.push_back("tap " + title); });
        screen->view()->addSubview(b);
        return b;
    }
    // What the driver says as it refuses `act`, or "done".
    static std::string refusal(const std::function<void()>& act) {
        try {
            act();
        } catch (const DriverError& error) {
            return std::string(error.what());
        }
        return std::string("done");
    }
    void hudDidCancel(ProgressHUD&) override { log.push_back("hud cancelled"); }
    void actionSheetClickedButtonAtIndex(ActionSheet& sheet, int index) override {
        log.push_back("sheet " + std::to_string(sheet.tag()) + " " + sheet.buttonTitleAtIndex(index));
    }

    std::shared_ptr<RecordingScreen> screen;
    std::shared_ptr<Button> button;
    std::vector<std::string> log;
};

// A long text is typed a piece at a time, as a person's typing offers it: typed whole, it is the
// text, over what the field held and with a character of two UTF-16 units across a piece's edge;
// once the stop holds, the pieces after the one typed are left untyped, in a field or a text view.
TEST_F(DriverTest, ALongTextIsTypedInPiecesUntilItsStopHolds) {
    auto field = std::make_shared<TextField>(Rect{20, 80, 280, 31});
    field->setPlaceholder("长文本");
    field->setText("旧的");
    auto textView = std::make_shared<TextView>(Rect{20, 120, 280, 100});
    screen->view()->addSubview(field);
    screen->view()->addSubview(textView);
    driver.settle();
    const std::size_t piece = Driver::kTypingPiece;

    const std::string text = std::string(piece - 1, 'a') + "\xf0\x9f\x98\x80" + std::string(piece + 10, 'b');
    driver.typeInto("长文本", text);
    EXPECT_EQ(field->text(), text);

    int asked = 0;
    driver.stopWhen([&asked] { return ++asked == 2; });
    driver.typeInto("长文本", std::string(3 * piece, 'c'));
    EXPECT_EQ(field->text(), std::string(2 * piece, 'c'));

    ASSERT_TRUE(textView->becomeFirstResponder());
    driver.stopWhen([] { return true; });
    driver.type(std::string(3 * piece, 'd'));
    EXPECT_EQ(textView->text(), std::string(piece, 'd'));
}

// A swipe through many points of the screen's width asks the driver's stop before each move after
// the first: once it holds the pan is cancelled where the finger is, and goes no further.
TEST_F(DriverTest, ASwipeIsCancelledWhereTheFingerIsAtTheDriversStop) {
    std::vector<std::string> pans;
    auto edge = std::make_shared<ScreenEdgePanGestureRecognizer>([&pans](GestureRecognizer& recognizer) {
        const auto state = recognizer.state();
        const double x = static_cast<PanGestureRecognizer&>(recognizer).translationInView(nullptr).x;
        pans.push_back(std::string(state == GestureRecognizer::State::Began       ? "began"
                                   : state == GestureRecognizer::State::Changed   ? "moved"
                                   : state == GestureRecognizer::State::Cancelled ? "cancelled"
                                                                                  : "ended") +
                       " " + std::to_string(static_cast<int>(x)));
    });
    edge->setEdges(RectEdge::Left);
    screen->view()->addGestureRecognizer(edge);
    int asked = 0;
    driver.stopWhen([&asked] { return ++asked == 2; });
    driver.swipeFromLeftEdge({0.1, 0.2, 0.3, 0.4, 0.5});
    EXPECT_THAT(pans, ElementsAre("began 32", "moved 64", "cancelled 64"));
}

struct FocusLoss {
    const char* name;
    bool textView;       // the input is a text view, otherwise a text field
    bool typedInto;      // typed by its name (typeInto), otherwise into the focus (type)
    bool popsTheScreen;  // what a change of the input sets off: its screen popped, otherwise the
                         // focus moved to another field
};

void PrintTo(const FocusLoss& c, std::ostream* os) { *os << c.name; }

class FocusLossTest : public DriverTest, public ::testing::WithParamInterface<FocusLoss> {};

// An input whose change pops its screen, or moves the focus to another field, as the first piece
// of a long text ends takes nothing more of it and nothing goes elsewhere; the input its popped
// screen dropped lives until the typing is over (a sanitized build sees every use of it) and is
// freed then.
TEST_P(FocusLossTest, TypingStopsOnceTheInputLosesTheFocus) {
    const FocusLoss& c = GetParam();
    const std::size_t piece = Driver::kTypingPiece;
    auto form = std::make_shared<RecordingScreen>("表单");
    auto other = std::make_shared<TextField>(Rect{20, 200, 280, 31});
    form->view()->addSubview(other);
    std::size_t changes = 0;
    const std::function<void()> changed = [&] {
        if (++changes != piece) return;
        if (c.popsTheScreen) {
            screen->navigationController()->popViewControllerAnimated(false);
        } else {
            other->becomeFirstResponder();
        }
    };
    struct ViewChanges : TextViewDelegate {
        explicit ViewChanges(const std::function<void()>& changed) : changed(changed) {}
        void textViewDidChange(TextView&) override { changed(); }
        const std::function<void()>& changed;
    } viewChanges(changed);
    std::shared_ptr<View> made;
    if (c.textView) {
        auto textView = std::make_shared<TextView>(Rect{20, 80, 280, 100});
        textView->setAccessibilityLabel("内容");
        textView->setDelegate(&viewChanges);
        made = textView;
    } else {
        auto field = std::make_shared<TextField>(Rect{20, 80, 280, 31});
        field->setPlaceholder("内容");
        field->addTarget(ControlEvent::EditingChanged, [&changed](Control&) { changed(); });
        made = field;
    }
    form->view()->addSubview(made);
    const std::weak_ptr<View> input = made;
    made.reset();
    screen->navigationController()->pushViewController(std::move(form), false);
    driver.settle();

    const std::string text(3 * piece, 'x');
    if (c.typedInto) {
        driver.typeInto("内容", text);
    } else {
        ASSERT_TRUE(input.lock()->becomeFirstResponder());
        driver.type(text);
    }

    EXPECT_EQ(changes, piece);
    EXPECT_EQ(other->text(), "");
    if (c.popsTheScreen) {
        EXPECT_TRUE(input.expired()) << "the input of the popped screen was kept";
    } else {
        EXPECT_TRUE(other->isFirstResponder());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Losses, FocusLossTest,
    ::testing::Values(FocusLoss{"AFieldTypedIntoPopsItsScreen", false, true, true},
                      FocusLoss{"ATextViewTypedPopsItsScreen", true, false, true},
                      FocusLoss{"AFieldTypedMovesTheFocus", false, false, false},
                      FocusLoss{"ATextViewTypedIntoMovesTheFocus", true, true, false}),
    [](const ::testing::TestParamInfo<FocusLoss>& info) { return std::string(info.param.name); });

TEST_F(DriverTest, FindsByTextIdentifierAndTag) {
    button->setAccessibilityIdentifier("loginButton");
    button->setTag(1);
    EXPECT_EQ(driver.find("登录"), button.get());
    EXPECT_EQ(driver.find("#loginButton"), button.get());
    EXPECT_EQ(driver.find("@1"), button.get());
    EXPECT_EQ(driver.find("登"), button.get());  // the only text holding it
    EXPECT_EQ(driver.find("注销"), nullptr);
    driver.tap("#loginButton");
    EXPECT_THAT(log, ElementsAre("tap 登录"));
}

struct Printed {
    const char* name;
    Button::Type type;
    // What the button is given besides its place.
    std::function<void(Button&)> dress;
    // The word the screen prints for it, in brackets.
    const char* word;
};

void PrintTo(const Printed& c, std::ostream* os) { *os << c.name; }

class PrintedButtonTest : public DriverTest, public ::testing::WithParamInterface<Printed> {};

// A button without a title is printed by its picture, background picture, role or identifier, and
// the word printed reaches it.
TEST_P(PrintedButtonTest, AButtonIsReachedByTheWordPrintedForIt) {
    auto untitled = Button::buttonWithType(GetParam().type);
    untitled->setFrame({20, 200, 60, 40});
    untitled->addTarget(ControlEvent::TouchUpInside, [this](Control&) { log.push_back("untitled"); });
    GetParam().dress(*untitled);
    screen->view()->addSubview(untitled);
    const std::string word = GetParam().word;
    EXPECT_THAT(driver.screen(), HasSubstr("[" + word + "]"));
    driver.tap(word);
    EXPECT_THAT(log, ElementsAre("untitled"));
}

INSTANTIATE_TEST_SUITE_P(
    Words, PrintedButtonTest,
    ::testing::Values(
        Printed{"Identifier", Button::Type::Custom, [](Button& b) { b.setAccessibilityIdentifier("home0"); }, "home0"},
        Printed{"Role", Button::Type::Custom, [](Button& b) { b.setAccessibilityLabel("签到"); }, "签到"},
        Printed{"BackgroundPicture", Button::Type::Custom,
                [](Button& b) {
                    b.setBackgroundImage(std::make_shared<Image>("linghongbao.png", Size{30, 30}, 1, Image::Bytes{}),
                                         ControlState::Normal);
                    b.setAccessibilityIdentifier("sign");
                },
                "linghongbao.png"},
        Printed{"DetailButton", Button::Type::DetailDisclosure, [](Button&) {}, "(i)"}),
    [](const ::testing::TestParamInfo<Printed>& info) { return std::string(info.param.name); });

// An empty text view is printed, and found, by its role or else its identifier, as a text field by
// its placeholder; it keeps that name once it holds text.
TEST_F(DriverTest, AnEmptyTextViewIsPrintedAndFoundByItsName) {
    auto content = std::make_shared<TextView>(Rect{20, 80, 280, 60});
    content->setAccessibilityIdentifier("feedText");
    screen->view()->addSubview(content);
    auto note = std::make_shared<TextView>(Rect{20, 150, 280, 60});
    note->setAccessibilityLabel("备注");
    note->setAccessibilityIdentifier("note");
    screen->view()->addSubview(note);
    EXPECT_THAT(driver.screen(), HasSubstr("{{(feedText)}}"));
    EXPECT_THAT(driver.screen(), HasSubstr("{{(备注)}}"));

    driver.typeInto("feedText", "信号太弱");
    driver.typeInto("备注", "晚上");
    EXPECT_EQ(content->text(), "信号太弱");
    EXPECT_EQ(note->text(), "晚上");
    EXPECT_THAT(driver.screen(), HasSubstr("{{信号太弱}}"));
    driver.typeInto("feedText", "认证失败");
    EXPECT_EQ(content->text(), "认证失败");
}

// Without a pop-up, "tap outside" taps the screen beside its controls: it reaches a background
// that takes taps, never a control, and is refused where the background takes none.
TEST_F(DriverTest, ATapOutsideReachesTheBackgroundBesideTheControls) {
    EXPECT_THROW(driver.tapOutside(), DriverError);
    screen->view()->addGestureRecognizer(
        std::make_shared<TapGestureRecognizer>([this](GestureRecognizer&) { log.push_back("background"); }));
    driver.tapOutside();
    EXPECT_THAT(log, ElementsAre("background"));
}

// What a person taps for itself and the screen shows as a thing of its own (a banner's picture, a
// title under an icon, each with a tap recogniser, as a control is) is never reached by "tap
// outside", wherever it lies: beside them is only the screen's own background tap, or nothing,
// which the refusal says in the screen's words (its title), and that the keyboard stays up.
TEST_F(DriverTest, ATapOutsideNeverReachesWhatAPersonTapsForItself) {
    auto banner = std::make_shared<ImageView>(Rect{0, 0, 320, 100});
    banner->setImage(std::make_shared<Image>("banner.png", Size{320, 100}, 1, Image::Bytes{}));
    auto title = std::make_shared<Label>(Rect{0, 120, 320, 300});
    title->setText("公告");
    for (const auto& [view, name] : {std::pair<ViewPtr, std::string>{banner, "banner"}, {title, "公告"}}) {
        view->setUserInteractionEnabled(true);
        view->addGestureRecognizer(
            std::make_shared<TapGestureRecognizer>([this, name = name](GestureRecognizer&) { log.push_back(name); }));
        screen->view()->addSubview(view);
    }
    auto field = std::make_shared<TextField>(Rect{20, 430, 200, 30});
    field->setPlaceholder("帐号");
    screen->view()->addSubview(field);
    const auto refusal = [&] {
        try {
            driver.tapOutside();
        } catch (const DriverError& error) {
            return std::string(error.what());
        }
        return std::string("tapped");
    };

    EXPECT_EQ(refusal(), "a tap beside the controls of the screen \"首页\" does nothing");
    driver.tap("帐号");
    EXPECT_EQ(refusal(), "a tap beside the controls of the screen \"首页\" does nothing: the keyboard stays up (\"return\" "
                         "presses its return key)");
    EXPECT_TRUE(field->isFirstResponder());
    EXPECT_THAT(log, ::testing::IsEmpty());

    screen->view()->addGestureRecognizer(std::make_shared<TapGestureRecognizer>([&](GestureRecognizer&) {
        log.push_back("background");
        screen->view()->endEditing(true);
    }));
    driver.tapOutside();
    EXPECT_THAT(log, ElementsAre("background"));
    EXPECT_FALSE(Keyboard::shared().isVisible());
}

TEST_F(DriverTest, RefusesWhatAPersonCouldNotTap) {
    button->setEnabled(false);
    EXPECT_THROW(driver.tap("登录"), DriverError);
    button->setEnabled(true);
    button->setHidden(true);
    EXPECT_THROW(driver.tap("登录"), DriverError);
    button->setHidden(false);
    screen->view()->setUserInteractionEnabled(false);
    EXPECT_THROW(driver.tap("登录"), DriverError);
    screen->view()->setUserInteractionEnabled(true);
    addButton("登录帐号", {20, 80, 100, 40});
    addButton("登录密码", {20, 130, 100, 40});
    EXPECT_NO_THROW(driver.tap("登录"));  // exact beats partial
    try {
        driver.tap("登录帐");
    } catch (const DriverError&) {
        ADD_FAILURE() << "a unique partial match is enough";
    }
    EXPECT_THROW(driver.tap("登录帐号密码"), DriverError);
    EXPECT_THAT(log, ElementsAre("tap 登录", "tap 登录帐号"));
    try {
        driver.tap("录");
        ADD_FAILURE() << "ambiguous";
    } catch (const DriverError& error) {
        EXPECT_THAT(error.what(), HasSubstr("several views"));
    }
}

// A refusal under the overlay names the control and the overlay as the screen prints them, also for
// the back item a screen makes of its own button.
TEST_F(DriverTest, AnOverlayTakesTheTouchesOfTheViewsBelowUntilCancelled) {
    auto back = std::make_shared<Button>(Rect{5, 6, 60, 32});
    back->setTitle("返回", ControlState::Normal);
    screen->navigationItem().setLeftBarButtonItem(std::make_shared<BarButtonItem>(back));
    auto hud = ProgressHUD::showHUDAddedTo(*screen->navigationController()->view(), true);
    hud->setLabelText("正在兑换...");
    hud->setDelegate(this);
    EXPECT_EQ(refusal([&] { driver.tap("登录"); }), "\"登录\" is covered by the wait overlay ((正在兑换...))");
    EXPECT_EQ(refusal([&] { driver.goBack(); }), "\"[返回]\" is covered by the wait overlay ((正在兑换...))");
    EXPECT_THROW(driver.tap("正在兑换..."), DriverError);  // not cancellable
    hud->setCancellable(true);
    driver.tap("正在兑换...");
    EXPECT_THAT(log, ElementsAre("hud cancelled"));
    driver.advance(ProgressHUD::kAnimationDuration);
    EXPECT_EQ(hud->superview(), nullptr);
    driver.tap("登录");
    EXPECT_THAT(log, ElementsAre("hud cancelled", "tap 登录"));
}

class Cities : public TableViewDataSource {
public:
    int tableViewNumberOfRowsInSection(TableView&, int) override { return 2; }
    std::shared_ptr<TableViewCell> tableViewCellForRowAtIndexPath(TableView&, IndexPath indexPath) override {
        auto cell = std::make_shared<TableViewCell>(TableViewCell::Style::Default, "Cell");
        cell->textLabel().setText(indexPath.row == 0 ? "北京" : "天津");
        cell->setAccessoryType(TableViewCell::AccessoryType::DisclosureIndicator);
        return cell;
    }
};

// A row refused under the overlay is named as the screen prints it, not by its number.
TEST_F(DriverTest, ARowUnderTheOverlayIsNamedByItsPrintedWords) {
    Cities cities;
    auto table = std::make_shared<TableView>(Rect{0, 200, 320, 88}, TableView::Style::Plain);
    table->setDataSource(&cities);
    screen->view()->addSubview(table);
    auto hud = ProgressHUD::showHUDAddedTo(*screen->navigationController()->view(), true);
    hud->setLabelText("正在加载...");
    EXPECT_EQ(refusal([&] { driver.selectRow(0); }), "\"0) 北京 >\" is covered by the wait overlay ((正在加载...))");
    EXPECT_EQ(refusal([&] { driver.deleteRow(1); }), "\"1) 天津 >\" is covered by the wait overlay ((正在加载...))");
    table->setDataSource(nullptr);
}

struct Caption {
    const char* name;
    // The words' place, and whether they lie in the view that holds the buttons.
    Rect frame;
    bool besideTheButtons;
    // What a tap on them does: the button it reached, or the refusal.
    const char* tapped;
};

void PrintTo(const Caption& c, std::ostream* os) { *os << c.name; }

class CaptionTest : public DriverTest, public ::testing::WithParamInterface<Caption> {};

// Words printed under a button (the summary under a home item's title, say) reach the button, as its
// title above them does; words under nothing of the kind, or in another view, take no tap.
TEST_P(CaptionTest, TheWordsPrintedUnderAButtonReachIt) {
    auto strip = std::make_shared<View>(Rect{0, 100, 320, 80});
    screen->view()->addSubview(strip);
    for (int i = 0; i < 2; ++i) {
        auto item = std::make_shared<Button>(Rect{20.0 + 100 * i, 5, 40, 40});
        item->setAccessibilityIdentifier("home" + std::to_string(i));
        item->addTarget(ControlEvent::TouchUpInside, [this, i](Control&) { log.push_back("home" + std::to_string(i)); });
        strip->addSubview(item);
    }
    auto title = std::make_shared<Label>(Rect{5, 45, 70, 15});
    title->setText("公告");
    title->addGestureRecognizer(std::make_shared<TapGestureRecognizer>([this](GestureRecognizer&) { log.push_back("home0"); }));
    strip->addSubview(title);
    auto words = std::make_shared<Label>(GetParam().frame);
    words->setText("看新鲜");
    (GetParam().besideTheButtons ? strip : screen->view())->addSubview(words);
    try {
        driver.tap("看新鲜");
    } catch (const DriverError& error) {
        log.push_back(error.what());
    }
    EXPECT_THAT(log, ElementsAre(GetParam().tapped));
}

INSTANTIATE_TEST_SUITE_P(
    Places, CaptionTest,
    ::testing::Values(Caption{"UnderTheTitleOfAButton", {10, 62, 60, 10}, true, "home0"},
                      Caption{"RightUnderAButton", {110, 47, 60, 10}, true, "home1"},
                      Caption{"UnderNoButton", {210, 62, 60, 10}, true, "\"看新鲜\" cannot be tapped"},
                      Caption{"InAnotherView", {10, 162, 60, 10}, false, "\"看新鲜\" cannot be tapped"}),
    [](const ::testing::TestParamInfo<Caption>& info) { return std::string(info.param.name); });

TEST_F(DriverTest, APartlyCoveredViewIsTappedWhereItShowsAndAWhollyCoveredOneIsRefused) {
    // A bar over the lower half of the button, as a tab bar over a screen's last row.
    auto bar = std::make_shared<View>(Rect{0, 40, 320, 100});
    screen->view()->addSubview(bar);
    driver.tap("登录");
    bar->setFrame({0, 10, 320, 100});
    try {
        driver.tap("登录");
        ADD_FAILURE() << "covered";
    } catch (const DriverError& error) {
        EXPECT_THAT(error.what(), HasSubstr("covered by View"));
    }
    EXPECT_THAT(log, ElementsAre("tap 登录"));
}

TEST_F(DriverTest, ViewsUnderTheKeyboardCannotBeTappedUntilItGoes) {
    auto field = std::make_shared<TextField>(Rect{20, 70, 200, 30});
    field->setPlaceholder("密码");
    field->addTarget(ControlEvent::EditingDidEndOnExit, [](Control&) {});
    screen->view()->addSubview(field);
    addButton("购买", {20, 450, 100, 40});
    driver.tap("密码");
    try {
        driver.tap("购买");
        ADD_FAILURE() << "under the keyboard";
    } catch (const DriverError& error) {
        EXPECT_THAT(error.what(), HasSubstr("under the keyboard"));
    }
    driver.pressReturn();
    EXPECT_FALSE(Keyboard::shared().isVisible());
    driver.tap("购买");
    EXPECT_THAT(log, ElementsAre("tap 购买"));
}

TEST_F(DriverTest, TapsReachImagesThroughTheirRecognisers) {
    auto banner = std::make_shared<ImageView>(Rect{0, 200, 320, 100});
    banner->setUserInteractionEnabled(true);
    banner->addGestureRecognizer(std::make_shared<TapGestureRecognizer>([this](GestureRecognizer& r) {
        log.push_back("banner at " + std::to_string(static_cast<int>(r.locationInView(r.view()).x)));
    }));
    banner->setAccessibilityIdentifier("banner");
    screen->view()->addSubview(banner);
    driver.tap("#banner");
    EXPECT_THAT(log, ElementsAre("banner at 160"));
}

TEST_F(DriverTest, ActionSheetButtonsCountTheCancelButtonLast) {
    auto sheet = std::make_shared<ActionSheet>("", this, "取消", "", std::vector<std::string>{"QQ好友", "QQ空间", "腾讯微博"});
    sheet->setTag(1000);
    sheet->showInView(*screen->view());
    EXPECT_EQ(sheet->cancelButtonIndex(), 3);
    EXPECT_THAT(driver.screen(), HasSubstr("+----\n| [QQ好友]\n| [QQ空间]\n| [腾讯微博]\n| [取消]\n+----\n"));
    driver.tap("QQ空间");
    EXPECT_THAT(log, ElementsAre("sheet 1000 QQ空间"));
}

TEST_F(DriverTest, BackTapsACustomBackItemAndTheSystemBackButtonOtherwise) {
    auto detail = std::make_shared<RecordingScreen>("详情");
    auto back = std::make_shared<Button>(Rect{0, 0, 60, 32});
    back->setTitle("返回", ControlState::Normal);
    back->addTarget(ControlEvent::TouchUpInside, [&](Control&) {
        log.push_back("backAction");
        detail->navigationController()->popViewControllerAnimated(true);
    });
    detail->navigationItem().setLeftBarButtonItem(std::make_shared<BarButtonItem>(back));
    screen->navigationController()->pushViewController(detail, true);
    EXPECT_THAT(driver.screen(), HasSubstr("=== [返回] 详情 ==="));
    driver.goBack();
    EXPECT_THAT(log, ElementsAre("backAction"));
    EXPECT_EQ(screen->navigationController()->viewControllers().size(), 1u);

    screen->navigationController()->pushViewController(std::make_shared<RecordingScreen>("其他"), false);
    driver.tap("首页");  // the system back button shows the title below
    EXPECT_EQ(screen->navigationController()->viewControllers().size(), 1u);
}

// A full-screen page that hides the bar and has a back button of its own, as an advertisement's page.
TEST_F(DriverTest, BackTapsTheScreensOwnBackButtonWhereNoBarShowsOne) {
    auto page = std::make_shared<RecordingScreen>("广告");
    screen->navigationController()->pushViewController(page, false);
    screen->navigationController()->setNavigationBarHidden(true);
    EXPECT_THROW(driver.goBack(), DriverError);  // neither a bar nor a button of its own

    auto home = std::make_shared<Button>(Rect{200, 20, 100, 44});
    home->setTitle("返回首页", ControlState::Normal);
    page->view()->addSubview(home);
    EXPECT_THROW(driver.goBack(), DriverError);  // a button that only says more than "返回"

    auto back = std::make_shared<Button>(Rect{0, 20, 44, 44});
    back->setTitle("返回", ControlState::Normal);
    back->addTarget(ControlEvent::TouchUpInside, [&](Control&) {
        log.push_back("own back");
        page->navigationController()->popViewControllerAnimated(true);
    });
    page->view()->addSubview(back);
    EXPECT_THAT(driver.screen(), HasSubstr("[返回]"));
    driver.goBack();
    EXPECT_THAT(log, ElementsAre("own back"));
    EXPECT_EQ(screen->navigationController()->viewControllers().size(), 1u);
}

class Tabs : public TabBarController, public TabBarControllerDelegate {
public:
    void tabBarDidSelectItem(TabBar&, TabBarItem& item) override { log.push_back("item " + std::to_string(item.tag())); }
    bool tabBarControllerShouldSelectViewController(TabBarController&, ViewController& controller) override {
        return controller.title() != "锁定";
    }
    std::vector<std::string> log;
};

TEST_F(UiTest, TabsSwitchByNameOrIndexAndHideUnderPushedScreens) {
    auto tabs = std::make_shared<Tabs>();
    tabs->setDelegate(tabs.get());
    std::vector<std::shared_ptr<ViewController>> controllers;
    int tag = 1;
    for (const char* title : {"连接", "探索", "锁定"}) {
        auto nav = std::make_shared<NavigationController>(std::make_shared<RecordingScreen>(title));
        nav->setTitle(title);
        nav->tabBarItem().setTag(tag++);
        controllers.push_back(nav);
    }
    tabs->setViewControllers(controllers);
    show(tabs);
    driver.switchTab("探索");
    EXPECT_EQ(tabs->selectedIndex(), 1);
    driver.switchTab(2);  // refused by the delegate
    EXPECT_EQ(tabs->selectedIndex(), 1);
    EXPECT_THAT(tabs->log, ElementsAre("item 2"));
    EXPECT_THROW(driver.switchTab("我的"), DriverError);

    auto pushed = std::make_shared<RecordingScreen>("热点地图");
    pushed->setHidesBottomBarWhenPushed(true);
    static_cast<NavigationController*>(tabs->selectedViewController())->pushViewController(pushed, true);
    EXPECT_TRUE(tabs->tabBar().isHidden());
    EXPECT_EQ(pushed->view()->frame().maxY(), 568);
    EXPECT_THROW(driver.switchTab(0), DriverError);
    driver.goBack();
    EXPECT_FALSE(tabs->tabBar().isHidden());
    EXPECT_THAT(driver.screen(), HasSubstr("--- 连接 | [探索] | 锁定 ---"));
}

}  // namespace
}  // namespace ui::testing
