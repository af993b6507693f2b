/*
 * Puts a Qt line edit inside a control: the control keeps the text, draws the border, places the
 * side views and decides when editing starts and ends, while the line edit shows the text and
 * handles keys. User edits travel from the editor to editorEdited(), which asks the delegate and
 * then takes the new text or has the old one shown again. Text set from code goes the other way,
 * through setText(). The editor is made with the widget, so setters store their value first and
 * copy it across if an editor exists. Each side's destructor cuts the link to the other.
 */
#include "platform/ui/TextField.h"

#include "platform/core/DispatchGuard.h"
#include "platform/graphics/Graphics.h"
#include "platform/graphics/ImageContext.h"
#include "platform/graphics/Path.h"
#include "platform/ui/Button.h"
#include "platform/ui/TextEditChange.h"
#include "platform/ui/Touch.h"
#include "platform/ui/ViewWidget.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>

#include <algorithm>
#include <cmath>

// The Qt editor of a field. It notes the selection before each event that may edit, so that an
// edit can be told as a range of the old text.
class TextFieldEditor : public QLineEdit {
public:
    TextFieldEditor(TextField* field, QWidget* parent) : QLineEdit(parent), field_(field)
    {
        // The field draws border and background itself in drawRect(), so the editor goes without
        // frame, focus ring and fill. ClickFocus keeps the Tab key from moving into it past
        // becomeFirstResponder().
        setFrame(false);
        setFocusPolicy(Qt::ClickFocus);
        setAttribute(Qt::WA_MacShowFocusRect, false);
        setAutoFillBackground(false);
        setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; padding: 0px; }"));
        // Qt emits textEdited for the user's edits and not for setText(); reverting_ additionally
        // silences whatever happens inside show().
        connect(this, &QLineEdit::textEdited, this, [this](const QString& text) {
            if (field_ != nullptr && !reverting_)
                guarded("text field edit", [&] { field_->editorEdited(text); });
        });
    }
    ~TextFieldEditor() override
    {
        // The field may have been given a newer editor by now, and that link must stay.
        if (field_ != nullptr && field_->editor_ == this)
            field_->editor_ = nullptr;
    }

    // Called by the field's destructor; the widget can live on for a while, and its handlers test
    // field_ before using it.
    void detach() { field_ = nullptr; }
    qsizetype selectionStartBefore() const { return selectionStartBefore_; }
    qsizetype selectionLengthBefore() const { return selectionLengthBefore_; }
    void noteSelection()
    {
        // The caret can sit at either end of a selection, so its position alone will not do: with
        // "bc" selected in "abcd" it is at 1 or 3, while the start is 1 both ways.
        selectionStartBefore_ = hasSelectedText() ? selectionStart() : cursorPosition();
        selectionLengthBefore_ = hasSelectedText() ? selectedText().size() : 0;
    }
    // Shows the text again without telling anyone (a refused edit, a text set from code).
    void show(const QString& text, int cursor, int selectionStart = -1, int selectionLength = 0)
    {
        reverting_ = true;
        // setText() drops the selection and moves the caret to the end, so either one is set only
        // afterwards.
        setText(text);
        if (selectionStart >= 0 && selectionLength > 0)
            setSelection(selectionStart, selectionLength);
        else
            setCursorPosition(std::clamp(cursor, 0, int(text.size())));
        reverting_ = false;
        // The note must match the text now shown, or the next edit would be measured from a stale
        // position.
        noteSelection();
    }

protected:
    void keyPressEvent(QKeyEvent* e) override
    {
        if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
            // What the field's delegate leaves unused goes on to the screen's default button.
            bool used = false;
            if (field_ != nullptr)
                guarded("text field return", [&] { used = field_->editorReturn(); });
            // The key never reaches QLineEdit. An ignored event is passed on by Qt to the parent
            // widget, an accepted one stops here.
            e->setAccepted(used);
            return;
        }
        QLineEdit::keyPressEvent(e);
    }

    bool event(QEvent* e) override
    {
        // Only the outermost event takes the note. An event delivered while another is being
        // handled would otherwise overwrite the selection from before the edit.
        if (mayEditText(e) && depth_ == 0)
            noteSelection();
        ++depth_;
        const bool handled = QLineEdit::event(e);
        --depth_;
        return handled;
    }

private:
    TextField* field_;
    qsizetype selectionStartBefore_ = 0;
    qsizetype selectionLengthBefore_ = 0;
    int depth_ = 0;
    bool reverting_ = false;
};

namespace {

constexpr qreal kClearSide = 19;

// Draws a grey disc, darker when pressed, with a white cross. The strokes run from 6 to 13, which
// centres them on 9.5, half of kClearSide. Without a usable context the result is an empty image.
Image clearGlyph(bool pressed)
{
    ImageContext context(QSizeF(kClearSide, kClearSide));
    if (!context.isValid())
        return Image();
    Graphics& g = context.graphics();
    g.setFillColor(Color::fromWhite(pressed ? 0.45 : 0.7));
    g.addEllipseInRect(QRectF(0, 0, kClearSide, kClearSide));
    g.fillPath();
    g.setStrokeColor(Color::whiteColor());
    g.setLineWidth(2);
    g.setLineCap(LineCap::Round);
    g.moveTo(6, 6);
    g.addLineTo(13, 13);
    g.moveTo(13, 6);
    g.addLineTo(6, 13);
    g.strokePath();
    return context.image();
}

QColor qcolor(const Color& c)
{
    return c.isNull() ? QColor(Qt::black) : c.toQColor();
}

} // namespace

TextField::TextField()
{
    setUp();
}

TextField::TextField(const QRectF& frame) : Control(frame)
{
    setUp();
}

TextField::~TextField()
{
    if (editor_ != nullptr) {
        // The cast relies on createWidget() storing a TextFieldEditor in editor_; the other casts
        // in the class do too.
        auto* editor = static_cast<TextFieldEditor*>(editor_.data());
        editor->detach();
    }
}

void TextField::setUp()
{
    setOpaque(false);
    setContentVerticalAlignment(ControlContentVerticalAlignment::Top);
    // updateOverlays() and textRectForBounds() use the button without a null check, so it has to
    // be created before either can run.
    clearButton_ = std::make_shared<Button>(ButtonType::Custom);
    clearButton_->setImage(clearGlyph(false));
    clearButton_->setImage(clearGlyph(true), ControlStateHighlighted);
    clearButton_->setHidden(true);
    clearButton_->addAction(ControlEventTouchUpInside, [this] { clearTapped(); });
    addSubview(clearButton_);
}

// The editor is a child of the widget, so Qt deletes it along with the widget. Nothing is lost by
// that: text, font, colours and the rest live in the field and are copied into each new editor
// here.
ViewWidget* TextField::createWidget(QWidget* parent)
{
    ViewWidget* w = Control::createWidget(parent);
    auto* editor = new TextFieldEditor(this, w);
    editor_ = editor;
    syncEditor();
    editor->show(text_, int(text_.size()));
    // The editor's own show(text, cursor) hides QWidget::show(), hence setVisible().
    editor->setVisible(true);
    syncEditorGeometry();
    // Editing may have begun before there was an editor to take the keyboard focus.
    if (editing_)
        editor->setFocus(Qt::OtherFocusReason);
    return w;
}

// Copies the whole appearance every time, whichever property changed, so a setter only has to
// store its value and call this. Without an editor it does nothing, and createWidget() catches up
// later.
void TextField::syncEditor()
{
    if (editor_ == nullptr)
        return;
    QLineEdit* e = editor_;
    e->setFont(font_.qfont());
    QPalette p = e->palette();
    p.setColor(QPalette::Text, qcolor(textColor_));
    p.setColor(QPalette::PlaceholderText, QColor::fromRgbF(0.7f, 0.7f, 0.7f));
    p.setColor(QPalette::Base, Qt::transparent);
    p.setColor(QPalette::Window, Qt::transparent);
    e->setPalette(p);
    e->setPlaceholderText(placeholder_);
    Qt::Alignment a = Qt::AlignVCenter;
    a |= alignment_ == TextAlignment::Center ? Qt::AlignHCenter
         : alignment_ == TextAlignment::Right ? Qt::AlignRight
                                              : Qt::AlignLeft;
    e->setAlignment(a);
    e->setEchoMode(isSecureTextEntry() ? QLineEdit::Password : QLineEdit::Normal);
    e->setInputMethodHints(inputMethodHints());
    e->setEnabled(isEnabled());
}

void TextField::syncEditorGeometry()
{
    if (editor_ == nullptr)
        return;
    // The rectangle is in bounds coordinates, whose origin need not be zero, while the editor is
    // placed relative to the widget. With bounds starting at x = 10, a text rectangle at x = 17
    // becomes 7.
    const QRectF r = (editing_ ? editingRectForBounds(bounds()) : textRectForBounds(bounds()))
                         .translated(-bounds().topLeft());
    editor_->setGeometry(QRect(int(std::lround(r.x())), int(std::lround(r.y())), int(std::lround(r.width())),
                               int(std::lround(r.height()))));
}

void TextField::textInputTraitsChanged()
{
    syncEditor();
}

void TextField::setText(const QString& text)
{
    // Tells editorEdited() that the delegate replaced the text while it was being asked about an
    // edit.
    if (settingFromDelegate_)
        textSetDuringEdit_ = true;
    text_ = text;
    // An editor that already has this text is left alone, because show() would throw its caret to
    // the end. No EditingChanged is sent from here; callers that need it send it themselves.
    if (auto* e = static_cast<TextFieldEditor*>(editor_.data()); e != nullptr && e->text() != text)
        e->show(text, int(text.size()));
    updateOverlays();
    setNeedsDisplay();
}

void TextField::setPlaceholder(const QString& placeholder)
{
    placeholder_ = placeholder;
    syncEditor();
}

void TextField::setFont(const Font& font)
{
    font_ = font;
    syncEditor();
}

void TextField::setTextColor(const Color& color)
{
    textColor_ = color;
    syncEditor();
}

void TextField::setTextAlignment(TextAlignment alignment)
{
    alignment_ = alignment;
    syncEditor();
}

void TextField::setBorderStyle(TextBorderStyle style)
{
    borderStyle_ = style;
    // The text inset depends on the border style, so the editor has to be placed again as well as
    // the border redrawn.
    setNeedsLayout();
    setNeedsDisplay();
}

void TextField::setClearButtonMode(TextFieldViewMode mode)
{
    clearButtonMode_ = mode;
    updateOverlays();
}

void TextField::setLeftView(const View::Ptr& view)
{
    // Setting the same view again must not take it out and add it back, which could change its
    // place among the subviews.
    if (leftView_ == view)
        return;
    if (leftView_)
        leftView_->removeFromSuperview();
    leftView_ = view;
    if (view)
        addSubview(view);
    updateOverlays();
}

void TextField::setLeftViewMode(TextFieldViewMode mode)
{
    leftViewMode_ = mode;
    updateOverlays();
}

void TextField::setRightView(const View::Ptr& view)
{
    if (rightView_ == view)
        return;
    if (rightView_)
        rightView_->removeFromSuperview();
    rightView_ = view;
    if (view)
        addSubview(view);
    updateOverlays();
}

void TextField::setRightViewMode(TextFieldViewMode mode)
{
    rightViewMode_ = mode;
    updateOverlays();
}

void TextField::setEnabled(bool enabled)
{
    Control::setEnabled(enabled);
    // A disabled field cannot keep the keyboard, so editing is ended through the usual path,
    // delegate included.
    if (!enabled && isFirstResponder())
        resignFirstResponder();
    syncEditor();
    updateOverlays();
}

bool TextField::shows(TextFieldViewMode mode) const
{
    switch (mode) {
    case TextFieldViewMode::Never:
        return false;
    case TextFieldViewMode::WhileEditing:
        return editing_;
    case TextFieldViewMode::UnlessEditing:
        return !editing_;
    case TextFieldViewMode::Always:
        return true;
    }
    return false;
}

void TextField::updateOverlays()
{
    // Must come before the right view is handled: both occupy the right end, and the right view
    // gives way whenever the clear button shows.
    clearButton_->setHidden(!(shows(clearButtonMode_) && !text_.isEmpty() && isEnabled()));
    if (leftView_)
        leftView_->setHidden(!shows(leftViewMode_));
    if (rightView_)
        rightView_->setHidden(!shows(rightViewMode_) || !clearButton_->isHidden());
    // The text rectangle depends on which of these views are hidden, so a change of visibility
    // moves the editor too.
    setNeedsLayout();
}

QRectF TextField::borderRectForBounds(const QRectF& b) const
{
    return b;
}

// Takes the border inset off each side, then whatever the visible side views cover. For a 200 by
// 31 RoundedRect field with the clear button showing, the button starts at 200 - 5 - 27 = 168, so
// the text runs from 7 to 166, and vertically from 4 to 27.
QRectF TextField::textRectForBounds(const QRectF& b) const
{
    qreal inset = 0;
    switch (borderStyle_) {
    case TextBorderStyle::None:
        break;
    case TextBorderStyle::Line:
        inset = 2;
        break;
    case TextBorderStyle::Bezel:
        inset = 4;
        break;
    case TextBorderStyle::RoundedRect:
        inset = 7;
        break;
    }
    qreal left = b.x() + inset;
    qreal right = b.right() - inset;
    if (leftView_ && !leftView_->isHidden())
        left = std::max(left, leftViewRectForBounds(b).right());
    if (!clearButton_->isHidden())
        right = std::min(right, clearButtonRectForBounds(b).left() - 2);
    else if (rightView_ && !rightView_->isHidden())
        right = std::min(right, rightViewRectForBounds(b).left());
    const qreal vInset = borderStyle_ == TextBorderStyle::None ? 0 : std::min(inset, 4.0);
    // In a field narrower than its side views right falls below left; the size then becomes zero,
    // not negative.
    return QRectF(left, b.y() + vInset, std::max(0.0, right - left), std::max(0.0, b.height() - 2 * vInset));
}

QRectF TextField::editingRectForBounds(const QRectF& b) const
{
    return textRectForBounds(b);
}

QRectF TextField::clearButtonRectForBounds(const QRectF& b) const
{
    const qreal pad = borderStyle_ == TextBorderStyle::None ? 0 : 5;
    // The button is 8 larger than its glyph, 27 in all, to give the finger more to hit.
    const qreal side = kClearSide + 8;
    return QRectF(b.right() - pad - side, b.y() + std::floor((b.height() - side) / 2), side, side);
}

QRectF TextField::leftViewRectForBounds(const QRectF& b) const
{
    if (!leftView_)
        return QRectF(b.topLeft(), QSizeF(0, 0));
    // Only the position is computed; the view keeps the size its owner gave it. Rounding down
    // avoids half-unit offsets when the heights differ by an odd number.
    const QSizeF s = leftView_->frame().size();
    return QRectF(b.x(), b.y() + std::floor((b.height() - s.height()) / 2), s.width(), s.height());
}

QRectF TextField::rightViewRectForBounds(const QRectF& b) const
{
    if (!rightView_)
        return QRectF(QPointF(b.right(), b.y()), QSizeF(0, 0));
    const QSizeF s = rightView_->frame().size();
    return QRectF(b.right() - s.width(), b.y() + std::floor((b.height() - s.height()) / 2), s.width(), s.height());
}

// The width is taken as offered and only the height is worked out. With a line height of 18,
// RoundedRect gives 26, raised to its minimum of 31; with 30 it gives 38.
QSizeF TextField::sizeThatFits(const QSizeF& size) const
{
    const qreal h = font_.lineHeight() + (borderStyle_ == TextBorderStyle::None ? 0 : 8);
    return QSizeF(size.width(), std::max(h, borderStyle_ == TextBorderStyle::RoundedRect ? 31.0 : h));
}

void TextField::layoutSubviews()
{
    const QRectF b = bounds();
    clearButton_->setFrame(clearButtonRectForBounds(b));
    if (leftView_)
        leftView_->setFrame(leftViewRectForBounds(b));
    if (rightView_)
        rightView_->setFrame(rightViewRectForBounds(b));
    // The editor is a widget and not a subview, so layout has to place it explicitly.
    syncEditorGeometry();
}

void TextField::drawRect(Graphics& g, const QRectF&)
{
    const QRectF b = bounds();
    switch (borderStyle_) {
    case TextBorderStyle::None:
        break;
    case TextBorderStyle::Line:
        g.saveGState();
        g.setStrokeColor(Color::blackColor());
        // Moving in by half a unit keeps a line one unit wide wholly inside the bounds, where half
        // of it would otherwise be cut off.
        g.strokeRect(b.adjusted(0.5, 0.5, -0.5, -0.5));
        g.restoreGState();
        break;
    case TextBorderStyle::Bezel:
        g.saveGState();
        g.setFillColor(Color::whiteColor());
        g.fillRect(b);
        g.setStrokeColor(Color::fromWhite(0.35));
        g.strokeRect(b.adjusted(0.5, 0.5, -0.5, -0.5));
        g.restoreGState();
        break;
    case TextBorderStyle::RoundedRect: {
        const Path shape = Path::roundedRect(b.adjusted(0.5, 0.5, -0.5, -0.5), 6);
        g.saveGState();
        g.setFillColor(Color::whiteColor());
        g.drawPath(shape, PathDrawingMode::Fill);
        g.setStrokeColor(Color::fromWhite(0.6));
        g.drawPath(shape, PathDrawingMode::Stroke);
        g.restoreGState();
        break;
    }
    }
}

// ---- editing

bool TextField::canBecomeFirstResponder() const
{
    return isEnabled();
}

// Asks the delegate, then the base class, and changes the field's own state only when both agree.
// A true result means the field is now, or already was, the first responder.
bool TextField::becomeFirstResponder()
{
    if (isFirstResponder()) {
        // Asked again once the screen that covered the field has gone.
        if (editor_ != nullptr && !editor_->hasFocus() && editor_->isVisible())
            editor_->setFocus(Qt::OtherFocusReason);
        return true;
    }
    if (!canBecomeFirstResponder())
        return false;
    if (delegate_ != nullptr && !delegate_->textFieldShouldBeginEditing(this))
        return false;
    if (!Control::becomeFirstResponder())
        return false;
    // Set before the text, geometry and overlays are touched, since all of them depend on whether
    // the field is editing.
    editing_ = true;
    if (clearsOnBeginEditing_ && !text_.isEmpty())
        setText(QString());
    if (editor_ != nullptr) {
        syncEditorGeometry();
        editor_->setFocus(Qt::OtherFocusReason);
    }
    updateOverlays();
    // The callbacks that follow may drop the last outside reference to the field; this one keeps
    // it alive until the function returns. The same line serves the same purpose in the methods
    // below.
    const Ptr keep = weak_from_this().lock();
    if (delegate_ != nullptr)
        delegate_->textFieldDidBeginEditing(this);
    sendActionsForControlEvents(ControlEventEditingDidBegin);
    return true;
}

// A field that is not editing counts as having resigned. Otherwise the delegate may refuse, and
// then nothing has changed yet.
bool TextField::resignFirstResponder()
{
    if (!isFirstResponder())
        return true;
    if (delegate_ != nullptr && !delegate_->textFieldShouldEndEditing(this))
        return false;
    if (!Control::resignFirstResponder())
        return false;
    editing_ = false;
    if (editor_ != nullptr) {
        if (editor_->hasFocus())
            editor_->clearFocus();
        // Otherwise the selected text would stay highlighted after editing ends.
        editor_->deselect();
    }
    updateOverlays();
    const Ptr keep = weak_from_this().lock();
    if (delegate_ != nullptr)
        delegate_->textFieldDidEndEditing(this);
    sendActionsForControlEvents(ControlEventEditingDidEnd);
    return true;
}

TextRange TextField::selectedRange() const
{
    // Outside editing the answer is a caret at the end of the text.
    if (editor_ == nullptr || !editing_)
        return {text_.size(), 0};
    if (editor_->hasSelectedText())
        return {editor_->selectionStart(), editor_->selectedText().size()};
    return {editor_->cursorPosition(), 0};
}

void TextField::setSelectedRange(const TextRange& range)
{
    if (editor_ == nullptr)
        return;
    // The start is clamped first, so the length can be held to what follows it: in a text of 5,
    // {3, 10} becomes {3, 2}.
    const int start = int(std::clamp<qsizetype>(range.location, 0, text_.size()));
    const int length = int(std::clamp<qsizetype>(range.length, 0, text_.size() - start));
    if (length > 0)
        editor_->setSelection(start, length);
    else
        editor_->setCursorPosition(start);
    // Code moved the selection, so the note taken at the last event no longer holds.
    static_cast<TextFieldEditor*>(editor_.data())->noteSelection();
}

// Runs after Qt has changed the editor, while text_ still holds the old text, which is what makes
// the comparison possible. With "b" selected in "abc", typing "x" gives range {1, 1} and "x". The
// edit then ends in one of three ways: the delegate's own text stays, the old text returns, or the
// new text is taken over. Only the last sends EditingChanged.
void TextField::editorEdited(const QString& newText)
{
    auto* e = static_cast<TextFieldEditor*>(editor_.data());
    if (e == nullptr)
        return;
    const Ptr keep = weak_from_this().lock();
    const qsizetype before = e->selectionStartBefore();
    const TextEditChange change = TextEditChange::between(text_, before, newText, e->cursorPosition());
    bool allowed = true;
    textSetDuringEdit_ = false;
    if (delegate_ != nullptr) {
        // While this is set, setText() records that it was called; the record is cleared
        // beforehand so an earlier call does not count.
        settingFromDelegate_ = true;
        allowed = delegate_->shouldChangeCharactersInRange(this, change.range, change.replacement);
        settingFromDelegate_ = false;
    }
    // The delegate may have caused the widget to be destroyed, and e with it, so e must not be
    // used before this check.
    if (editor_ == nullptr)
        return;
    // Tested before the answer: a delegate that sets its own text usually also refuses the edit,
    // and restoring would then be wrong.
    if (textSetDuringEdit_) {
        // The delegate put in a text of its own; that is what stays.
        textSetDuringEdit_ = false;
        if (e->text() != text_)
            e->show(text_, int(text_.size()));
        return;
    }
    if (!allowed) {
        // Brings back the selection as well as the text, so a refused keystroke over selected text
        // leaves it selected.
        e->show(text_, int(before), int(before), int(e->selectionLengthBefore()));
        return;
    }
    text_ = newText;
    e->noteSelection();
    updateOverlays();
    sendActionsForControlEvents(ControlEventEditingChanged);
}

// The result says whether the key was used up. A delegate that answers false ends the matter
// there, and the key counts as used; otherwise it depends on whether EditingDidEndOnExit is among
// the control's events.
bool TextField::editorReturn()
{
    const Ptr keep = weak_from_this().lock();
    if (delegate_ != nullptr && !delegate_->textFieldShouldReturn(this))
        return true;
    // Read before the actions run, because an action may change what is registered.
    const bool endsEditing = allControlEvents() & ControlEventEditingDidEndOnExit;
    sendActionsForControlEvents(ControlEventEditingDidEndOnExit);
    if (endsEditing)
        resignFirstResponder();
    return endsEditing;
}

void TextField::clearTapped()
{
    const Ptr keep = weak_from_this().lock();
    if (delegate_ != nullptr && !delegate_->textFieldShouldClear(this))
        return;
    if (!editing_)
        becomeFirstResponder();
    setText(QString());
    // setText() tells nobody, so the change is announced here.
    sendActionsForControlEvents(ControlEventEditingChanged);
}

// ---- touches: a tap starts editing; touches while editing go to the editor as the mouse.

void TextField::sendMouse(int type, const QPointF& pointInBounds, bool doubleClick)
{
    if (editor_ == nullptr)
        return;
    // Goes from bounds to widget to editor coordinates. With bounds at the origin and the editor
    // at (7, 4), a touch at (50, 15) arrives as (43, 11).
    const QPointF local = pointInBounds - bounds().topLeft() - QPointF(editor_->geometry().topLeft());
    const QPointF global = editor_->mapToGlobal(local);
    const auto eventType = doubleClick ? QEvent::MouseButtonDblClick : QEvent::Type(type);
    // Qt expects the buttons still held after the event, which is none on a release.
    const Qt::MouseButtons buttons = eventType == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(eventType, local, global, Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(editor_, &event);
}

void TextField::touchesBegan(const TouchSet& touches, TouchEvent*)
{
    const Touch* t = touches.anyTouch();
    if (t == nullptr || !isEnabled())
        return;
    // Decided once for the whole touch, so that moves and the release go to the editor only if the
    // press did. A touch that begins outside editing is treated as a tap and handled when it ends.
    touchForEditor_ = editing_;
    if (!touchForEditor_)
        return;
    // The keyboard focus left while a screen covered the field; the tap brings it back.
    if (editor_ != nullptr && !editor_->hasFocus())
        editor_->setFocus(Qt::MouseFocusReason);
    // The second tap goes out as a double click, which makes the line edit select a word.
    sendMouse(QEvent::MouseButtonPress, t->locationInView(this), t->tapCount() == 2);
}

void TextField::touchesMoved(const TouchSet& touches, TouchEvent*)
{
    const Touch* t = touches.anyTouch();
    if (t != nullptr && touchForEditor_)
        sendMouse(QEvent::MouseMove, t->locationInView(this));
}

void TextField::touchesEnded(const TouchSet& touches, TouchEvent*)
{
    const Touch* t = touches.anyTouch();
    if (t == nullptr || !isEnabled())
        return;
    const Ptr keep = weak_from_this().lock();
    if (touchForEditor_) {
        sendMouse(QEvent::MouseButtonRelease, t->locationInView(this));
    } else if (pointInside(t->locationInView(this), nullptr) && becomeFirstResponder()) {
        // The caret goes where the tap was.
        sendMouse(QEvent::MouseButtonPress, t->locationInView(this));
        sendMouse(QEvent::MouseButtonRelease, t->locationInView(this));
    }
    touchForEditor_ = false;
}

void TextField::touchesCancelled(const TouchSet& touches, TouchEvent*)
{
    const Touch* t = touches.anyTouch();
    // The editor has seen a press, so it gets a release too; without one it would go on as if the
    // button were held.
    if (t != nullptr && touchForEditor_)
        sendMouse(QEvent::MouseButtonRelease, t->locationInView(this));
    touchForEditor_ = false;
}
