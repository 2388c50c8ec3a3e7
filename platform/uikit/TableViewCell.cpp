#include "TableViewCell.h"

#include "Device.h"
#include "ImageView.h"
#include "Label.h"

namespace ui {

namespace {

// The inner scroll view of system version 7 cells.
class CellScrollView : public View {
public:
    using View::View;
    std::string className() const override { return "TableViewCellScrollView"; }
};

double accessoryWidth(TableViewCell::AccessoryType type) {
    switch (type) {
    case TableViewCell::AccessoryType::None: return 0;
    case TableViewCell::AccessoryType::DetailDisclosureButton: return 48;
    case TableViewCell::AccessoryType::DetailButton: return 33;
    default: return 33;
    }
}

}  // namespace

TableViewCell::TableViewCell(Style style, std::string reuseIdentifier)
    : View(Rect{0, 0, 320, 44}),
      style_(style),
      reuseIdentifier_(std::move(reuseIdentifier)),
      contentView_(std::make_shared<View>(Rect{0, 0, 320, 44})),
      textLabel_(std::make_shared<Label>()),
      imageView_(std::make_shared<ImageView>()) {
    double version = Device::currentDevice().systemVersionNumber();
    if (version >= 7.0 && version < 8.0) {
        scrollWrapper_ = std::make_shared<CellScrollView>(Rect{0, 0, 320, 44});
        View::addSubview(scrollWrapper_);
        scrollWrapper_->addSubview(contentView_);
    } else {
        View::addSubview(contentView_);
    }
    textLabel_->setFont(version >= 7.0 ? Font::systemFontOfSize(18) : Font::boldSystemFontOfSize(18));
    if (style != Style::Default) {
        detailTextLabel_ = std::make_shared<Label>();
        detailTextLabel_->setFont(Font::systemFontOfSize(style == Style::Subtitle ? 14 : 17));
        detailTextLabel_->setTextColor(style == Style::Value2 ? Color::blackColor() : Color::grayColor());
        if (style == Style::Value1) {
            detailTextLabel_->setTextAlignment(TextAlignment::Right);
        }
        if (style == Style::Value2) {
            textLabel_->setTextColor(Color::rgb(0, 122, 255));
            textLabel_->setTextAlignment(TextAlignment::Right);
        }
    }
    contentView_->addSubview(imageView_);
    contentView_->addSubview(textLabel_);
    if (detailTextLabel_) {
        contentView_->addSubview(detailTextLabel_);
    }
}

TableViewCell::~TableViewCell() = default;

View& TableViewCell::holder() { return scrollWrapper_ ? *scrollWrapper_ : static_cast<View&>(*this); }

void TableViewCell::addSubview(ViewPtr view) {
    if (scrollWrapper_ && view != scrollWrapper_) {
        scrollWrapper_->addSubview(std::move(view));
    } else {
        View::addSubview(std::move(view));
    }
}

void TableViewCell::setAccessoryType(AccessoryType type) {
    accessoryType_ = type;
    setNeedsLayout();
}

void TableViewCell::setAccessoryView(ViewPtr view) {
    if (accessoryView_ && accessoryView_->superview() != nullptr) {
        accessoryView_->removeFromSuperview();
    }
    accessoryView_ = std::move(view);
    if (accessoryView_) {
        holder().addSubview(accessoryView_);
    }
    setNeedsLayout();
}

void TableViewCell::setBackgroundView(ViewPtr view) {
    if (backgroundView_ && backgroundView_->superview() != nullptr) {
        backgroundView_->removeFromSuperview();
    }
    backgroundView_ = std::move(view);
    if (backgroundView_) {
        holder().insertSubview(backgroundView_, 0);
    }
    setNeedsLayout();
}

void TableViewCell::setSelected(bool selected, bool) { selected_ = selected; }

void TableViewCell::setHighlighted(bool highlighted, bool) { highlighted_ = highlighted; }

void TableViewCell::setEditing(bool editing, bool) {
    editing_ = editing;
    if (!editing) {
        showingDeleteConfirmation_ = false;
    }
    setNeedsLayout();
}

void TableViewCell::prepareForReuse() {
    selected_ = false;
    highlighted_ = false;
    showingDeleteConfirmation_ = false;
}

void TableViewCell::layoutSubviews() {
    Rect b = bounds();
    if (scrollWrapper_) {
        scrollWrapper_->setFrame(b);
    }
    if (backgroundView_) {
        backgroundView_->setFrame(b);
    }
    double editingInset = editing_ ? 38 : 0;
    double accessory = accessoryView_ ? accessoryView_->frame().width() + 15 : accessoryWidth(accessoryType_);
    contentView_->setFrame({editingInset, 0, b.width() - editingInset - accessory, b.height()});
    if (accessoryView_) {
        Rect f = accessoryView_->frame();
        accessoryView_->setFrame({b.width() - f.width() - 10, (b.height() - f.height()) / 2, f.width(), f.height()});
    }
    Rect c = contentView_->bounds();
    double x = 15 + indentationLevel_ * indentationWidth_;
    if (ImagePtr image = imageView_->image()) {
        Size s = image->size();
        imageView_->setFrame({x, (c.height() - s.height) / 2, s.width, s.height});
        x += s.width + 15;
    } else {
        imageView_->setFrame({x, c.height() / 2, 0, 0});
    }
    double width = c.width() - x - 15;
    double lineHeight = textLabel_->font().lineHeight();
    switch (style_) {
    case Style::Default:
        textLabel_->setFrame({x, (c.height() - lineHeight) / 2, width, lineHeight});
        break;
    case Style::Subtitle: {
        double detailHeight = detailTextLabel_->font().lineHeight();
        double top = (c.height() - lineHeight - detailHeight) / 2;
        textLabel_->setFrame({x, top, width, lineHeight});
        detailTextLabel_->setFrame({x, top + lineHeight, width, detailHeight});
        break;
    }
    case Style::Value1:
        textLabel_->setFrame({x, (c.height() - lineHeight) / 2, width / 2, lineHeight});
        detailTextLabel_->setFrame({x + width / 2, (c.height() - lineHeight) / 2, width / 2, lineHeight});
        break;
    case Style::Value2:
        textLabel_->setFrame({x, (c.height() - lineHeight) / 2, 91, lineHeight});
        detailTextLabel_->setFrame({x + 97, (c.height() - lineHeight) / 2, width - 97, lineHeight});
        break;
    }
}

}  // namespace ui
