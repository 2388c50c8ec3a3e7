#include "widget_test.h"

#include "IconListCell.h"
#include "TextFormCell.h"

#include "Label.h"
#include "TableView.h"
#include "TableViewDataSource.h"
#include "TextFieldDelegate.h"

#include <memory>
#include <ostream>

namespace widgets::testing {
namespace {

// A form of one row with a phone field, as the purchase confirmation screen has it, and a list of
// icon rows below, as the card shop has them.
class FormScreen : public ui::ViewController, public ui::TableViewDataSource, public ui::TextFieldDelegate {
public:
    void viewDidLoad() override {
        table = std::make_shared<ui::TableView>(view()->bounds(), ui::TableView::Style::Grouped);
        table->setDataSource(this);
        view()->addSubview(table);
    }
    int numberOfSectionsInTableView(ui::TableView&) override { return 2; }
    int tableViewNumberOfRowsInSection(ui::TableView&, int section) override { return section == 0 ? 1 : 2; }
    std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) override {
        if (indexPath.section == 0) {
            auto cell = std::make_shared<TextFormCell>(ui::TableViewCell::Style::Default, "phone", 80,
                                                       ui::Font::systemFontOfSize(18));
            cell->textLabel().setText("手机号:");
            cell->textField()->setPlaceholder("请输入手机号");
            cell->textField()->setDelegate(this);
            return cell;
        }
        auto cell = std::dynamic_pointer_cast<IconListCell>(tableView.dequeueReusableCellWithIdentifier("iconCell"));
        if (!cell) {
            cell = std::make_shared<IconListCell>("iconCell");
        }
        cell->titleLabel()->setText(indexPath.row == 0 ? "购买时长卡" : "免费赠送");
        cell->titleImage()->setImage(ui::Image::named(indexPath.row == 0 ? "hq_02.png" : "hq_01.png"));
        return cell;
    }
    bool textFieldShouldReturn(ui::TextField& field) override {
        field.resignFirstResponder();
        return true;
    }

    std::shared_ptr<ui::TableView> table;
};

struct FieldWidth {
    double set;
    double laidOut;
};

// Printed as words in test listings and failures (never as a byte dump).
void PrintTo(const FieldWidth& c, std::ostream* os) { *os << "set " << c.set << ", laid out " << c.laidOut; }

class TextFormCellWidthTest : public WidgetTest, public ::testing::WithParamInterface<FieldWidth> {};

TEST_P(TextFormCellWidthTest, TheFieldStandsFifteenPointsRightOfTheLabel) {
    auto cell = std::make_shared<TextFormCell>(ui::TableViewCell::Style::Default, "form", 80,
                                               ui::Font::systemFontOfSize(18));
    cell->textLabel().setText("手机号:");
    cell->setTextFieldWidth(GetParam().set);
    cell->setFrame({0, 0, 320, 44});
    cell->layoutIfNeeded();
    ui::Rect label = cell->textLabel().frame();
    EXPECT_EQ(label.width(), 80);
    EXPECT_EQ(cell->textLabel().font(), ui::Font::systemFontOfSize(18));
    EXPECT_EQ(cell->textField()->frame(), (ui::Rect{label.x() + 80 + 15, 0, GetParam().laidOut, label.height()}));
    EXPECT_EQ(cell->textFieldWidth(), GetParam().laidOut);
}

INSTANTIATE_TEST_SUITE_P(Widths, TextFormCellWidthTest, ::testing::Values(FieldWidth{0, 160}, FieldWidth{120, 120}),
                         [](const auto& info) { return "Set" + std::to_string(static_cast<int>(info.param.set)); });

class TableCellsTest : public WidgetTest {
protected:
    void SetUp() override {
        WidgetTest::SetUp();
        writeImage("hq_01.png", 20, 20);
        writeImage("hq_02.png", 20, 20);
        screen = std::make_shared<FormScreen>();
        show(screen);
    }
    std::shared_ptr<FormScreen> screen;
};

TEST_F(TableCellsTest, TheFormFieldTakesTextAsTyped) {
    driver.typeInto("请输入手机号", "13800138000");
    auto* cell = dynamic_cast<TextFormCell*>(screen->table->cellForRowAtIndexPath({0, 0}));
    ASSERT_NE(cell, nullptr);
    const ui::TextField& input = *cell->textField();
    EXPECT_EQ(input.text(), "13800138000");
    EXPECT_EQ(input.autocorrectionType(), ui::TextInputTraits::AutocorrectionType::No);
    EXPECT_EQ(input.autocapitalizationType(), ui::TextInputTraits::AutocapitalizationType::None);
    EXPECT_TRUE(input.adjustsFontSizeToFitWidth());
    EXPECT_EQ(input.contentVerticalAlignment(), ui::ContentVerticalAlignment::Center);
    EXPECT_NE(driver.screen().find("手机号:"), std::string::npos);
    driver.pressReturn();
    EXPECT_FALSE(input.isFirstResponder());
}

TEST_F(TableCellsTest, AGoneFormCellClearsItsFieldsDelegate) {
    std::shared_ptr<ui::TextField> input;
    {
        auto cell = std::make_shared<TextFormCell>(ui::TableViewCell::Style::Default, "phone");
        cell->textField()->setDelegate(screen.get());
        input = cell->textField();
    }
    EXPECT_EQ(input->delegate(), nullptr);
}

TEST_F(TableCellsTest, IconRowsShowTheirTitleImageAndLabel) {
    auto* cell = dynamic_cast<IconListCell*>(screen->table->cellForRowAtIndexPath({1, 0}));
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->titleLabel()->superview(), &cell->contentView());
    EXPECT_EQ(cell->titleImage()->superview(), &cell->contentView());
    EXPECT_EQ(cell->titleImage()->image()->name(), "hq_02.png");
    EXPECT_LT(cell->titleImage()->frame().maxX(), cell->titleLabel()->frame().x());
    std::string shown = driver.screen();
    EXPECT_NE(shown.find("购买时长卡"), std::string::npos);
    EXPECT_NE(shown.find("免费赠送"), std::string::npos);
}

}  // namespace
}  // namespace widgets::testing
