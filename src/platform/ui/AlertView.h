#pragma once

#include "platform/ui/ButtonTitles.h"
#include "platform/ui/ControllerTypes.h"
#include "platform/ui/DelegateRef.h"
#include "platform/ui/View.h"

#include <QPointer>
#include <QString>
#include <QStringList>

#include <memory>

class QWidget;
#include <vector>

class AlertView;
class DimmingView;
class Label;
class SheetButton;
class TextField;
class TextFieldDelegate;

// What an alert tells its delegate. Each showing ends in exactly one dismissal: a tapped button
// gives alertViewClickedButtonAtIndex, then willDismiss and didDismiss with its index; a
// dismissal from code gives willDismiss and didDismiss only.
class AlertViewDelegate {
public:
    virtual ~AlertViewDelegate() = default;
    virtual void alertViewClickedButtonAtIndex(AlertView* alertView, int buttonIndex) {}
    virtual void willPresentAlertView(AlertView* alertView) {}
    virtual void didPresentAlertView(AlertView* alertView) {}
    virtual void alertViewWillDismissWithButtonIndex(AlertView* alertView, int buttonIndex) {}
    virtual void alertViewDidDismissWithButtonIndex(AlertView* alertView, int buttonIndex) {}
};

// A message over a dimmed window with a title, a text, buttons and, in the text-input style, a
// text field; it is a view on the window's overlay, never a blocking loop. Two buttons stand
// side by side, the cancel button at the left; more stand one above the other, the cancel button
// last. The cancel button is index 0 when given to the constructor; the others follow in order.
//
// Alerts queue: an alert shown while another is up shows once that one is dismissed. A shown
// alert keeps itself alive until it is dismissed; so may its delegate, given as a shared object.
// Without any window to show in, an alert is dismissed at once with its cancel index.
class AlertView : public View {
public:
    using Ptr = std::shared_ptr<AlertView>;

    static constexpr qreal kWidth = 284;

    AlertView(const QString& title, const QString& message, AlertViewDelegate* delegate,
              const QString& cancelButtonTitle = QString(), const QStringList& otherButtonTitles = {});
    ~AlertView() override;

    const QString& title() const { return title_; }
    void setTitle(const QString& title);
    const QString& message() const { return message_; }
    void setMessage(const QString& message);
    AlertViewDelegate* delegate() const { return delegate_.get(); }
    void setDelegate(AlertViewDelegate* delegate) { delegate_.set(delegate); }
    // The alert keeps the delegate until its dismissal is over.
    void setDelegate(const std::shared_ptr<AlertViewDelegate>& delegate) { delegate_.set(delegate); }

    AlertViewStyle alertViewStyle() const { return style_; }
    void setAlertViewStyle(AlertViewStyle style);
    // The text field of the text-input style (index 0); none otherwise.
    TextField* textFieldAtIndex(int index) const;

    int addButtonWithTitle(const QString& title);
    int numberOfButtons() const { return buttons_.count(); }
    // Empty for an index that is no button's.
    QString buttonTitleAtIndex(int index) const { return buttons_.at(index); }
    // -1 when there is none.
    int cancelButtonIndex() const { return buttons_.cancelIndex(); }
    void setCancelButtonIndex(int index);
    int firstOtherButtonIndex() const { return buttons_.firstOtherIndex(); }

    // Shown, or waiting in the queue to be.
    bool isVisible() const { return state_ == State::Queued || state_ == State::Showing; }
    void show();
    // As if the button were tapped, without the click being reported.
    void dismissWithClickedButtonIndex(int buttonIndex, bool animated);

    void layoutSubviews() override;
    void drawRect(Graphics& g, const QRectF& rect) override;
    // Return presses the button with the ring (first the first other button, else the cancel
    // button), Escape the cancel button (or a lone button), the arrows move the ring.
    bool keyPressed(const KeyPress& key) override;

private:
    enum class State { Idle, Queued, Showing, Dismissing };

    void rebuild();
    QSizeF layoutContent(bool place);
    QSizeF stackContent(bool place, qreal titleHeight, qreal messageHeight);
    void present();
    void buttonTapped(int index);
    void finish(int index, bool clicked, bool animated);
    static void showNextQueued();

    QString title_;
    QString message_;
    DelegateRef<AlertViewDelegate> delegate_;
    AlertViewStyle style_ = AlertViewStyle::Default;
    ButtonTitles buttons_;
    State state_ = State::Idle;

    std::shared_ptr<Label> titleLabel_;
    std::shared_ptr<Label> messageLabel_;
    std::shared_ptr<TextField> textField_;
    std::shared_ptr<TextFieldDelegate> fieldDelegate_;
    std::vector<std::shared_ptr<SheetButton>> buttonViews_;
    std::shared_ptr<DimmingView> dim_;
    // The editor below that had the keys before the alert showed.
    QPointer<QWidget> keysBefore_;
};
