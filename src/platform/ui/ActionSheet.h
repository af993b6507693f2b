#pragma once

#include "platform/core/Lifetime.h"
#include "platform/ui/ButtonTitles.h"
#include "platform/ui/DelegateRef.h"
#include "platform/ui/View.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class ActionSheet;
class BarButtonItem;
class Label;
class PopoverController;
class SheetButton;

// What an action sheet tells its delegate. Each showing ends in exactly one dismissal: a tapped
// button (or a tap outside, which counts as the cancel button) gives
// actionSheetClickedButtonAtIndex, then willDismiss and didDismiss with its index; a dismissal
// from code (or showing the sheet again from the same item) gives willDismiss and didDismiss only.
class ActionSheetDelegate {
public:
    virtual ~ActionSheetDelegate() = default;
    virtual void actionSheetClickedButtonAtIndex(ActionSheet* actionSheet, int buttonIndex) {}
    virtual void willPresentActionSheet(ActionSheet* actionSheet) {}
    virtual void didPresentActionSheet(ActionSheet* actionSheet) {}
    virtual void actionSheetWillDismissWithButtonIndex(ActionSheet* actionSheet, int buttonIndex) {}
    virtual void actionSheetDidDismissWithButtonIndex(ActionSheet* actionSheet, int buttonIndex) {}
};

// A list of choices in a popover pointing at a bar button item or a rectangle of a view, or
// centred in a view. The destructive button is red; the cancel button is not drawn, as on the
// tablet: a tap outside the sheet cancels. Button indexes follow the constructor: the
// destructive button first, then the others, then the cancel button. Showing the sheet again
// from the item it is shown from dismisses it, so the item toggles it. A button added with an
// action runs it when tapped, so what a choice does never hangs on its (translated) title.
class ActionSheet : public View {
public:
    using Ptr = std::shared_ptr<ActionSheet>;

    static constexpr qreal kWidth = 272;

    ActionSheet(const QString& title, ActionSheetDelegate* delegate,
                const QString& cancelButtonTitle = QString(),
                const QString& destructiveButtonTitle = QString(), const QStringList& otherButtonTitles = {});
    ~ActionSheet() override;

    const QString& title() const { return title_; }
    void setTitle(const QString& title);
    ActionSheetDelegate* delegate() const { return delegate_.get(); }
    void setDelegate(ActionSheetDelegate* delegate) { delegate_.set(delegate); }
    // The sheet keeps the delegate until its dismissal is over.
    void setDelegate(const std::shared_ptr<ActionSheetDelegate>& delegate) { delegate_.set(delegate); }

    int addButtonWithTitle(const QString& title);
    // The action runs on a tap of the button (or Return on it), after the delegate has heard of
    // the tap and before the sheet goes; never on a dismissal from code.
    int addButton(const QString& title, std::function<void()> action);
    // As above, for an owner that may go before its sheet: once it has gone, the tap does nothing.
    int addButton(const QString& title, const Lifetime& owner, std::function<void()> action);
    int numberOfButtons() const { return buttons_.count(); }
    QString buttonTitleAtIndex(int index) const { return buttons_.at(index); }
    // -1 when there is none.
    int cancelButtonIndex() const { return buttons_.cancelIndex(); }
    void setCancelButtonIndex(int index);
    int destructiveButtonIndex() const { return buttons_.destructiveIndex(); }
    void setDestructiveButtonIndex(int index);
    int firstOtherButtonIndex() const { return buttons_.firstOtherIndex(); }

    bool isVisible() const { return visible_; }
    void showFromBarButtonItem(BarButtonItem* item, bool animated);
    void showFromRect(const QRectF& rect, View* view, bool animated);
    void showInView(View* view);
    void dismissWithClickedButtonIndex(int buttonIndex, bool animated);

    // The popover the sheet shows in while visible.
    PopoverController* popoverController() const { return popover_.get(); }

    void layoutSubviews() override;
    // Escape cancels; the arrows move a ring over the buttons and Return presses the one it is on.
    bool keyPressed(const KeyPress& key) override;
    QSizeF sizeThatFits(const QSizeF& size) const override;

private:
    class Host;

    bool prepareToShow(const BarButtonItem* item);
    void shown(bool animated);
    void rebuild();
    void buttonTapped(int index);
    void finish(int index, bool clicked, bool animated);
    std::vector<int> shownIndexes() const;

    QString title_;
    DelegateRef<ActionSheetDelegate> delegate_;
    ButtonTitles buttons_;
    // By button index; empty where a button has none.
    std::vector<std::function<void()>> actions_;
    bool visible_ = false;
    bool finishing_ = false;
    const BarButtonItem* fromItem_ = nullptr;
    std::shared_ptr<Label> titleLabel_;
    std::vector<std::shared_ptr<SheetButton>> buttonViews_;
    std::shared_ptr<PopoverController> popover_;
    std::shared_ptr<ActionSheet> self_; // while visible
};
