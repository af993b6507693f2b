/*
 * Keeps a text of several lines in a view while a child QPlainTextEdit does the editing. An edit
 * by the user lands in the editor first; its textChanged signal leads to editorChanged(), which
 * asks the delegate and then either takes the new text into text_ or puts the old one back. Text
 * set from code goes the other way, into text_ and then through show(), whose quiet flag keeps it
 * from coming back as an edit. Touches reach the editor as mouse events, and first-responder
 * changes move the Qt focus. There is no editor before createWidget(), so the methods check for
 * null.
 */
#include "platform/ui/TextView.h"

#include "platform/core/DispatchGuard.h"
#include "platform/ui/TextEditChange.h"
#include "platform/ui/Touch.h"
#include "platform/ui/ViewWidget.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>

#include <algorithm>
#include <cmath>

// The editor behind a TextView. View and editor can go in either order, so each clears the other's
// pointer to it: detach() from the view's side, the destructor from this one. It also remembers
// the selection from before an edit, because Qt has already moved the cursor when textChanged
// arrives.
class TextViewEditor : public QPlainTextEdit {
public:
    TextViewEditor(TextView* view, QWidget* parent) : QPlainTextEdit(parent), view_(view)
    {
        setFrameShape(QFrame::NoFrame);
        setFocusPolicy(Qt::ClickFocus);
        // Tab walks the screen's stops, as in every field: a tab in a message or a status is
        // never what the key was pressed for, and it would stay unseen.
        setTabChangesFocus(true);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        viewport()->setAutoFillBackground(false);
        setStyleSheet(QStringLiteral("QPlainTextEdit { background: transparent; border: none; }"));
        document()->setDocumentMargin(8);
        connect(this, &QPlainTextEdit::textChanged, this, [this] {
            if (view_ != nullptr && !quiet_)
                guarded("text view edit", [&] { view_->editorChanged(); });
        });
        connect(this, &QPlainTextEdit::selectionChanged, this, [this] {
            if (view_ != nullptr && !quiet_ && view_->delegate_ != nullptr)
                guarded("text view selection", [&] { view_->delegate_->textViewDidChangeSelection(view_); });
        });
    }
    ~TextViewEditor() override
    {
        // Cleared here because the QPointer would do so only in the base destructors, when this is
        // no longer a TextViewEditor for the view to cast to. The comparison leaves a newer editor
        // of the view in place.
        if (view_ != nullptr && view_->editor_ == this)
            view_->editor_ = nullptr;
    }

    void detach() { view_ = nullptr; }
    qsizetype selectionStartBefore() const { return startBefore_; }
    qsizetype selectionLengthBefore() const { return lengthBefore_; }
    // Notes the selection as start and length, whichever way it was dragged. editorChanged() needs
    // the start to locate the change and both to restore the selection after a refusal.
    void noteSelection()
    {
        const QTextCursor c = textCursor();
        startBefore_ = c.selectionStart();
        lengthBefore_ = c.selectionEnd() - c.selectionStart();
    }
    // Puts a text and a selection into the editor without telling the view or its delegate. The
    // range is clamped to the text: with 5 characters, start 3 and length 10 select from 3 to 5.
    void show(const QString& text, qsizetype start, qsizetype length)
    {
        quiet_ = true;
        // setPlainText() also clears the undo history, so it is left out when only the selection
        // changes.
        if (toPlainText() != text)
            setPlainText(text);
        QTextCursor c = textCursor();
        const int s = int(std::clamp<qsizetype>(start, 0, text.size()));
        c.setPosition(s);
        c.setPosition(int(std::clamp<qsizetype>(s + length, 0, text.size())), QTextCursor::KeepAnchor);
        setTextCursor(c);
        quiet_ = false;
        noteSelection();
    }
    bool isQuiet() const { return quiet_; }

protected:
    void keyPressEvent(QKeyEvent* e) override
    {
        // Keys on the numeric pad carry KeypadModifier; without it they compare like the plain
        // ones.
        const auto modifiers = e->modifiers() & ~Qt::KeypadModifier;
        const bool page =
            (e->key() == Qt::Key_PageUp || e->key() == Qt::Key_PageDown) && modifiers == Qt::NoModifier;
        // The ends of a text still move its caret; with no text they are the screen's.
        const bool end = (e->key() == Qt::Key_Home || e->key() == Qt::Key_End) &&
                         modifiers == Qt::ControlModifier && view_ != nullptr && view_->text_.isEmpty();
        if (view_ != nullptr && view_->passesPageKeys_ && (page || end)) {
            // Qt offers an ignored key to the parent widget, which is how it gets past the text.
            e->ignore();
            return;
        }
        QPlainTextEdit::keyPressEvent(e);
    }

    bool event(QEvent* e) override
    {
        // Noted before the base class handles the event, and only for the outermost one: a nested
        // event may come when the selection has already begun to change.
        if (mayEditText(e) && depth_ == 0)
            noteSelection();
        ++depth_;
        const bool handled = QPlainTextEdit::event(e);
        --depth_;
        return handled;
    }

private:
    TextView* view_;
    qsizetype startBefore_ = 0;
    qsizetype lengthBefore_ = 0;
    int depth_ = 0;
    bool quiet_ = false;
};

TextView::TextView()
{
    setUp();
}

TextView::TextView(const QRectF& frame) : View(frame)
{
    setUp();
}

TextView::~TextView()
{
    if (editor_ != nullptr)
        static_cast<TextViewEditor*>(editor_.data())->detach();
}

void TextView::setUp()
{
    setBackgroundColor(Color::whiteColor());
}

// Builds the editor and loads it from the model, since anything set earlier was only stored. The
// caret starts at the end of the text. If editing began before there was an editor,
// becomeFirstResponder() had nothing to focus, so the focus is given here.
ViewWidget* TextView::createWidget(QWidget* parent)
{
    ViewWidget* w = View::createWidget(parent);
    auto* editor = new TextViewEditor(this, w);
    editor_ = editor;
    syncEditor();
    editor->show(text_, text_.size(), 0);
    editor->setGeometry(QRect(QPoint(0, 0), w->size()));
    editor->setVisible(true);
    if (editing_)
        editor->setFocus(Qt::OtherFocusReason);
    return w;
}

// Pushes the whole look and behaviour from the model to the editor. Setters call it after storing
// their value; with no editor it does nothing, and createWidget() catches up later.
void TextView::syncEditor()
{
    if (editor_ == nullptr)
        return;
    QPlainTextEdit* e = editor_;
    e->setFont(font_.qfont());
    QPalette p = e->palette();
    p.setColor(QPalette::Text, textColor_.isNull() ? QColor(Qt::black) : textColor_.toQColor());
    p.setColor(QPalette::Base, Qt::transparent);
    e->setPalette(p);
    e->setReadOnly(!editable_);
    e->setInputMethodHints(inputMethodHints());
    // Changed as a copy and set back, so that the other options, such as wrapping, stay as they
    // are.
    QTextOption option = e->document()->defaultTextOption();
    option.setAlignment(alignment_ == TextAlignment::Center ? Qt::AlignHCenter
                        : alignment_ == TextAlignment::Right ? Qt::AlignRight
                                                             : Qt::AlignLeft);
    e->document()->setDefaultTextOption(option);
}

void TextView::textInputTraitsChanged()
{
    syncEditor();
}

void TextView::layoutSubviews()
{
    if (editor_ != nullptr)
        editor_->setGeometry(QRect(0, 0, int(std::lround(bounds().width())), int(std::lround(bounds().height()))));
}

void TextView::setText(const QString& text)
{
    // Tells editorChanged() that the delegate set its own text while being asked.
    if (settingFromDelegate_)
        textSetDuringEdit_ = true;
    text_ = text;
    if (auto* e = static_cast<TextViewEditor*>(editor_.data()))
        e->show(text, text.size(), 0);
}

void TextView::setFont(const Font& font)
{
    font_ = font;
    syncEditor();
}

void TextView::setTextColor(const Color& color)
{
    textColor_ = color;
    syncEditor();
}

void TextView::setTextAlignment(TextAlignment alignment)
{
    alignment_ = alignment;
    syncEditor();
}

void TextView::setEditable(bool editable)
{
    // Stored before resigning, so canBecomeFirstResponder() already answers no while the delegate
    // is being called.
    editable_ = editable;
    if (!editable && isFirstResponder())
        resignFirstResponder();
    syncEditor();
}

TextRange TextView::selectedRange() const
{
    if (editor_ == nullptr)
        return {text_.size(), 0};
    const QTextCursor c = editor_->textCursor();
    return {c.selectionStart(), c.selectionEnd() - c.selectionStart()};
}

// Goes through show(), so the delegate gets no selection call; without an editor the range is not
// kept.
void TextView::setSelectedRange(const TextRange& range)
{
    if (auto* e = static_cast<TextViewEditor*>(editor_.data()))
        e->show(text_, range.location, range.length);
}

void TextView::scrollRangeToVisible(const TextRange& range)
{
    if (editor_ == nullptr)
        return;
    QTextCursor c = editor_->textCursor();
    const QTextCursor saved = c;
    c.setPosition(int(std::clamp<qsizetype>(range.location + range.length, 0, text_.size())));
    editor_->setTextCursor(c);
    editor_->ensureCursorVisible();
    editor_->setTextCursor(saved);
}

QSizeF TextView::contentSize() const
{
    const qreal width = bounds().width();
    if (editor_ != nullptr) {
        QTextDocument* doc = editor_->document();
        // The layout of a QPlainTextEdit gives its height in lines, not pixels. Three lines of
        // height 20 with the margin of 8 need 3 * 20 + 2 * 8 = 76.
        const qreal lines = doc->documentLayout()->documentSize().height();
        return QSizeF(width, std::ceil(lines * font_.lineHeight() + 2 * doc->documentMargin()));
    }
    // Without an editor one line is assumed, plus the same margin above and below.
    return QSizeF(width, font_.lineHeight() + 16);
}

// The delegate is asked before anything changes and told once editing_ and the focus are set. A
// view that is already first responder answers true without calling it again.
bool TextView::becomeFirstResponder()
{
    if (isFirstResponder())
        return true;
    if (!canBecomeFirstResponder())
        return false;
    if (delegate_ != nullptr && !delegate_->textViewShouldBeginEditing(this))
        return false;
    if (!View::becomeFirstResponder())
        return false;
    editing_ = true;
    if (editor_ != nullptr)
        editor_->setFocus(Qt::OtherFocusReason);
    if (delegate_ != nullptr)
        delegate_->textViewDidBeginEditing(this);
    return true;
}

bool TextView::resignFirstResponder()
{
    if (!isFirstResponder())
        return true;
    if (delegate_ != nullptr && !delegate_->textViewShouldEndEditing(this))
        return false;
    if (!View::resignFirstResponder())
        return false;
    editing_ = false;
    // The focus may already have moved to another widget, which must not be disturbed.
    if (editor_ != nullptr && editor_->hasFocus())
        editor_->clearFocus();
    if (delegate_ != nullptr)
        delegate_->textViewDidEndEditing(this);
    return true;
}

// Decides on an edit the editor has already made. Until the delegate has answered, text_ keeps the
// old text, which is what the change is measured against.
void TextView::editorChanged()
{
    auto* e = static_cast<TextViewEditor*>(editor_.data());
    if (e == nullptr || e->isQuiet())
        return;
    const QString newText = e->toPlainText();
    // Qt also sends textChanged for changes of format, which are no edit.
    if (newText == text_)
        return;
    // The delegate may let go of the view; this keeps a shared view alive until the method
    // returns.
    const Ptr keep = weak_from_this().lock();
    const qsizetype before = e->selectionStartBefore();
    const TextEditChange change = TextEditChange::between(text_, before, newText, e->textCursor().position());
    bool allowed = true;
    textSetDuringEdit_ = false;
    if (delegate_ != nullptr) {
        settingFromDelegate_ = true;
        allowed = delegate_->shouldChangeTextInRange(this, change.range, change.replacement);
        settingFromDelegate_ = false;
    }
    // If the delegate's call destroyed the editor, e dangles and only the QPointer shows it.
    if (editor_ == nullptr)
        return;
    // The delegate's own text wins whatever it answered. If "c" is typed after "ab" and the
    // delegate sets "AB", the text stays "AB" and textViewDidChange() is not called.
    if (textSetDuringEdit_) {
        textSetDuringEdit_ = false;
        if (e->toPlainText() != text_)
            e->show(text_, text_.size(), 0);
        return;
    }
    if (!allowed) {
        // With 1 to 3 selected in "hello", a refused "x" brings back the word and the same two
        // selected characters.
        e->show(text_, before, e->selectionLengthBefore());
        return;
    }
    text_ = newText;
    // The selection after this edit is the one before the next.
    e->noteSelection();
    if (delegate_ != nullptr)
        delegate_->textViewDidChange(this);
}

void TextView::sendMouse(int type, const QPointF& pointInBounds, bool doubleClick)
{
    if (editor_ == nullptr)
        return;
    QWidget* target = editor_->viewport();
    // From bounds to viewport coordinates: the bounds origin comes off first, then the viewport's
    // offset inside the view's widget.
    const QPointF local = pointInBounds - bounds().topLeft() - QPointF(target->mapTo(editor_->parentWidget(), QPoint()));
    const auto eventType = doubleClick ? QEvent::MouseButtonDblClick : QEvent::Type(type);
    // The buttons held after the event: none after a release, the left one during a move, which
    // the editor needs to extend a selection.
    const Qt::MouseButtons buttons = eventType == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(eventType, local, target->mapToGlobal(local), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

void TextView::touchesBegan(const TouchSet& touches, TouchEvent*)
{
    const Touch* t = touches.anyTouch();
    if (t == nullptr)
        return;
    // Text being edited or read-only gets the touch at once, to place the caret and select.
    // Otherwise it waits for touchesEnded(), where a tap starts editing.
    touchForEditor_ = editing_ || !editable_;
    if (touchForEditor_)
        sendMouse(QEvent::MouseButtonPress, t->locationInView(this), t->tapCount() == 2);
}

void TextView::touchesMoved(const TouchSet& touches, TouchEvent*)
{
    const Touch* t = touches.anyTouch();
    if (t != nullptr && touchForEditor_)
        sendMouse(QEvent::MouseMove, t->locationInView(this));
}

void TextView::touchesEnded(const TouchSet& touches, TouchEvent*)
{
    const Touch* t = touches.anyTouch();
    if (t == nullptr)
        return;
    const Ptr keep = weak_from_this().lock();
    if (touchForEditor_) {
        // Closes the press sent by touchesBegan(). In the other branch the editor has seen no
        // press yet, so it gets both, and the caret lands where the finger lifted; if editing is
        // refused it gets neither.
        sendMouse(QEvent::MouseButtonRelease, t->locationInView(this));
    } else if (becomeFirstResponder()) {
        sendMouse(QEvent::MouseButtonPress, t->locationInView(this));
        sendMouse(QEvent::MouseButtonRelease, t->locationInView(this));
    }
    touchForEditor_ = false;
}

void TextView::touchesCancelled(const TouchSet& touches, TouchEvent*)
{
    const Touch* t = touches.anyTouch();
    // The editor has seen a press, so it needs a release even now, or it would go on selecting.
    if (t != nullptr && touchForEditor_)
        sendMouse(QEvent::MouseButtonRelease, t->locationInView(this));
    touchForEditor_ = false;
}

void TextView::scrollWheel(const QPointF& delta)
{
    if (editor_ == nullptr)
        return;
    QScrollBar* bar = editor_->verticalScrollBar();
    // The editor scrolls by lines.
    const int lines = int(std::lround(delta.y() / std::max<qreal>(1, font_.lineHeight())));
    // A small delta must not be lost to rounding. At line height 20, a delta of 6 is 0.3 lines,
    // rounds to 0 and still moves one line; 50 is 2.5 and moves 3.
    if (lines == 0 && delta.y() != 0)
        bar->setValue(bar->value() + (delta.y() > 0 ? 1 : -1));
    else
        bar->setValue(bar->value() + lines);
}
