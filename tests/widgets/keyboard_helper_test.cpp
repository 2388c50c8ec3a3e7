#include "widget_test.h"

#include "UIKeyboardViewController.h"
#include "UIKeyboardViewControllerDelegate.h"

#include "TextField.h"
#include "TextView.h"

#include <memory>
#include <optional>

namespace widgets::testing {
namespace {

std::shared_ptr<ui::TextField> field(ui::Rect frame, const std::string& placeholder) {
    auto input = std::make_shared<ui::TextField>(frame);
    input->setPlaceholder(placeholder);
    input->addTarget(ui::ControlEvent::EditingDidEndOnExit, [](ui::Control&) {});  // return ends editing
    return input;
}

// A form view 460 points high below the status bar that serves itself, with fields near its top, in
// its middle and 20 points above its bottom.
class FormView : public ui::View, public UIKeyboardViewControllerDelegate {
public:
    FormView() : View(ui::Rect{0, 20, 320, 460}) {
        addSubview(field({20, 100, 280, 30}, "手机号"));
        addSubview(field({20, 250, 280, 30}, "昵称"));
        auto panel = std::make_shared<ui::View>(ui::Rect{0, 300, 320, 160});
        panel->addSubview(field({20, 120, 280, 20}, "验证码"));
        addSubview(panel);
    }
};

// A screen that makes its helper the first time it appears, as the form screens do.
class FormScreen : public ui::ViewController, public UIKeyboardViewControllerDelegate {
public:
    void viewDidLoad() override {
        view()->addSubview(field({20, 60, 280, 30}, "帐号"));
        notes = std::make_shared<ui::TextView>(ui::Rect{20, 480, 280, 60});
        view()->addSubview(notes);
    }
    void viewDidAppear(bool) override {
        if (!keyBoardController) {
            keyBoardController = std::make_unique<UIKeyboardViewController>(this);
        }
    }
    std::shared_ptr<ui::TextView> notes;
    std::unique_ptr<UIKeyboardViewController> keyBoardController;
};

class KeyboardHelperTest : public WidgetTest {
protected:
    void SetUp() override {
        WidgetTest::SetUp();
        root = std::make_shared<ui::ViewController>();
        show(root);
        form = std::make_shared<FormView>();
        root->view()->addSubview(form);
        helper = std::make_unique<UIKeyboardViewController>(form.get());
    }

    double formY() const { return form->frame().y(); }

    std::shared_ptr<ui::ViewController> root;
    std::shared_ptr<FormView> form;
    std::unique_ptr<UIKeyboardViewController> helper;
};

TEST_F(KeyboardHelperTest, AFieldTwentyPointsAboveTheBottomLiftsTheViewJustClearOfTheKeyboard) {
    EXPECT_EQ(helper->objectView(), form.get());
    driver.tap("验证码");
    // 10 points below the field is 450 of 460: 10 points of room for a 216-point keyboard.
    EXPECT_EQ(formY(), 20 - 206);
    EXPECT_EQ(form->frame().size, (ui::Size{320, 460}));
    EXPECT_EQ(helper->keyboardBounds(), ui::Keyboard::shared().frame());
    driver.type("1234");
    driver.pressReturn();
    EXPECT_EQ(formY(), 20);
}

TEST_F(KeyboardHelperTest, AFieldWellAboveTheKeyboardLeavesTheViewAtRest) {
    driver.tap("手机号");
    EXPECT_EQ(formY(), 20);
}

TEST_F(KeyboardHelperTest, MovingTheFocusMeasuresAgainFromTheRestingPlace) {
    driver.tap("验证码");
    ASSERT_EQ(formY(), -186);
    driver.tap("昵称");  // 10 points below it is 290 of 460: 170 points of room
    EXPECT_EQ(formY(), 20 - 46);
    driver.pressReturn();
    EXPECT_EQ(formY(), 20);
}

TEST_F(KeyboardHelperTest, AKeyboardForAnInputOutsideTheServedViewMovesNothing) {
    root->view()->addSubview(field({20, 520, 280, 30}, "搜索"));
    driver.tap("搜索");
    EXPECT_EQ(formY(), 20);
    driver.pressReturn();
    EXPECT_EQ(formY(), 20);
}

TEST_F(KeyboardHelperTest, AGoneHelperMovesNothing) {
    helper.reset();
    driver.tap("验证码");
    EXPECT_EQ(formY(), 20);
}

TEST_F(KeyboardHelperTest, AScreenHasItsOwnViewMovedForAFocusedTextView) {
    auto screen = std::make_shared<FormScreen>();
    show(screen);
    ASSERT_NE(screen->keyBoardController, nullptr);
    EXPECT_EQ(screen->keyBoardController->objectView(), screen->view().get());
    double rest = screen->view()->frame().y();
    ASSERT_TRUE(screen->notes->becomeFirstResponder());
    // 10 points below the text view is 550 of 568: 18 points of room.
    EXPECT_EQ(screen->view()->frame().y(), rest - (216 - 18));
    screen->notes->resignFirstResponder();
    EXPECT_EQ(screen->view()->frame().y(), rest);
}

}  // namespace
}  // namespace widgets::testing
