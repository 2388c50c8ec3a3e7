#include "widget_test.h"

#include "BaseViewController.h"

#include "BarButtonItem.h"
#include "Label.h"
#include "NavigationController.h"
#include "NotificationCenter.h"

namespace widgets::testing {
namespace {

// A pushed screen: its back button pops it, telling the root bar when it returns to the tab root.
class PushedScreen : public BaseViewController {
public:
    explicit PushedScreen(std::string title) { setTitle(std::move(title)); }
    void backAction() override {
        if (navigationController()->viewControllers().size() == 2) {
            fnd::NotificationCenter::defaultCenter().post("showrootnavbar");
        }
        navigationController()->popViewControllerAnimated(true);
    }
};

class BaseViewControllerTest : public WidgetTest {
protected:
    void SetUp() override {
        WidgetTest::SetUp();
        writeImage("toolbar_back.png", 60, 32);
        writeImage("toolbar_back_hl.png", 60, 32);
        root = std::make_shared<ui::ViewController>();
        root->setTitle("我的");
        navigation = std::make_shared<ui::NavigationController>(root);
        show(navigation);
    }

    std::shared_ptr<ui::ViewController> root;
    std::shared_ptr<ui::NavigationController> navigation;
};

TEST_F(BaseViewControllerTest, EveryScreenGetsTheSameCustomBackButton) {
    BaseViewController screen;
    ui::BarButtonItemPtr item = screen.navigationItem().leftBarButtonItem();
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->style(), ui::BarButtonItem::Style::Plain);
    auto* button = dynamic_cast<ui::Button*>(item->customView().get());
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->buttonType(), ui::Button::Type::Custom);
    EXPECT_EQ(button->frame(), (ui::Rect{0, 0, 60, 32}));
    EXPECT_EQ(button->contentEdgeInsets(), (ui::EdgeInsets{0, 8, 0, 0}));
    EXPECT_EQ(button->titleForState(ui::ControlState::Normal), "返回");
    EXPECT_EQ(button->titleColorForState(ui::ControlState::Normal), ui::Color::grayColor());
    EXPECT_EQ(button->backgroundImageForState(ui::ControlState::Normal)->name(), "toolbar_back.png");
    EXPECT_EQ(button->backgroundImageForState(ui::ControlState::Highlighted)->name(), "toolbar_back_hl.png");
}

TEST_F(BaseViewControllerTest, APresentedScreenGoesAwayAtOnceByItsBackButton) {
    auto screen = std::make_shared<BaseViewController>();
    screen->setTitle("关于");
    auto presented = std::make_shared<ui::NavigationController>(screen);
    bool shown = false;
    root->presentViewController(presented, true, [&] { shown = true; });
    driver.settle();
    ASSERT_TRUE(shown);
    EXPECT_NE(driver.screen().find("返回"), std::string::npos);
    driver.goBack();
    EXPECT_EQ(root->presentedViewController(), nullptr);
    EXPECT_NE(driver.screen().find("我的"), std::string::npos);
}

TEST_F(BaseViewControllerTest, APushedScreenOverridesTheBackActionToPopItself) {
    int shownBar = 0;
    auto token = fnd::NotificationCenter::defaultCenter().addObserver(this, "showrootnavbar", nullptr,
                                                                      [&](const fnd::Notification&) { ++shownBar; });
    navigation->pushViewController(std::make_shared<PushedScreen>("帐号"), false);
    navigation->pushViewController(std::make_shared<PushedScreen>("编辑"), false);
    driver.settle();
    driver.goBack();
    EXPECT_EQ(navigation->viewControllers().size(), 2u);
    EXPECT_EQ(shownBar, 0);
    driver.goBack();
    EXPECT_EQ(navigation->viewControllers().size(), 1u);
    EXPECT_EQ(shownBar, 1);
    fnd::NotificationCenter::defaultCenter().removeObserver(token);
}

}  // namespace
}  // namespace widgets::testing
