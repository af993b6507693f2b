#pragma once

#include "platform/core/Owner.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Image.h"
#include "platform/ui/ControllerTypes.h"

#include <QKeySequence>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class BarItemButton;
class View;

// An item of a navigation bar or a toolbar: a titled or image button in a style, one of the
// system's items, a flexible or fixed space, or a view of the caller's own. The bar that shows
// the item makes its button; changes to the item show on it at once. A tap runs the action,
// while the item is enabled and its owner lives.
class BarButtonItem : public std::enable_shared_from_this<BarButtonItem> {
public:
    using Ptr = std::shared_ptr<BarButtonItem>;
    using Action = std::function<void(BarButtonItem* sender)>;

    BarButtonItem(const QString& title, BarButtonItemStyle style, Action action = {},
                  const Owner& owner = Owner());
    BarButtonItem(const Image& image, BarButtonItemStyle style, Action action = {},
                  const Owner& owner = Owner());
    // Done and Save come in the done style, the spaces have no button, the others are bordered.
    explicit BarButtonItem(BarButtonSystemItem item, Action action = {}, const Owner& owner = Owner());
    explicit BarButtonItem(const std::shared_ptr<View>& customView);
    virtual ~BarButtonItem();
    BarButtonItem(const BarButtonItem&) = delete;
    BarButtonItem& operator=(const BarButtonItem&) = delete;

    static Ptr flexibleSpace();
    static Ptr fixedSpace(double width);

    std::optional<BarButtonSystemItem> systemItem() const { return systemItem_; }
    bool isSpace() const;
    bool isFlexibleSpace() const;
    // A system item's own title ("Done", "Cancel", ...) unless one was set.
    QString title() const;
    void setTitle(const QString& title);
    const Image& image() const { return image_; }
    void setImage(const Image& image);
    BarButtonItemStyle style() const { return style_; }
    void setStyle(BarButtonItemStyle style);
    // A fixed space's width; for a button, a width it keeps (0: as wide as its content).
    double width() const { return width_; }
    void setWidth(double width);
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled);
    // The words of an item that shows only an image: its button's tool tip and accessible name.
    const QString& toolTip() const { return toolTip_; }
    void setToolTip(const QString& tip);
    // A key that presses the item's button while the bar is in the screen in front.
    const QKeySequence& shortcut() const { return shortcut_; }
    void setShortcut(const QKeySequence& shortcut);
    int tag() const { return tag_; }
    void setTag(int tag) { tag_ = tag; }
    const std::shared_ptr<View>& customView() const { return customView_; }
    void setCustomView(const std::shared_ptr<View>& view);

    void setAction(Action action, const Owner& owner = Owner());
    // What a tap does: the action, when the item is enabled.
    void sendAction();

    // The view standing for the item on a bar now (its button or custom view); none for spaces
    // and while the item is on no bar.
    View* view() const;

    // For bars: the view to place for the item, made on first use; a plain button on a
    // navigation bar looks bordered. None for spaces.
    std::shared_ptr<View> viewForBar(bool navigationBar, const Color& tint);
    // The size the item takes on a bar with that much room: a custom view keeps its own.
    QSizeF sizeOnBar(const QSizeF& room) const;

private:
    void configureButton();
    void changed();

    std::optional<BarButtonSystemItem> systemItem_;
    QString title_;
    Image image_;
    BarButtonItemStyle style_ = BarButtonItemStyle::Plain;
    double width_ = 0;
    bool enabled_ = true;
    int tag_ = 0;
    QString toolTip_;
    QKeySequence shortcut_;
    std::shared_ptr<View> customView_;
    Action action_;
    Owner actionOwner_;
    std::shared_ptr<BarItemButton> button_;
    bool onNavigationBar_ = false;
    Color tint_;
};
