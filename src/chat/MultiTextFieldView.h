#pragma once

#include "chat/BottomBorderedUIView.h"
#include "platform/core/Lifetime.h"
#include "platform/ui/ControlTypes.h"
#include "platform/ui/TextField.h"

#include <QString>

#include <memory>
#include <vector>

class Account;
class Label;
class MultiTextFieldViewDelegate;
class RoundedRectangleView;

// The "To:" field of a new chat: a label, one token per recipient and an input for a name to
// search for or a handle to add. It grows by a line when the tokens and the input no longer fit
// and tells its delegate. A token is selected by a tap or by the delete key in an empty input;
// the delete key on a selected token removes it. While there are recipients the input holds a
// single space, so that the delete key in an input that looks empty reaches the field. What the
// user typed is kept through every layout (a window resize does not erase it).
class MultiTextFieldView : public BottomBorderedUIView, public TextFieldDelegate {
public:
    static constexpr qreal kLineHeight = 40;
    static constexpr qreal kLineStep = 32;

    explicit MultiTextFieldView(const QRectF& frame);
    ~MultiTextFieldView() override;

    Label* toLabel() const { return toLabel_.get(); }
    TextField* inputField() const { return inputField_.get(); }
    MultiTextFieldViewDelegate* delegate() const { return delegate_; }
    // Not held.
    void setDelegate(MultiTextFieldViewDelegate* delegate) { delegate_ = delegate; }
    int highlightIndex() const { return highlightIndex_; }
    TextFieldViewMode clearButtonMode() const { return clearButtonMode_; }
    void setClearButtonMode(TextFieldViewMode mode) { clearButtonMode_ = mode; }
    const QString& placeholder() const { return placeholder_; }
    void setPlaceholder(const QString& placeholder);
    // The tokens of the last layout, in order.
    const std::vector<std::shared_ptr<RoundedRectangleView>>& tokens() const { return tokens_; }
    // What the user typed, trimmed; empty for none (the space kept for the delete key is none).
    QString typedText() const;
    // Empties the input, as after its text became a recipient.
    void clearTypedText();

    bool becomeFirstResponder() override;
    bool isEmpty();
    bool hasFocus() const;
    void highlightInputField();

    void layoutSubviews() override;
    // The next point, and the object's token: the one passed in (from the last layout), else a
    // new one.
    QPointF layoutObject(const std::shared_ptr<Account>& object, const QPointF& point,
                         std::shared_ptr<RoundedRectangleView>* outSubview);
    QPointF layoutInputFieldAtPoint(const QPointF& point);

    // From a token: its recipient was deleted.
    void objectDeleted(const std::shared_ptr<Account>& object);
    void deletedAndJumpToPrevious();

    bool textFieldShouldBeginEditing(TextField* field) override;
    bool textFieldShouldEndEditing(TextField* field) override { return true; }
    bool shouldChangeCharactersInRange(TextField* field, TextRange range,
                                       const QString& replacement) override;
    bool textFieldShouldClear(TextField* field) override;
    bool textFieldShouldReturn(TextField* field) override;

private:
    void deferLayout(const QString& key, std::function<void()> call);
    TextFieldViewMode clearModeForText(const QString& text) const;
    bool isVisibleToUser() const;

    std::shared_ptr<Label> toLabel_;
    std::shared_ptr<TextField> inputField_;
    MultiTextFieldViewDelegate* delegate_ = nullptr;
    int highlightIndex_ = -1;
    TextFieldViewMode clearButtonMode_ = TextFieldViewMode::Never;
    QString placeholder_;
    std::vector<std::shared_ptr<RoundedRectangleView>> tokens_;
    Lifetime lifetime_;
};
