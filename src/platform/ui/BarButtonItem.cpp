/*
 * Holds what a bar item shows and does, and makes the button that stands for it. A bar asks
 * viewForBar() for the view, which creates the button once and styles it through
 * configureButton(); later changes go through changed(), which restyles that same button and has
 * the bar lay out again. A tap comes back through the button's handler to sendAction(). A custom
 * view takes the button's place, and spaces have no view at all.
 */
#include "platform/ui/BarButtonItem.h"

#include "platform/core/DispatchGuard.h"
#include "platform/ui/BarItemButton.h"
#include "platform/ui/View.h"

#include <utility>

namespace {

QString systemTitle(BarButtonSystemItem item)
{
    switch (item) {
    case BarButtonSystemItem::Done:
        return QStringLiteral("Done");
    case BarButtonSystemItem::Cancel:
        return QStringLiteral("Cancel");
    case BarButtonSystemItem::Edit:
        return QStringLiteral("Edit");
    case BarButtonSystemItem::Save:
        return QStringLiteral("Save");
    case BarButtonSystemItem::Undo:
        return QStringLiteral("Undo");
    case BarButtonSystemItem::Redo:
        return QStringLiteral("Redo");
    default:
        return QString();
    }
}

// A system item without a title of its own that is no space counts as a symbol. A new enum value
// therefore needs either a title in systemTitle() or a case in BarItemButton::drawGlyph(), or its
// button comes out blank.
bool hasGlyph(BarButtonSystemItem item)
{
    return systemTitle(item).isEmpty() && item != BarButtonSystemItem::FlexibleSpace &&
           item != BarButtonSystemItem::FixedSpace;
}

} // namespace

BarButtonItem::BarButtonItem(const QString& title, BarButtonItemStyle style, Action action,
                             const Owner& owner)
    : title_(title), style_(style), action_(std::move(action)), actionOwner_(owner)
{
}

BarButtonItem::BarButtonItem(const Image& image, BarButtonItemStyle style, Action action, const Owner& owner)
    : image_(image), style_(style), action_(std::move(action)), actionOwner_(owner)
{
}

BarButtonItem::BarButtonItem(BarButtonSystemItem item, Action action, const Owner& owner)
    : systemItem_(item), action_(std::move(action)), actionOwner_(owner)
{
    style_ = item == BarButtonSystemItem::Done || item == BarButtonSystemItem::Save
                 ? BarButtonItemStyle::Done
                 : BarButtonItemStyle::Bordered;
}

BarButtonItem::BarButtonItem(const std::shared_ptr<View>& customView) : customView_(customView) {}

// The button's handler holds the item weakly and would do nothing once the item is gone, so the
// button leaves the bar with it. A custom view is left where it is.
BarButtonItem::~BarButtonItem()
{
    if (button_)
        button_->removeFromSuperview();
}

BarButtonItem::Ptr BarButtonItem::flexibleSpace()
{
    return std::make_shared<BarButtonItem>(BarButtonSystemItem::FlexibleSpace);
}

BarButtonItem::Ptr BarButtonItem::fixedSpace(double width)
{
    auto item = std::make_shared<BarButtonItem>(BarButtonSystemItem::FixedSpace);
    item->setWidth(width);
    return item;
}

// An empty optional equals no enum value, so titled, image and custom view items answer false
// without a separate check.
bool BarButtonItem::isSpace() const
{
    return systemItem_ == BarButtonSystemItem::FlexibleSpace ||
           systemItem_ == BarButtonSystemItem::FixedSpace;
}

bool BarButtonItem::isFlexibleSpace() const
{
    return systemItem_ == BarButtonSystemItem::FlexibleSpace;
}

QString BarButtonItem::title() const
{
    // Setting an empty title on a system item brings its built-in one back.
    if (title_.isEmpty() && systemItem_)
        return systemTitle(*systemItem_);
    return title_;
}

void BarButtonItem::setTitle(const QString& title)
{
    title_ = title;
    changed();
}

void BarButtonItem::setImage(const Image& image)
{
    image_ = image;
    changed();
}

void BarButtonItem::setStyle(BarButtonItemStyle style)
{
    style_ = style;
    changed();
}

void BarButtonItem::setWidth(double width)
{
    width_ = width;
    changed();
}

void BarButtonItem::setEnabled(bool enabled)
{
    enabled_ = enabled;
    changed();
}

void BarButtonItem::setCustomView(const std::shared_ptr<View>& view)
{
    if (customView_ == view)
        return;
    View* bar = nullptr;
    // The bar has to be found before the old view is removed, since view() reports nothing for a
    // view without a superview. If the item is on no bar, the new view simply waits for the next
    // viewForBar().
    if (View* shown = this->view())
        bar = shown->superview();
    if (customView_)
        customView_->removeFromSuperview();
    customView_ = view;
    if (bar != nullptr)
        bar->setNeedsLayout();
}

void BarButtonItem::setAction(Action action, const Owner& owner)
{
    // The button needs no update: its handler calls sendAction(), which reads the action at the
    // time of the tap.
    action_ = std::move(action);
    actionOwner_ = owner;
}

void BarButtonItem::sendAction()
{
    // An item that was given no owner always passes the owner check; one whose owner has died
    // stays silent.
    if (!enabled_ || !action_ || (!actionOwner_.isNull() && !actionOwner_.isAlive()))
        return;
    // The action may replace itself or drop the last reference to the item.
    const Action action = action_;
    // For an item no shared_ptr holds, lock() gives null, where shared_from_this() would throw.
    const Ptr keep = weak_from_this().lock();
    guarded("bar button item", [&] { action(this); });
}

View* BarButtonItem::view() const
{
    if (customView_)
        return customView_->superview() != nullptr ? customView_.get() : nullptr;
    if (button_ && button_->superview() != nullptr)
        return button_.get();
    return nullptr;
}

std::shared_ptr<View> BarButtonItem::viewForBar(bool navigationBar, const Color& tint)
{
    if (customView_)
        return customView_;
    if (isSpace())
        return nullptr;
    // Remembered so that changed() can restyle the button later without asking the bar.
    onNavigationBar_ = navigationBar;
    tint_ = tint;
    if (!button_) {
        button_ = std::make_shared<BarItemButton>();
        // The item owns the button and the button owns this handler, so a strong reference here
        // would be a cycle that keeps both alive. The item must already be held by a shared_ptr at
        // this point, otherwise the weak reference is empty and taps do nothing.
        std::weak_ptr<BarButtonItem> weak = weak_from_this();
        button_->addAction(ControlEventTouchUpInside, [weak] {
            if (const Ptr item = weak.lock())
                item->sendAction();
        });
    }
    // Done on each call, not just the first, because the bar kind or the tint may differ from last
    // time.
    configureButton();
    return button_;
}

QSizeF BarButtonItem::sizeOnBar(const QSizeF& room) const
{
    if (customView_)
        return customView_->frame().size();
    // The button exists only after viewForBar(), so a bar has to call that first; until then a
    // titled item measures 0 wide. A space gives its width and no height.
    if (button_)
        return button_->sizeThatFits(room);
    return QSizeF(isSpace() ? width_ : 0, 0);
}

void BarButtonItem::setToolTip(const QString& tip)
{
    toolTip_ = tip;
    if (button_)
        button_->setToolTip(tip);
    else if (customView_)
        customView_->setToolTip(tip);
}

void BarButtonItem::setShortcut(const QKeySequence& shortcut)
{
    // Kept in the item as well, so that a button made later gets it from configureButton().
    shortcut_ = shortcut;
    if (button_)
        button_->setShortcut(shortcut);
}

namespace {

// What the desktop says of the items that show a symbol only (the others show their title).
QString symbolWords(BarButtonSystemItem item)
{
    static const std::pair<BarButtonSystemItem, const char*> words[] = {
        {BarButtonSystemItem::Add, "Add"},
        {BarButtonSystemItem::Compose, "Compose"},
        {BarButtonSystemItem::Reply, "Reply"},
        {BarButtonSystemItem::Action, "Share"},
        {BarButtonSystemItem::Organize, "Organize"},
        {BarButtonSystemItem::Bookmarks, "Bookmarks"},
        {BarButtonSystemItem::Search, "Search"},
        {BarButtonSystemItem::Refresh, "Reload"},
        {BarButtonSystemItem::Stop, "Stop"},
        {BarButtonSystemItem::Camera, "Photo"},
        {BarButtonSystemItem::Trash, "Delete"},
        {BarButtonSystemItem::Play, "Play"},
        {BarButtonSystemItem::Pause, "Pause"},
        {BarButtonSystemItem::Rewind, "Back"},
        {BarButtonSystemItem::FastForward, "Forward"},
    };
    for (const auto& [system, text] : words)
        if (system == item)
            return QString::fromLatin1(text);
    // Items missing from the table, such as Done, get no words.
    return QString();
}

} // namespace

void BarButtonItem::configureButton()
{
    // A tip that was set wins. Without one, a system item falls back to its words, so Add shows
    // "Add", and other items have none.
    button_->setToolTip(!toolTip_.isEmpty() || !systemItem_ ? toolTip_ : symbolWords(*systemItem_));
    button_->setShortcut(shortcut_);
    BarItemButton::Shape shape = BarItemButton::Shape::Plain;
    // The done style is tested first and looks the same on both kinds of bar. A plain item turns
    // bordered on a navigation bar and stays plain on a toolbar.
    if (style_ == BarButtonItemStyle::Done)
        shape = BarItemButton::Shape::Done;
    else if (style_ == BarButtonItemStyle::Bordered || onNavigationBar_)
        shape = BarItemButton::Shape::Bordered;
    button_->setShape(shape);
    button_->setTint(tint_);
    // The glyph must be set before the title, because the next line asks the button whether it has
    // one. An Add item shows its symbol and no text; given the title "New" it shows the text and
    // no symbol.
    button_->setGlyph(systemItem_ && hasGlyph(*systemItem_) && title_.isEmpty() ? systemItem_ : std::nullopt);
    button_->setTitle(button_->hasGlyph() ? QString() : title());
    button_->setImage(image_);
    button_->setEnabled(enabled_);
    button_->setFixedWidth(width_);
}

void BarButtonItem::changed()
{
    // Before the first viewForBar() there is nothing to restyle; the fields are read when the
    // button is made.
    if (!button_)
        return;
    configureButton();
    if (View* bar = button_->superview())
        bar->setNeedsLayout();
}
