#pragma once

#include "chat/InputProtocol.h"

#include "platform/core/Lifetime.h"
#include "platform/core/TextRange.h"
#include "platform/ui/TextView.h"
#include "platform/ui/View.h"

#include <QRectF>
#include <QString>

#include <deque>
#include <functional>
#include <memory>

class AlphaBackgroundView;
class Button;
class Label;

// The chat window's text input: a translucent dark speech bubble with a multi-line text. Three
// states: hidden (a 28-point square with "..." in the corner of the visible area, the keyboard up
// and nothing typed), panel (the bubble with the typed text and a clear button) and minimised (the
// square with a "+" that opens the panel again). A desktop has no on-screen keyboard to sit on, so
// the panel is docked at the bottom edge of the visible area, across its width, and the owner keeps
// the newest messages above it; the panel's frame takes in the margins of its tail and shadow,
// with its own corner at (0, 0) of the bounds. Folded away with a draft, the square widens to show
// the draft's first words, and the first key typed into it shows the whole draft again, the typed
// text on a line of its own, so new keys never extend a draft out of sight. The first character
// opens the panel, an emptied text shrinks it back, Return with text asks the owner to send it,
// Shift+Return breaks the line. On the desktop the keyboard is the focus: focus in the input stands
// for a keyboard of height 0, and outside the panel the text sits out of sight beyond the square's
// edge, where it keeps the focus and takes the keys.
class AlphaInput : public View, public InputProtocol, private TextViewDelegate {
public:
    enum FieldState : int { FieldHidden = 0, FieldPanel = 1, FieldMinimized = 2 };

    static constexpr double kDoubleEnterSeconds = 0.3;
    static constexpr double kStateAnimationSeconds = 0.2;
    static constexpr qreal kSquareSize = 28;
    static constexpr qreal kPanelHeight = 200;
    // Between the panel and the sides of the visible area, and below it for its tail.
    static constexpr qreal kPanelSideMargin = 8;
    static constexpr qreal kPanelBottomMargin = 20;
    // The widest the folded draft's words are shown.
    static constexpr qreal kDraftTextWidth = 220;

    AlphaInput();
    explicit AlphaInput(const QRectF& frame);
    ~AlphaInput() override;

    // InputProtocol
    void reShowIfNecessary() override;
    // In a view and not transparent.
    bool isFieldShown() const override;
    bool showField() override;
    // The panel shrinks to the "+" square; answers whether it was the panel.
    bool hideField() override;
    TextInputTraits* textInputTraits() override;
    bool hideKeyboard() override;
    bool showKeyboard() override;
    // Whether the text is about to take the keys (showKeyboard's call is on its way).
    bool isTakingKeysSoon() const;
    void finishAnimateSending(bool sent) override {}
    // Clears the text.
    void beginAnimateSending() override;
    void clearAutoCorrectLayer() override;
    // At the start of the selection (the end without one); the caret follows the insert. Into a
    // folded draft, as typed keys go: the draft shows, the text on a line of its own.
    void insertTextAtCursor(const QString& text) override;
    void clearText() override;
    // A text that is not empty goes in and opens the panel.
    void setInitialText(const QString& text) override;
    QString text() const override;
    InputDelegate* inputDelegate() const override { return delegate_; }
    void setInputDelegate(InputDelegate* delegate) override { delegate_ = delegate; }

    // Keys that no field took, typed into the input from outside: it takes the focus at once, so
    // that the keys queued behind them (Return too) reach the text in order, and the text goes in
    // as if typed, after what the input holds.
    void typeIn(const QString& typed);
    // The current state laid out again at once for a new size of the owner; a hidden input stays
    // hidden.
    void fitToOwner();

    // The "+" button's action: the panel. hideTextField: the "+" square.
    void showTextField();
    void hideTextField();
    int fieldState() const { return fieldState_; }
    // Lays the state out in the owner's visible area, animated after the first layout; entering
    // the panel tells the delegate didBeginEditing, leaving it didCancelEditing.
    void setFieldState(int state);
    // The keyboard settings again (correction, capitalisation).
    void onPrefChanged();

    bool pointInside(const QPointF& point, TouchEvent* event) const override;
    // A click on the square is the input's own, never a tap on the messages behind it: on the
    // "..." square it gives the keys to the text.
    void touchesBegan(const TouchSet& touches, TouchEvent* event) override;
    void touchesMoved(const TouchSet& touches, TouchEvent* event) override;
    void touchesEnded(const TouchSet& touches, TouchEvent* event) override;
    void touchesCancelled(const TouchSet& touches, TouchEvent* event) override;

    // The panel's frame in the visible area: docked at its bottom edge, across its width, 200
    // high (half the area at most).
    static QRectF panelRect(const QRectF& visible);
    // The folded draft's first line, as the minimised square shows it; empty without a draft.
    static QString draftLine(const QString& text);

    // The parts, for their owner's tests.
    TextView* textView() const { return textView_.get(); }
    AlphaBackgroundView* background() const { return background_.get(); }
    Button* clearButton() const { return clearButton_.get(); }
    Button* expandButton() const { return expandButton_.get(); }
    Button* emoticonButton() const { return emoticonButton_.get(); }
    Label* editingLabel() const { return editingLabel_.get(); }
    Label* draftLabel() const { return draftLabel_.get(); }

private:
    void setUp();
    void applyKeyboardSettings();
    QRectF visibleBounds();
    void showEditButtons(qreal width, qreal height);
    void showExpandButton(bool withDraft);
    void showEditingLabel();
    void bringUp(View& part, const QRectF& frame);
    bool checkResize(const QString& newText);
    bool isFoldedDraft() const;
    void unfoldDraft(const QString& typed);
    // A text set in code while folded: the square shows the new draft.
    void refreshFolded();
    void doShow();
    void doFireFinishEditing();
    void doFireDoubleEnter();

    bool shouldChangeTextInRange(TextView* view, TextRange range, const QString& replacement) override;
    void textViewDidChange(TextView* view) override;
    void textViewDidBeginEditing(TextView* view) override;
    void textViewDidEndEditing(TextView* view) override;

    std::shared_ptr<TextView> textView_;
    std::shared_ptr<AlphaBackgroundView> background_;
    InputDelegate* delegate_ = nullptr;
    std::shared_ptr<Button> clearButton_;
    std::shared_ptr<Button> emoticonButton_;
    std::shared_ptr<Button> expandButton_;
    std::shared_ptr<Label> editingLabel_;
    std::shared_ptr<Label> draftLabel_;
    int fieldState_ = FieldHidden;
    bool initialized_ = false;
    double lastEnterTs_ = 0;
    // Texts taken by a Return, oldest first, each waiting for its send.
    std::deque<QString> taken_;
    Lifetime lifetime_;
};
