/*
 * Lays out a "To:" line of recipient tokens followed by a text input, wrapping onto further lines
 * and growing the view's height to fit. The recipients belong to the delegate: each layout pass
 * asks for them again, reuses the matching tokens and places the input after the last one.
 * highlightIndex_ decides where the focus goes, with -1 for the input and any other value for the
 * token at that index. While there are recipients and nothing is typed, the input holds a single
 * space, so that a delete there still arrives as a text change and can move the focus to the last
 * token. Reactions that need the field's finished text are put off to a later run-loop turn.
 */
#include "chat/MultiTextFieldView.h"

#include "chat/MultiTextFieldViewDelegate.h"
#include "chat/RoundedRectangleView.h"
#include "model/Account.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/RunLoop.h"
#include "platform/ui/Label.h"
#include "shell/ApplicationObjectPort.h"

#include <cmath>

namespace {

// Stands for "nothing typed" in the input. It must be whitespace, because typedText() relies on
// trimming to drop it.
const QString kSentinel = QStringLiteral(" ");

} // namespace

// The subviews start with empty rectangles; layoutSubviews gives them their real frames.
MultiTextFieldView::MultiTextFieldView(const QRectF& frame) : BottomBorderedUIView(frame)
{
    toLabel_ = std::make_shared<Label>(QRectF());
    toLabel_->setText(QStringLiteral("To:"));
    toLabel_->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
    toLabel_->setBackgroundColor(Color::clearColor());
    toLabel_->setTextColor(Color::grayColor());
    addSubview(toLabel_);

    inputField_ = std::make_shared<TextField>(QRectF());
    inputField_->setFont(Font::systemFont(17));
    inputField_->setContentVerticalAlignment(ControlContentVerticalAlignment::Center);
    inputField_->setAutocapitalizationType(TextAutocapitalizationType::None);
    inputField_->setBackgroundColor(Color::clearColor());
    inputField_->setDelegate(this);
    addSubview(inputField_);

    setBorderColor(Color::lightGrayColor());
    // Only the application object posts it (and nothing asks it to): the delete key reaches the
    // field through the input's sentinel instead.
    DeleteKeyNotification.observe(lifetime_, {}, [this] { deletedAndJumpToPrevious(); });
}

MultiTextFieldView::~MultiTextFieldView()
{
    // The input is shared and may outlive this view, while its delegate is a plain pointer to it.
    inputField_->setDelegate(nullptr);
}

void MultiTextFieldView::setPlaceholder(const QString& placeholder)
{
    placeholder_ = placeholder;
    setNeedsLayout();
}

QString MultiTextFieldView::typedText() const
{
    return inputField_->text().trimmed();
}

// Leaves the field truly empty; the layout asked for here puts the sentinel back if there are
// recipients.
void MultiTextFieldView::clearTypedText()
{
    inputField_->setText(QString());
    setNeedsLayout();
}

bool MultiTextFieldView::becomeFirstResponder()
{
    return inputField_->becomeFirstResponder();
}

bool MultiTextFieldView::isEmpty()
{
    const bool noRecipients = delegate_ == nullptr || delegate_->modelObjects().isEmpty();
    return noRecipients && inputField_->text().isEmpty();
}

// A focused token counts too, so the answer stays true when the focus moves from the input to a
// recipient.
bool MultiTextFieldView::hasFocus() const
{
    if (inputField_->isFirstResponder())
        return true;
    for (const auto& token : tokens_) {
        if (token->hasFocus())
            return true;
    }
    return false;
}

void MultiTextFieldView::highlightInputField()
{
    highlightIndex_ = -1;
    inputField_->becomeFirstResponder();
}

// The sentinel counts as no text, otherwise a clear button would show beside an apparently empty
// field.
TextFieldViewMode MultiTextFieldView::clearModeForText(const QString& text) const
{
    return text.isEmpty() || text == kSentinel ? TextFieldViewMode::Never : clearButtonMode_;
}

// Runs any call, not just layout, on a later turn. The text field asks its delegate before it
// applies an edit, so work that reads or replaces the text has to wait until the edit is done.
void MultiTextFieldView::deferLayout(const QString& key, std::function<void()> call)
{
    RunLoop::performLater(lifetime_, key, 0, std::move(call));
}

void MultiTextFieldView::layoutSubviews()
{
    // A recipient's token stays from layout to layout: views added or removed here would ask
    // for yet another layout.
    std::vector<std::shared_ptr<RoundedRectangleView>> previous = std::move(tokens_);
    // A moved-from vector has no guaranteed contents, so it is emptied explicitly before being
    // refilled.
    tokens_.clear();
    // Matches by pointer and takes the token out of the old list. What remains there afterwards
    // belongs to recipients that are gone, and an account listed twice gets a second token instead
    // of sharing one.
    const auto takeToken = [&previous](const std::shared_ptr<Account>& object) {
        for (auto it = previous.begin(); it != previous.end(); ++it) {
            if ((*it)->object() == object) {
                std::shared_ptr<RoundedRectangleView> token = *it;
                previous.erase(it);
                return token;
            }
        }
        return std::shared_ptr<RoundedRectangleView>();
    };

    toLabel_->sizeToFit();
    const QSizeF label = toLabel_->frame().size();
    toLabel_->setFrame(
        QRectF(8, std::floor(std::floor(kLineHeight - label.height()) / 2), label.width(), label.height()));
    QPointF point(toLabel_->frame().right(), 0);

    bool any = false;
    if (delegate_ != nullptr) {
        const QList<std::shared_ptr<Account>> objects = delegate_->modelObjects();
        any = !objects.isEmpty();
        for (int i = 0; i < objects.size(); ++i) {
            std::shared_ptr<RoundedRectangleView> token = takeToken(objects[i]);
            point = layoutObject(objects[i], point, &token);
            tokens_.push_back(token);
            // Done after layoutObject, which has by then added the token to this view.
            if (i == highlightIndex_)
                token->becomeFirstResponder();
        }
    }
    for (const auto& gone : previous)
        gone->removeFromSuperview();
    inputField_->setPlaceholder(any ? QString() : placeholder_);
    layoutInputFieldAtPoint(point);
    if (delegate_ != nullptr) {
        // What the user typed is still there, and so are its results.
        const QString typed = typedText();
        // Runs on every pass, including one that the input's layout cut short because the height
        // changed.
        delegate_->searchWithText(typed.isEmpty() ? QString() : typed);
    }
}

// Places one token and returns its right end and line, from which the next token or the input
// continues. A token passed in is reused only if it shows the same object; otherwise a new one is
// made and handed back through outSubview.
QPointF MultiTextFieldView::layoutObject(const std::shared_ptr<Account>& object, const QPointF& point,
                                         std::shared_ptr<RoundedRectangleView>* outSubview)
{
    const qreal width = bounds().width();
    std::shared_ptr<RoundedRectangleView> token =
        outSubview != nullptr && *outSubview != nullptr && (*outSubview)->object() == object
            ? *outSubview
            : std::make_shared<RoundedRectangleView>(QRectF(), object, this);
    const QSizeF size = token->sizeThatFits(QSizeF(width - 4 - toLabel_->frame().right(), kLineHeight));
    qreal x = point.x() + 8;
    qreal lineY = point.y();
    // Wraps when the 8 before the token and the 4 after it no longer fit. In a width of 320 from x
    // 200, a token 108 wide just fits and ends at 316, while one 110 wide starts the next line at
    // x 4.
    if (point.x() + size.width() + 4 + 8 > width) {
        x = 4;
        lineY = point.y() + kLineStep;
    }
    token->setFrame(
        QRectF(x, lineY + std::floor((kLineHeight - size.height()) / 2), size.width(), size.height()));
    token->setBackgroundColor(Color::clearColor());
    token->setNeedsDisplay();
    if (token->superview() != this)
        addSubview(token);
    if (outSubview != nullptr)
        *outSubview = token;
    return QPointF(x + size.width(), lineY);
}

QPointF MultiTextFieldView::layoutInputFieldAtPoint(const QPointF& point)
{
    const qreal width = bounds().width();
    const bool typed = !typedText().isEmpty();
    if (!typed)
        inputField_->setText(kSentinel);
    // The input wants more than 80 of free width when it is to have the focus, but only more than
    // 8 while a token is highlighted. With width 320, point x 230 and no right view, 78 is left:
    // the focused input wraps, the other stays on the line.
    const qreal room = highlightIndex_ == -1 ? 80 : 8;
    const qreal rightView =
        inputField_->rightView() != nullptr ? inputField_->rightView()->frame().width() : 0;
    qreal x = point.x() + 4;
    qreal y = point.y();
    if (!(room < width - 4 - point.x() - 8 - rightView)) {
        x = 8;
        y = point.y() + kLineStep;
    }
    inputField_->setFrame(QRectF(x, y, width - x - 8, kLineHeight));
    const qreal wanted = y + kLineHeight;
    // A height change ends this pass early and asks for another. The clear button, the final text
    // and the focus are settled only once the height matches, so the delegate hears of the new
    // bounds first.
    if (frame().height() != wanted) {
        const QRectF f = frame();
        setFrame(QRectF(f.x(), f.y(), f.width(), wanted));
        setNeedsLayout();
        if (delegate_ != nullptr)
            delegate_->viewboundsChanged();
        return QPointF(x + inputField_->frame().width(), y);
    }
    const bool any = delegate_ != nullptr && !delegate_->modelObjects().isEmpty();
    if (typed) {
        inputField_->setClearButtonMode(clearModeForText(inputField_->text()));
    } else if (any) {
        inputField_->setClearButtonMode(TextFieldViewMode::Never);
    } else {
        // Without recipients there is no token to jump back to, so the sentinel is removed and the
        // placeholder can show.
        inputField_->setText(QString());
        inputField_->setClearButtonMode(clearButtonMode_);
    }
    inputField_->setFrame(QRectF(x, y, width - x - 8, kLineHeight - 1));
    // A field faded out (the new-chat form's SMS mode) leaves the keyboard where it is.
    if (highlightIndex_ == -1 && isVisibleToUser())
        inputField_->becomeFirstResponder();
    return QPointF(x + inputField_->frame().width(), y);
}

// A hidden or faded ancestor hides this view as well, so the whole chain is checked. Each alpha is
// tested by itself; they are not multiplied.
bool MultiTextFieldView::isVisibleToUser() const
{
    for (const View* v = this; v != nullptr; v = v->superview()) {
        if (v->isHidden() || v->alpha() < 0.01)
            return false;
    }
    return true;
}

void MultiTextFieldView::objectDeleted(const std::shared_ptr<Account>& object)
{
    if (delegate_ == nullptr) {
        highlightIndex_ = -1;
        setNeedsLayout();
        return;
    }
    // The index is read before the delegate is told, since the object may no longer be in its list
    // afterwards. Deleting index 2 highlights 1; deleting index 0, or an object not found, returns
    // the focus to the input.
    const int index = int(delegate_->modelObjects().indexOf(object));
    delegate_->textFieldDeleteButtonClicked(object);
    highlightIndex_ = index > 0 ? index - 1 : -1;
    setNeedsLayout();
}

// Acts only when the input has the focus and is completely empty, that is, once the sentinel has
// been deleted. With three recipients it highlights index 2; with none the index becomes -1 and no
// layout is needed.
void MultiTextFieldView::deletedAndJumpToPrevious()
{
    if (!inputField_->isFirstResponder() || !inputField_->text().isEmpty())
        return;
    const int count = delegate_ != nullptr ? int(delegate_->modelObjects().size()) : 0;
    highlightIndex_ = count - 1;
    if (highlightIndex_ >= 0)
        setNeedsLayout();
}

bool MultiTextFieldView::textFieldShouldBeginEditing(TextField*)
{
    // Without this the next layout would give the focus back to the token highlighted before.
    highlightIndex_ = -1;
    return true;
}

bool MultiTextFieldView::shouldChangeCharactersInRange(TextField* field, TextRange range,
                                                       const QString& replacement)
{
    const QString old = field->text();
    QString now = old;
    now.replace(range.location, range.length, replacement);
    // Only deleting the sentinel itself gets here. The jump is deferred because the field still
    // holds the space now, and deletedAndJumpToPrevious would do nothing.
    if (now.isEmpty() && old == kSentinel) {
        deferLayout(QStringLiteral("jumpToPrevious"), [this] { deletedAndJumpToPrevious(); });
        return true;
    }
    inputField_->setClearButtonMode(clearModeForText(now));
    // Trimming removes the sentinel in front of the first typed letter: " a" is searched as "a".
    if (delegate_ != nullptr)
        delegate_->searchWithText(now.trimmed());
    return true;
}

bool MultiTextFieldView::textFieldShouldClear(TextField*)
{
    if (delegate_ != nullptr) {
        // The field empties itself after this method returns true, so a sentinel set right away
        // would be wiped. The delegate is checked again because it may have been unset by then.
        deferLayout(QStringLiteral("clear"), [this] {
            if (delegate_ != nullptr)
                delegate_->searchWithText(QString(""));
            inputField_->setText(kSentinel);
        });
    }
    inputField_->setClearButtonMode(TextFieldViewMode::Never);
    return true;
}

bool MultiTextFieldView::textFieldShouldReturn(TextField*)
{
    if (delegate_ != nullptr) {
        deferLayout(QStringLiteral("return"), [this] {
            if (delegate_ != nullptr)
                delegate_->textFieldReturnButtonClickedWithText(inputField_->text());
        });
    }
    return false;
}
