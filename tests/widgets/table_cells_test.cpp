#include "widget_test.h"

#include "IconListCell.h"
#include "TextFormCell.h"

#include "Label.h"

namespace widgets::testing {
namespace {

class TableCellsTest : public WidgetTest {
protected:
    // Lays a cell out as a table row of 320 × 44 points.
    template <typename Cell>
    void layOut(Cell& cell) {
        cell.setFrame({0, 0, 320, 44});
        cell.layoutIfNeeded();
    }
};

TEST_F(TableCellsTest, TheTextFieldStandsFifteenPointsRightOfTheLabelAtTheDefaultWidth) {
    auto cell = std::make_shared<TextFormCell>(ui::TableViewCell::Style::Default, "form", 80,
                                               ui::Font::systemFontOfSize(18));
    cell->textLabel().setText("手机号:");
    layOut(*cell);
    ui::Rect label = cell->textLabel().frame();
    EXPECT_EQ(label.width(), 80);
    EXPECT_EQ(cell->textLabel().font(), ui::Font::systemFontOfSize(18));
    EXPECT_EQ(cell->textField()->frame(), (ui::Rect{label.x() + 80 + 15, 0, 160, label.height()}));
    EXPECT_EQ(cell->textFieldWidth(), 160);
    EXPECT_EQ(cell->textField()->superview(), &cell->contentView());
}

}  // namespace
}  // namespace widgets::testing
