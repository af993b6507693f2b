/*
 * Builds and lays out one table row from state that is set piecemeal. Setters store a value and
 * mostly just mark the cell for layout, while updateAccessory and updateHighlight turn the
 * selection, editing and accessory state into concrete views. The table supplies its style,
 * margins and colours through setTableContext, and layoutSubviews then works inwards from both
 * edges, giving the content view what remains. Labels, image, backgrounds and editing controls are
 * made on first need, so their pointers may be null and code here tests the fields rather than
 * calling the getters that would create them. Taps on the cell's own buttons go back to the table
 * through table_.
 */
#include "platform/ui/TableViewCell.h"

#include "platform/graphics/Font.h"
#include "platform/graphics/Gradient.h"
#include "platform/graphics/Graphics.h"
#include "platform/graphics/ImageContext.h"
#include "platform/graphics/Path.h"
#include "platform/graphics/StringDrawing.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Switch.h"
#include "platform/ui/TableView.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr qreal kGroupRadius = 8;

// The rounded shape of a grouped row: corners by its place in the section, a rim in the
// separator colour, a line between it and the next row.
class GroupedBackgroundView : public View {
public:
    void set(TableViewCellGroupPosition position, const Color& fill, const Color& rim)
    {
        position_ = position;
        fill_ = fill;
        rim_ = rim;
        setNeedsDisplay();
    }
    void drawRect(Graphics& g, const QRectF&) override
    {
        // The half point inset puts a one point stroke on whole points. Top and Middle rows
        // instead push their lower edge out by half a point: in a row 44 high it lies at 44.5, so
        // the stroke covers 44 to 45, beyond the row. The line between two rows is then the upper
        // rim of the lower one, not two rims side by side.
        const QRectF b = bounds().adjusted(0.5, 0.5, -0.5, position_ == TableViewCellGroupPosition::Top ||
                                                               position_ == TableViewCellGroupPosition::Middle
                                                           ? 0.5
                                                           : -0.5);
        const bool top = position_ == TableViewCellGroupPosition::Single || position_ == TableViewCellGroupPosition::Top;
        const bool bottom =
            position_ == TableViewCellGroupPosition::Single || position_ == TableViewCellGroupPosition::Bottom;
        const Path shape = Path::roundedRect(b, top ? kGroupRadius : 0, top ? kGroupRadius : 0,
                                             bottom ? kGroupRadius : 0, bottom ? kGroupRadius : 0);
        g.saveGState();
        // A null colour means that none was given: the fill falls back to white and the rim to mid
        // grey.
        g.setFillColor(fill_.isNull() ? Color::whiteColor() : fill_);
        g.drawPath(shape, PathDrawingMode::Fill);
        g.setStrokeColor(rim_.isNull() ? Color::fromWhite(0.67) : rim_);
        g.setLineWidth(1);
        g.drawPath(shape, PathDrawingMode::Stroke);
        g.restoreGState();
    }

private:
    TableViewCellGroupPosition position_ = TableViewCellGroupPosition::Single;
    Color fill_;
    Color rim_;
};

// The built-in selected look, a vertical gradient over the whole bounds. Its shade is fixed at
// construction, so setSelectionStyle discards the view instead of changing it.
class SelectionBackgroundView : public View {
public:
    explicit SelectionBackgroundView(bool gray) : gray_(gray) { setOpaque(false); }
    void drawRect(Graphics& g, const QRectF&) override
    {
        const QRectF b = bounds();
        g.drawLinearGradient(gray_ ? Gradient({Color::fromWhite(0.75), Color::fromWhite(0.6)})
                                   : Gradient({Color(0.02, 0.55, 0.96), Color(0.0, 0.37, 0.89)}),
                             b.topLeft(), b.bottomLeft());
    }

private:
    bool gray_;
};

class AccessoryGlyphView : public View {
public:
    // The width tells the kinds apart later: updateAccessory compares it with 14 or 10 to decide
    // whether the shown glyph can stay. Change these sizes in both places.
    explicit AccessoryGlyphView(TableViewCellAccessoryType type)
        : View(QRectF(0, 0, type == TableViewCellAccessoryType::Checkmark ? 14 : 10, 14)), type_(type)
    {
        setOpaque(false);
        setUserInteractionEnabled(false);
    }
    void setHighlighted(bool highlighted)
    {
        highlighted_ = highlighted;
        setNeedsDisplay();
    }
    void drawRect(Graphics& g, const QRectF&) override
    {
        const QRectF b = bounds();
        g.saveGState();
        g.setLineCap(LineCap::Square);
        g.setLineJoin(LineJoin::Miter);
        if (type_ == TableViewCellAccessoryType::Checkmark) {
            g.setStrokeColor(highlighted_ ? Color::whiteColor() : Color(0.196, 0.31, 0.522));
            g.setLineWidth(2.5);
            // In the 14 by 14 bounds the stroke runs from (2, 7) down to (5.5, 11.5) and up to
            // (12.5, 1.5).
            g.moveTo(b.x() + 2, b.center().y());
            g.addLineTo(b.x() + 5.5, b.bottom() - 2.5);
            g.addLineTo(b.right() - 1.5, b.y() + 1.5);
        } else {
            g.setStrokeColor(highlighted_ ? Color::whiteColor() : Color::fromWhite(0.5));
            g.setLineWidth(3);
            // In the 10 by 14 bounds this gives a chevron from (2, 2) through its tip at (7, 7) to
            // (2, 12).
            g.moveTo(b.x() + 2, b.y() + 2);
            g.addLineTo(b.right() - 3, b.center().y());
            g.addLineTo(b.x() + 2, b.bottom() - 2);
        }
        g.strokePath();
        g.restoreGState();
    }

private:
    TableViewCellAccessoryType type_;
    bool highlighted_ = false;
};

class ReorderGripView : public View {
public:
    ReorderGripView() : View(QRectF(0, 0, 32, 32))
    {
        setOpaque(false);
        setUserInteractionEnabled(false);
    }
    void drawRect(Graphics& g, const QRectF&) override
    {
        const QRectF b = bounds();
        g.saveGState();
        g.setFillColor(Color::fromWhite(0.6));
        // Three bars 5 points apart and 2 high. With a height of 32 the centre is 16, so they
        // start at 10, 15 and 20; the floor keeps them on whole points when the height is odd.
        for (int i = -1; i <= 1; ++i)
            g.fillRect(QRectF(b.center().x() - 9, std::floor(b.center().y()) + i * 5 - 1, 18, 2));
        g.restoreGState();
    }
};

// Draws a disc with a white bar, plus a second upright bar for insert. Both bars are centred on
// 11, the middle of the 22 point image: 5 to 17 along and 9.5 to 12.5 across. Returns a null image
// if no drawing context can be had.
Image editingGlyph(bool insert)
{
    ImageContext context(QSizeF(22, 22));
    if (!context.isValid())
        return Image();
    Graphics& g = context.graphics();
    g.setFillColor(insert ? Color(0.2, 0.7, 0.2) : Color(0.85, 0.1, 0.1));
    g.addEllipseInRect(QRectF(1, 1, 20, 20));
    g.fillPath();
    g.setFillColor(Color::whiteColor());
    g.fillRect(QRectF(5, 9.5, 12, 3));
    if (insert)
        g.fillRect(QRectF(9.5, 5, 3, 12));
    return context.image();
}

// Passes the highlight to labels and image views at any depth below the view, leaving the view
// itself alone.
void highlightTree(View* view, bool highlighted)
{
    for (const View::Ptr& sub : view->subviews()) {
        if (auto* label = dynamic_cast<Label*>(sub.get()))
            label->setHighlighted(highlighted);
        else if (auto* image = dynamic_cast<ImageView*>(sub.get()))
            image->setHighlighted(highlighted);
        // Controls are not entered, so a label or image inside a button keeps the state its
        // control gives it.
        if (dynamic_cast<Control*>(sub.get()) == nullptr)
            highlightTree(sub.get(), highlighted);
    }
}

} // namespace

TableViewCell::TableViewCell(TableViewCellStyle style, const QString& reuseIdentifier)
    : View(QRectF(0, 0, 320, 44)), style_(style), reuseIdentifier_(reuseIdentifier)
{
    setUp();
}

TableViewCell::TableViewCell(const QRectF& frame, const QString& reuseIdentifier)
    : View(frame), style_(TableViewCellStyle::Default), reuseIdentifier_(reuseIdentifier)
{
    setUp();
}

TableViewCell::~TableViewCell() = default;

void TableViewCell::setUp()
{
    cellColor_ = Color::whiteColor();
    // The qualified call paints the view directly; the cell's own override would first choose
    // between plain and grouped handling.
    View::setBackgroundColor(cellColor_);
    contentView_ = std::make_shared<View>(bounds());
    contentView_->setOpaque(false);
    contentView_->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
    addSubview(contentView_);
    // Added after the content view, so the line lies above it. It has no useful frame until
    // layoutSubviews places it.
    separator_ = std::make_shared<View>();
    separator_->setUserInteractionEnabled(false);
    addSubview(separator_);
}

// Asking for the label creates it, styled for the cell, and it stays for the cell's life. The
// frame comes from layoutStandardViews, hence the layout request.
Label* TableViewCell::textLabel()
{
    if (!textLabel_) {
        textLabel_ = std::make_shared<Label>();
        textLabel_->setBackgroundColor(Color::clearColor());
        textLabel_->setOpaque(false);
        textLabel_->setHighlightedTextColor(Color::whiteColor());
        switch (style_) {
        case TableViewCellStyle::Default:
            textLabel_->setFont(Font::boldSystemFont(20));
            break;
        case TableViewCellStyle::Value1:
            textLabel_->setFont(Font::boldSystemFont(17));
            break;
        case TableViewCellStyle::Value2:
            textLabel_->setFont(Font::boldSystemFont(12));
            textLabel_->setTextColor(Color(0.32, 0.4, 0.57));
            textLabel_->setTextAlignment(TextAlignment::Right);
            break;
        case TableViewCellStyle::Subtitle:
            textLabel_->setFont(Font::boldSystemFont(18));
            break;
        }
        contentView_->addSubview(textLabel_);
        textLabel_->setHighlighted(highlighted_ || selected_);
        setNeedsLayout();
    }
    return textLabel_.get();
}

Label* TableViewCell::detailTextLabel()
{
    if (style_ == TableViewCellStyle::Default)
        return nullptr;
    if (!detailTextLabel_) {
        detailTextLabel_ = std::make_shared<Label>();
        detailTextLabel_->setBackgroundColor(Color::clearColor());
        detailTextLabel_->setOpaque(false);
        detailTextLabel_->setHighlightedTextColor(Color::whiteColor());
        switch (style_) {
        case TableViewCellStyle::Value1:
            detailTextLabel_->setFont(Font::systemFont(17));
            detailTextLabel_->setTextColor(Color(0.22, 0.33, 0.53));
            detailTextLabel_->setTextAlignment(TextAlignment::Right);
            break;
        case TableViewCellStyle::Value2:
            detailTextLabel_->setFont(Font::boldSystemFont(15));
            break;
        // Only Subtitle gets here, since Default has already returned null above.
        default:
            detailTextLabel_->setFont(Font::systemFont(14));
            detailTextLabel_->setTextColor(Color::fromWhite(0.5));
            break;
        }
        contentView_->addSubview(detailTextLabel_);
        detailTextLabel_->setHighlighted(highlighted_ || selected_);
        setNeedsLayout();
    }
    return detailTextLabel_.get();
}

// Creates the view on first call. Until it is given an image, layoutStandardViews keeps it hidden
// and reserves no room for it.
ImageView* TableViewCell::imageView()
{
    if (!imageView_) {
        imageView_ = std::make_shared<ImageView>();
        imageView_->setContentMode(ContentMode::Center);
        contentView_->addSubview(imageView_);
        setNeedsLayout();
    }
    return imageView_.get();
}

void TableViewCell::setBackgroundView(const View::Ptr& view)
{
    if (backgroundView_ == view)
        return;
    if (backgroundView_)
        backgroundView_->removeFromSuperview();
    backgroundView_ = view;
    if (view) {
        if (defaultBackground_)
            defaultBackground_->setHidden(true);
        // Index 0 puts it behind the content, the separator and the selected background.
        insertSubviewAt(view, 0);
    }
    setNeedsLayout();
}

// Builds the gradient view lazily and hidden; updateHighlight reveals it. With selection style
// None nothing is built, so the result is null unless a view was set by hand.
View* TableViewCell::selectedBackgroundView()
{
    if (!selectedBackgroundView_ && selectionStyle_ != TableViewCellSelectionStyle::None) {
        selectedBackgroundView_ =
            std::make_shared<SelectionBackgroundView>(selectionStyle_ == TableViewCellSelectionStyle::Gray);
        selectedBackgroundView_->setHidden(true);
        // Directly below the content view, hence above the normal background, which it covers
        // while the row is lit.
        insertSubviewBelow(selectedBackgroundView_, contentView_.get());
    }
    return selectedBackgroundView_.get();
}

void TableViewCell::setSelectedBackgroundView(const View::Ptr& view)
{
    if (selectedBackgroundView_)
        selectedBackgroundView_->removeFromSuperview();
    selectedBackgroundView_ = view;
    if (view) {
        view->setHidden(!(selected_ || highlighted_));
        insertSubviewBelow(view, contentView_.get());
    }
    setNeedsLayout();
}

void TableViewCell::setBackgroundColor(const Color& color)
{
    // Kept apart from the view's real background, because a grouped cell is clear there.
    // setTableContext reads it back when the cell moves to a plain table.
    cellColor_ = color;
    if (tableStyle_ == TableViewStyle::Grouped) {
        // The view must stay clear in a grouped table, or its square corners would show outside
        // the rounded shape that carries the colour.
        View::setBackgroundColor(Color::clearColor());
        if (auto* grouped = dynamic_cast<GroupedBackgroundView*>(defaultBackground_.get()))
            grouped->set(position_, cellColor_, separatorColor_);
    } else {
        View::setBackgroundColor(color);
    }
}

void TableViewCell::setAccessoryType(TableViewCellAccessoryType type)
{
    accessoryType_ = type;
    updateAccessory();
}

void TableViewCell::setAccessoryView(const View::Ptr& view)
{
    accessoryView_ = view;
    updateAccessory();
}

void TableViewCell::setEditingAccessoryType(TableViewCellAccessoryType type)
{
    editingAccessoryType_ = type;
    updateAccessory();
}

void TableViewCell::setEditingAccessoryView(const View::Ptr& view)
{
    editingAccessoryView_ = view;
    updateAccessory();
}

View::Ptr TableViewCell::makeAccessory(TableViewCellAccessoryType type)
{
    switch (type) {
    case TableViewCellAccessoryType::None:
        return nullptr;
    case TableViewCellAccessoryType::DetailDisclosureButton: {
        auto button = Button::buttonWithType(ButtonType::DetailDisclosure);
        // The cell is captured as a raw pointer and table_ is read at the moment of the tap, so
        // the button follows the cell to another table and does nothing when there is none.
        button->addAction(ControlEventTouchUpInside, [this] {
            if (table_ != nullptr)
                table_->accessoryTapped(this);
        });
        return button;
    }
    default:
        return std::make_shared<AccessoryGlyphView>(type);
    }
}

// Decides which accessory is on show. The editing pair or the normal pair is picked by editing_,
// and within a pair a custom view wins over the type. The current built-in view is kept where it
// already fits, so repeated calls don't rebuild it.
void TableViewCell::updateAccessory()
{
    View::Ptr wanted;
    bool own = false;
    const View::Ptr& custom = editing_ ? editingAccessoryView_ : accessoryView_;
    const TableViewCellAccessoryType type = editing_ ? editingAccessoryType_ : accessoryType_;
    if (custom) {
        wanted = custom;
    } else if (type != TableViewCellAccessoryType::None) {
        own = true;
        // The glyph of the same kind stays.
        auto* glyph = dynamic_cast<AccessoryGlyphView*>(shownAccessory_.get());
        // The ownership flag matters here: a Button supplied by the caller as a custom accessory
        // must not be taken for the cell's own detail button, whose action reports to the table.
        const bool sameButton = type == TableViewCellAccessoryType::DetailDisclosureButton &&
                                dynamic_cast<Button*>(shownAccessory_.get()) != nullptr && shownAccessoryIsOwn_;
        // The glyph does not expose its type, so its width stands in for it. A check mark 14 wide
        // stays for Checkmark, but when a 10 wide chevron is wanted the test fails and a new glyph
        // is made. This relies on layoutSubviews moving the accessory without resizing it.
        if (shownAccessoryIsOwn_ && ((glyph != nullptr && type != TableViewCellAccessoryType::DetailDisclosureButton &&
                                      shownAccessory_->frame().width() ==
                                          (type == TableViewCellAccessoryType::Checkmark ? 14 : 10)) ||
                                     sameButton))
            wanted = shownAccessory_;
        else
            wanted = makeAccessory(type);
    }
    if (wanted != shownAccessory_) {
        if (shownAccessory_)
            shownAccessory_->removeFromSuperview();
        shownAccessory_ = wanted;
        if (wanted)
            addSubview(wanted);
    }
    // Written last because the tests above need the flag for the view that was shown before.
    shownAccessoryIsOwn_ = own;
    // A fresh glyph starts unlit, so the row's current highlight has to be applied to it.
    updateHighlight();
    setNeedsLayout();
}

void TableViewCell::setSelectionStyle(TableViewCellSelectionStyle style)
{
    if (style_ == TableViewCellStyle::Default && false)
        return;
    selectionStyle_ = style;
    // Only the built-in gradient is dropped, as its shade belongs to the old style. A view set by
    // the caller survives. If the row is lit, updateHighlight makes the replacement through the
    // getter.
    if (dynamic_cast<SelectionBackgroundView*>(selectedBackgroundView_.get()) != nullptr) {
        selectedBackgroundView_->removeFromSuperview();
        selectedBackgroundView_.reset();
    }
    updateHighlight();
}

void TableViewCell::setSelected(bool selected, bool)
{
    if (selected_ == selected)
        return;
    selected_ = selected;
    updateHighlight();
}

void TableViewCell::setHighlighted(bool highlighted, bool)
{
    if (highlighted_ == highlighted)
        return;
    highlighted_ = highlighted;
    updateHighlight();
}

// Brings the views in line with selected_ and highlighted_. Either flag lights the row, so ending
// a touch on a selected row leaves it lit; selection style None keeps it unlit whatever the flags
// say.
void TableViewCell::updateHighlight()
{
    // While held, the flags have already changed but the views have not. The stale mark records
    // that this method must run again once the hold ends.
    if (holdHighlight_) {
        highlightStale_ = true;
        return;
    }
    const bool on = (selected_ || highlighted_) && selectionStyle_ != TableViewCellSelectionStyle::None;
    // The getter, which may create the background, is used only when lighting the row. Turning it
    // off reads the field, so a row that was never lit doesn't get a background just to hide it.
    if (View* background = on ? selectedBackgroundView() : selectedBackgroundView_.get())
        background->setHidden(!on);
    highlightTree(contentView_.get(), on);
    if (auto* glyph = dynamic_cast<AccessoryGlyphView*>(shownAccessory_.get()))
        glyph->setHighlighted(on);
    // A background created above has no frame until layoutSubviews gives it one.
    setNeedsLayout();
}

void TableViewCell::setEditing(bool editing, bool)
{
    if (editing_ == editing)
        return;
    // Set before the confirmation is closed, because closing it lays the cell out at once and that
    // pass reads editing_.
    editing_ = editing;
    if (!editing && showingDeleteConfirmation_)
        setShowingDeleteConfirmation(false, QString());
    updateAccessory();
    setNeedsLayout();
}

void TableViewCell::setShowsReorderControl(bool shows)
{
    showsReorderControl_ = shows;
    setNeedsLayout();
}

void TableViewCell::setShouldIndentWhileEditing(bool indent)
{
    indentWhileEditing_ = indent;
    setNeedsLayout();
}

void TableViewCell::setIndentationLevel(int level)
{
    // Negative levels and widths are clamped to zero, so indentation can only move the content to
    // the right.
    indentationLevel_ = std::max(0, level);
    setNeedsLayout();
}

void TableViewCell::setIndentationWidth(qreal width)
{
    indentationWidth_ = std::max<qreal>(0, width);
    setNeedsLayout();
}

void TableViewCell::setEditingStyle(TableViewCellEditingStyle style)
{
    editingStyle_ = style;
    setNeedsLayout();
}

// Opens or closes the delete button. The button is kept after closing and reused, while its title
// is set afresh at each opening.
void TableViewCell::setShowingDeleteConfirmation(bool showing, const QString& title)
{
    showingDeleteConfirmation_ = showing;
    if (showing) {
        if (!deleteButton_) {
            deleteButton_ = std::make_shared<Button>(ButtonType::Custom);
            deleteButton_->setBackgroundColor(Color(0.85, 0.12, 0.12));
            deleteButton_->layer().setCornerRadius(6);
            deleteButton_->setFont(Font::boldSystemFont(15));
            deleteButton_->addAction(ControlEventTouchUpInside, [this] {
                if (table_ != nullptr)
                    table_->deleteConfirmed(this);
            });
        }
        deleteButton_->setTitle(title.isEmpty() ? QStringLiteral("Delete") : title);
        addSubview(deleteButton_);
    } else if (deleteButton_) {
        deleteButton_->removeFromSuperview();
    }
    setNeedsLayout();
    // Layout runs now rather than on the next pass, since the button's frame, the accessory's
    // visibility and the narrowed content are all set there.
    layoutIfNeeded();
}

// Takes in the cell's place in its table. The background is repainted only when the table style
// changes; tableStyle_ starts as Plain, so a first call with Plain leaves the colour from setUp or
// setBackgroundColor in force.
void TableViewCell::setTableContext(TableView* table, TableViewStyle style, TableViewCellGroupPosition position,
                                    qreal margin, TableViewCellSeparatorStyle separator, const Color& separatorColor)
{
    table_ = table;
    // Must be worked out before tableStyle_ is overwritten on the next line.
    const bool styleChanged = style != tableStyle_;
    tableStyle_ = style;
    position_ = position;
    margin_ = margin;
    separatorStyle_ = separator;
    separatorColor_ = separatorColor;
    if (style == TableViewStyle::Grouped) {
        if (!defaultBackground_) {
            defaultBackground_ = std::make_shared<GroupedBackgroundView>();
            defaultBackground_->setOpaque(false);
            defaultBackground_->setUserInteractionEnabled(false);
            insertSubviewAt(defaultBackground_, 0);
        }
        // The rounded shape gives way to a background view set by the caller.
        defaultBackground_->setHidden(backgroundView_ != nullptr);
        // The static cast holds because defaultBackground_ is assigned nowhere but just above. Any
        // other type stored there would break it.
        static_cast<GroupedBackgroundView*>(defaultBackground_.get())->set(position, cellColor_, separatorColor);
        if (styleChanged)
            View::setBackgroundColor(Color::clearColor());
    } else if (styleChanged) {
        // Hidden rather than removed, so it can serve again if the cell returns to a grouped
        // table.
        if (defaultBackground_)
            defaultBackground_->setHidden(true);
        View::setBackgroundColor(cellColor_);
    }
    separator_->setBackgroundColor(separatorColor.isNull() ? Color::fromWhite(0.88) : separatorColor);
    setNeedsLayout();
}

// Resets the highlight, the selection and an open delete button, and nothing else. Texts, images,
// accessories, indentation and the editing state carry over, so whoever fills the next row must
// set them.
void TableViewCell::prepareForReuse()
{
    setHighlighted(false, false);
    setSelected(false, false);
    if (showingDeleteConfirmation_)
        setShowingDeleteConfirmation(false, QString());
}

// Places the parts by moving two edges, left and right, towards each other; each part takes its
// space before the next is placed, so the order of the blocks sets the order on screen. For a
// plain 320 by 44 cell with a chevron, the separator takes 1, mid is 21.5, the chevron lands at
// (300, 14), and the content view gets 0 to 295 with a height of 43.
void TableViewCell::layoutSubviews()
{
    const QRectF b = bounds();
    const bool grouped = tableStyle_ == TableViewStyle::Grouped;
    const bool plainSeparator = !grouped && separatorStyle_ != TableViewCellSeparatorStyle::None;
    const qreal separatorHeight = plainSeparator ? 1 : 0;
    const qreal left0 = b.x() + (grouped ? margin_ : 0);
    const qreal right0 = b.right() - (grouped ? margin_ : 0);
    // A margin too large for the cell gives an empty area, not one of negative width.
    const QRectF area(left0, b.y(), std::max(0.0, right0 - left0), b.height());
    if (defaultBackground_)
        defaultBackground_->setFrame(area);
    if (backgroundView_)
        backgroundView_->setFrame(grouped ? area : b);
    if (selectedBackgroundView_)
        selectedBackgroundView_->setFrame(grouped ? area.adjusted(1, 1, -1, -1) : QRectF(b.x(), b.y(), b.width(),
                                                                                           b.height() - separatorHeight));
    separator_->setHidden(!plainSeparator);
    if (plainSeparator)
        separator_->setFrame(QRectF(b.x(), b.bottom() - 1, b.width(), 1));

    qreal left = left0;
    qreal right = right0;
    const qreal mid = b.y() + (b.height() - separatorHeight) / 2;
    const bool showEditingControl = editing_ && editingStyle_ != TableViewCellEditingStyle::None;
    if (showEditingControl) {
        if (!editingControl_) {
            editingControl_ = std::make_shared<Button>(ButtonType::Custom);
            editingControl_->addAction(ControlEventTouchUpInside, [this] {
                if (table_ != nullptr)
                    table_->editingControlTapped(this);
            });
        }
        // Set at each layout because the editing style may have changed between delete and insert
        // since the control was made.
        editingControl_->setImage(editingGlyph(editingStyle_ == TableViewCellEditingStyle::Insert));
        if (editingControl_->superview() != this)
            addSubview(editingControl_);
        editingControl_->setFrame(QRectF(left + 2, std::floor(mid - 16), 32, 32));
        // With indenting off, the content keeps its left edge and the control lies over it.
        if (indentWhileEditing_)
            left += 32;
    } else if (editingControl_) {
        editingControl_->removeFromSuperview();
    }
    if (editing_ && showsReorderControl_) {
        if (!reorderControl_) {
            reorderControl_ = std::make_shared<ReorderGripView>();
        }
        if (reorderControl_->superview() != this)
            addSubview(reorderControl_);
        // The grip takes the outermost 32 points at the right, so a delete button or accessory
        // ends up to its left.
        reorderControl_->setFrame(QRectF(right - 32, std::floor(mid - 16), 32, 32));
        right -= 32;
    } else if (reorderControl_) {
        reorderControl_->removeFromSuperview();
    }
    if (showingDeleteConfirmation_ && deleteButton_) {
        const QSizeF title = StringDrawing::sizeWithFont(deleteButton_->titleForState(ControlStateNormal),
                                                         deleteButton_->font());
        // The title's width is rounded up and given 10 points on each side. A title 42.3 wide
        // gives a button of 63, which in a 320 wide plain cell starts at 247, where the content
        // now ends.
        const qreal w = std::ceil(title.width()) + 20;
        deleteButton_->setFrame(QRectF(right - 10 - w, std::floor(mid - 15), w, 30));
        right = right - 10 - w;
        // The delete button stands in the accessory's place. The accessory is only hidden, and the
        // other branch shows it again once the confirmation closes.
        if (shownAccessory_)
            shownAccessory_->setHidden(true);
        bringSubviewToFront(deleteButton_.get());
    } else if (shownAccessory_) {
        shownAccessory_->setHidden(false);
        // The accessory keeps its own size and is merely positioned, so a custom view must be
        // given a size by its owner.
        const QSizeF s = shownAccessory_->frame().size();
        const qreal x = right - 10 - s.width();
        shownAccessory_->setFrame(QRectF(x, std::floor(mid - s.height() / 2), s.width(), s.height()));
        right = x - 5;
    }
    left += indentationLevel_ * indentationWidth_;
    // Deep indentation in a narrow cell can push left past right; the width then stops at zero.
    contentView_->setFrame(QRectF(left, b.y(), std::max(0.0, right - left), b.height() - separatorHeight));
    layoutStandardViews();
}

// Arranges the labels and image inside the content view. It must run after that view's frame is
// set, as it measures its bounds, and it reads the fields directly so that layout never creates a
// label nobody asked for.
void TableViewCell::layoutStandardViews()
{
    const QRectF c = contentView_->bounds();
    qreal x = c.x() + 10;
    // An image 29 wide occupies 10 to 39, so the text starts at 49; without an image it starts at
    // 10.
    if (imageView_ && !imageView_->image().isNull()) {
        const QSizeF s = imageView_->image().size();
        imageView_->setFrame(QRectF(c.x() + 10 - 10 + 10, std::floor(c.center().y() - s.height() / 2), s.width(),
                                    s.height()));
        imageView_->setHidden(false);
        x = imageView_->frame().right() + 10;
    } else if (imageView_) {
        imageView_->setHidden(true);
    }
    // The room for text, with 10 points left free at the right: a content width of 295 and x at 10
    // give 275.
    const qreal w = std::max(0.0, c.right() - 10 - x);
    Label* text = textLabel_.get();
    Label* detail = detailTextLabel_.get();
    switch (style_) {
    case TableViewCellStyle::Default:
        if (text)
            text->setFrame(QRectF(x, c.y(), w, c.height()));
        break;
    case TableViewCellStyle::Value1: {
        // The detail text is measured first and may take the whole width; the main label gets the
        // rest, less a gap of 10. With w at 275 and a detail 60 wide, the detail spans 225 to 285
        // and the main label 10 to 215.
        const qreal dw = detail ? std::min(w, StringDrawing::sizeWithFont(detail->text(), detail->font()).width()) : 0;
        if (detail)
            detail->setFrame(QRectF(c.right() - 10 - dw, c.y(), dw, c.height()));
        if (text)
            text->setFrame(QRectF(x, c.y(), std::max(0.0, w - dw - 10), c.height()));
        break;
    }
    case TableViewCellStyle::Value2:
        if (text)
            text->setFrame(QRectF(x, c.y(), 67, c.height()));
        // The main label has a fixed column of 67 and a gap of 6, so the detail loses 73: with w
        // at 275 it starts at 83 and is 202 wide.
        if (detail)
            detail->setFrame(QRectF(x + 67 + 6, c.y(), std::max(0.0, w - 73), c.height()));
        break;
    case TableViewCellStyle::Subtitle: {
        // The two lines are centred as one block. With heights 22 and 17 in a content height of
        // 43, the block starts at 2 and the detail at 24. A missing label counts as zero, which
        // centres the other alone.
        const qreal th = text ? text->font().lineHeight() : 0;
        const qreal dh = detail ? detail->font().lineHeight() : 0;
        const qreal top = c.y() + std::floor((c.height() - th - dh) / 2);
        if (text)
            text->setFrame(QRectF(x, top, w, th));
        if (detail)
            detail->setFrame(QRectF(x, top + th, w, dh));
        break;
    }
    }
}

namespace {

// Searches depth first in subview order and accepts null. A hidden view is skipped with everything
// inside it, so a switch the user cannot see is not found.
Switch* firstSwitch(View* view)
{
    if (view == nullptr || view->isHidden())
        return nullptr;
    if (auto* control = dynamic_cast<Switch*>(view))
        return control;
    for (const View::Ptr& sub : view->subviews())
        if (Switch* found = firstSwitch(sub.get()))
            return found;
    return nullptr;
}

} // namespace

bool TableViewCell::activateFromKeyboard()
{
    // A switch in the accessory view comes before one in the content.
    Switch* control = firstSwitch(accessoryView_.get());
    if (control == nullptr)
        control = firstSwitch(contentView_.get());
    // The first switch found settles the matter: if it is disabled, no other one is looked for.
    if (control == nullptr || !control->isEnabled())
        return false;
    control->toggleByUser();
    return true;
}
