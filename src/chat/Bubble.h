#pragma once

#include "content/LinkTextColors.h"
#include "platform/core/Lifetime.h"
#include "platform/ui/View.h"

#include <memory>

class BubbleDelegate;
class BubbleStyle;
class MessageViewItem;

// The balloon of one message: the style's picture (mirrored for balloons on the left, the
// selected picture while its menu shows, the opaque one over a solid wallpaper) with the plain
// text, or the content object's drawing, inside. A press of 0.6 s, or a right-click, opens the
// edit menu with Copy, which puts the message text on the clipboard; so does the copy shortcut
// while the menu shows. Taps go to the content first (links), then on to the table.
class Bubble : public View, public LinkTextColors {
public:
    static constexpr double kCopyMenuDelay = 0.6;
    static constexpr double kKeyboardSettleDelay = 0.4;

    Bubble();
    Bubble(const QRectF& frame, std::shared_ptr<BubbleStyle> style);
    ~Bubble() override;

    // The balloon whose menu shows, or null.
    static std::shared_ptr<Bubble> currentEditingBubble();

    const std::shared_ptr<MessageViewItem>& messageViewItem() const { return item_; }
    // Shows another row: its content sets itself up in a balloon emptied of the last one's views.
    void setMessageViewItem(const std::shared_ptr<MessageViewItem>& item);
    // The message's text, and for a sent one how far it got ("sending", "confirmed", "failed"),
    // as its status picture shows it.
    QString accessibilityLabel() const override;
    QString accessibilityValue() const override;
    const std::shared_ptr<BubbleStyle>& style() const { return style_; }
    void setStyle(const std::shared_ptr<BubbleStyle>& style);
    bool isSelected() const { return selected_; }
    void setSelected(bool selected, bool animated);
    bool isOptimizeOpaque() const { return optimizeOpaque_; }
    void setOptimizeOpaque(bool optimize) { optimizeOpaque_ = optimize; }

    // The edit menu: after the press, and once the keyboard settled when it had to move.
    void launchCopyMenu();
    void doLaunchMenu(View* input);
    void copy();

    // A failed message reads in red, whatever its content.
    Color textColor() const override;

    bool canBecomeFirstResponder() const override { return true; }
    bool canPerformEditAction(EditAction action) const override { return action == EditAction::Copy; }
    void performEditAction(EditAction action) override;
    void touchesBegan(const TouchSet& touches, TouchEvent* event) override;
    void touchesEnded(const TouchSet& touches, TouchEvent* event) override;
    void touchesCancelled(const TouchSet& touches, TouchEvent* event) override;
    bool longPressed(const QPointF& windowLocation) override;
    void drawRect(Graphics& g, const QRectF& rect) override;

private:
    void setUp();
    BubbleDelegate* content() const;
    void onMenuWillShow();
    void onMenuWillHide();
    void onMenuDidHide();

    std::shared_ptr<MessageViewItem> item_;
    std::shared_ptr<BubbleStyle> style_;
    bool selected_ = false;
    bool optimizeOpaque_ = false;
    std::weak_ptr<View> fadedInput_;
    Lifetime lifetime_;
    Lifetime menuObservers_;
};
