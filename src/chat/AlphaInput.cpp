/*
 * Runs the floating chat input, a text view that shows as an open panel, as a small square marked
 * "..." or as a folded square with the draft's first words. setFieldState lays out all three
 * states; focus, typing, touches and the owner's calls lead there, and the delegate, which may be
 * null, hears of the outcome last. A typed change passes shouldChangeTextInRange before it is made
 * and textViewDidChange after. A Return takes the text out at once and queues it in taken_;
 * doFireFinishEditing later puts it back just long enough for the delegate to send it.
 */
#include "chat/AlphaInput.h"

#include "chat/AlphaBackgroundView.h"
#include "chat/InputDelegate.h"
#include "chat/ReturnKeyRepeatFilter.h"

#include "foundation/DateUtil.h"
#include "foundation/Log.h"
#include "foundation/Preferences.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/RunLoop.h"
#include "platform/core/SteadyClock.h"
#include "platform/core/UserDefaults.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextEditChange.h"
#include "shell/UICache.h"

#include <QDateTime>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <exception>

namespace {

// Matches only a lone line break, so a pasted "a\nb" counts as ordinary text.
bool isLineBreak(const QString& text)
{
    return text == QLatin1String("\n") || text == QLatin1String("\r") || text == QLatin1String("\r\n");
}

QString describe(const QRectF& r)
{
    return QStringLiteral("{{%1, %2}, {%3, %4}}")
        .arg(QString::number(r.x()), QString::number(r.y()), QString::number(r.width()),
             QString::number(r.height()));
}

std::shared_ptr<Button> editButton(const QString& imageName)
{
    auto button = Button::buttonWithType(ButtonType::InfoLight);
    button->setImage(Image::named(imageName));
    button->setBackgroundColor(Color::clearColor());
    button->setAlpha(0.6);
    return button;
}

} // namespace

AlphaInput::AlphaInput() : AlphaInput(QRectF()) {}

AlphaInput::AlphaInput(const QRectF& frame) : View(frame)
{
    setUp();
}

// The text view is shared and has this input as its delegate, so the link is cut in case another
// owner keeps it alive longer.
AlphaInput::~AlphaInput()
{
    if (textView_)
        textView_->setDelegate(nullptr);
}

void AlphaInput::setUp()
{
    const QRectF frame = this->frame();
    // The buttons and labels are only built here; those that a state shows are added by bringUp on
    // first use.
    clearButton_ = editButton(QStringLiteral("white_x.png"));
    clearButton_->addAction(ControlEventTouchUpInside, std::function<void()>([this] { clearText(); }),
                            lifetime_);
    expandButton_ = editButton(QStringLiteral("white_plus.png"));
    expandButton_->addAction(ControlEventTouchUpInside, std::function<void()>([this] { showTextField(); }),
                             lifetime_);
    // The emoticon picker belongs to the small-screen layout: the tablet never shows this button.
    emoticonButton_ = editButton(QStringLiteral("white_smiley.png"));
    editingLabel_ = std::make_shared<Label>();
    editingLabel_->setBackgroundColor(Color::clearColor());
    editingLabel_->setAlpha(0.6);
    editingLabel_->setTextColor(Color::whiteColor());
    editingLabel_->setFont(UICache::systemFontOfSize(16));
    editingLabel_->setText(QStringLiteral("..."));
    editingLabel_->setTextAlignment(TextAlignment::Center);
    draftLabel_ = std::make_shared<Label>();
    draftLabel_->setAccessibilityIdentifier(QStringLiteral("chatDraft"));
    draftLabel_->setBackgroundColor(Color::clearColor());
    draftLabel_->setOpaque(false);
    draftLabel_->setTextColor(UICache::colorWithRed(0.68f, 0.81f, 0.83f, 1));
    draftLabel_->setFont(UICache::systemFontOfSize(14));
    draftLabel_->setLineBreakMode(LineBreakMode::TailTruncation);

    background_ = std::make_shared<AlphaBackgroundView>(frame);
    // The drawing only: a click on it is the input's own.
    background_->setUserInteractionEnabled(false);
    // Added before the text view, so that it lies behind the text.
    addSubview(background_);

    textView_ = std::make_shared<WithoutReturnRepeat<TextView>>(frame);
    textView_->setAccessibilityIdentifier(QStringLiteral("chatInput"));
    // The page keys scroll the messages above, as in every desktop messenger.
    textView_->setPassesPageKeys(true);
    textView_->setTextColor(UICache::colorWithRed(0.68f, 0.81f, 0.83f, 1));
    textView_->setFont(UICache::systemFontOfSize(20));
    applyKeyboardSettings();
    textView_->setKeyboardType(KeyboardType::Default);
    textView_->setReturnKeyType(ReturnKeyType::Send);
    textView_->setEnablesReturnKeyAutomatically(true);
    textView_->setBackgroundColor(Color::clearColor());
    textView_->setDelegate(this);
    addSubview(textView_);

    UserDefaultsDidChangeNotification.observe(lifetime_, {}, [this] { onPrefChanged(); });
    // Set directly, so nothing is laid out and no delegate is called until the first
    // setFieldState.
    fieldState_ = FieldHidden;
    setBackgroundColor(Color::clearColor());
    setOpaque(false);
}

// Runs in setUp and again on each user-defaults change, so a changed preference reaches the
// existing text view, which has to be created first.
void AlphaInput::applyKeyboardSettings()
{
    textView_->setAutocorrectionType(Preferences::isKeyboardAutocorrect() ? TextAutocorrectionType::Yes
                                                                          : TextAutocorrectionType::No);
    textView_->setAutocapitalizationType(Preferences::isKeyboardAutocapitalization()
                                             ? TextAutocapitalizationType::Sentences
                                             : TextAutocapitalizationType::None);
}

void AlphaInput::onPrefChanged()
{
    applyKeyboardSettings();
}

// ---- text

QString AlphaInput::text() const
{
    return textView_->text();
}

// Also lays a folded square out again, since its width follows the draft's words.
void AlphaInput::clearText()
{
    textView_->setText(QString());
    refreshFolded();
}

void AlphaInput::beginAnimateSending()
{
    clearText();
}

// An empty text is ignored: it neither clears what is there nor opens the panel.
void AlphaInput::setInitialText(const QString& text)
{
    if (text.isEmpty())
        return;
    textView_->setText(text);
    showField();
}

// Inserts at the start of the selection and replaces nothing: with "Hello" and the caret at 2,
// "XY" gives "HeXYllo" and the caret at 4. A location outside the text means its end. A folded
// draft goes through unfoldDraft instead.
void AlphaInput::insertTextAtCursor(const QString& text)
{
    if (isFoldedDraft() && !text.isEmpty()) {
        unfoldDraft(text);
        return;
    }
    const QString old = textView_->text();
    const qsizetype start = textView_->selectedRange().location;
    const qsizetype at = start >= 0 && start <= old.size() ? start : old.size();
    textView_->setText(old.left(at) + text + old.mid(at));
    textView_->setSelectedRange({at + text.size(), 0});
    refreshFolded();
}

void AlphaInput::clearAutoCorrectLayer()
{
    textView_->setText(textView_->text());
}

TextInputTraits* AlphaInput::textInputTraits()
{
    return textView_.get();
}

// ---- keyboard

bool AlphaInput::showKeyboard()
{
    // Only schedules the focus; the true below does not say that it was gained. isTakingKeysSoon
    // looks for this same name, so the two strings must match.
    RunLoop::performLater(lifetime_, QStringLiteral("showKeyboard"), 0, [this] { doShow(); });
    return true;
}

bool AlphaInput::isTakingKeysSoon() const
{
    return RunLoop::isPending(lifetime_, QStringLiteral("showKeyboard"));
}

void AlphaInput::doShow()
{
    const bool became = textView_->becomeFirstResponder();
    Log::debug([&] { return QStringLiteral("become first responder, %1").arg(became ? 1 : 0); });
}

bool AlphaInput::hideKeyboard()
{
    return textView_->resignFirstResponder();
}

// ---- states

bool AlphaInput::isFieldShown() const
{
    // Goes by the view tree and the alpha, not by fieldState_: a square in FieldHidden counts as
    // shown too.
    return superview() != nullptr && alpha() > 0;
}

bool AlphaInput::showField()
{
    if (fieldState_ != FieldPanel)
        setFieldState(FieldPanel);
    return true;
}

void AlphaInput::showTextField()
{
    setFieldState(FieldPanel);
}

void AlphaInput::hideTextField()
{
    setFieldState(FieldMinimized);
}

// Folds only an open panel and answers whether it did, whereas hideTextField folds from any state.
bool AlphaInput::hideField()
{
    if (fieldState_ != FieldPanel)
        return false;
    setFieldState(FieldMinimized);
    return true;
}

// The state stays and its geometry is worked out anew from the current visible bounds, so the
// delegate hears didLayOutField but no begin or cancel.
void AlphaInput::reShowIfNecessary()
{
    setFieldState(fieldState_);
}

// Sizes are cut to whole points and the height is capped at half the visible one by integer
// division: 601 points give a cap of 300. A width too small for both side margins yields 0, not a
// negative width.
QRectF AlphaInput::panelRect(const QRectF& visible)
{
    const int W = int(visible.width());
    const int H = int(visible.height());
    const qreal height = std::min<qreal>(kPanelHeight, H / 2);
    return QRectF(kPanelSideMargin, H - kPanelBottomMargin - height,
                  std::max<qreal>(0, W - 2 * kPanelSideMargin), height);
}

// Takes the first line that holds more than blanks and collapses its spacing: "\n  Hello   there
// \nmore" gives "Hello there". An empty answer makes the folded square show no words.
QString AlphaInput::draftLine(const QString& text)
{
    const QStringList lines = text.split(
        QRegularExpression(QStringLiteral("[\\r\\n\\x{2028}\\x{2029}\\x{85}]")), Qt::SkipEmptyParts);
    for (const QString& line : lines) {
        const QString words = line.simplified();
        if (!words.isEmpty())
            return words;
    }
    return QString();
}

// The delegate's answer comes first, then the superview's bounds; with neither, the rectangle is
// empty and the panel gets no size.
QRectF AlphaInput::visibleBounds()
{
    if (delegate_ != nullptr)
        return delegate_->boundsWithKeyboardUp();
    return superview() != nullptr ? superview()->bounds() : QRectF();
}

// Lays out the given state even when it is the current one, which callers use to fit the view to
// new bounds or a changed draft. The geometry is settled first, and the delegate is called last,
// when fieldState_ and the frames already hold the new state. A number that is none of the three
// states is logged and changes nothing.
void AlphaInput::setFieldState(int state)
{
    if (state != FieldHidden && state != FieldPanel && state != FieldMinimized) {
        Log::error(QStringLiteral("unknown input state %1, ignored").arg(state));
        return;
    }
    const QRectF visible = visibleBounds();
    const QRectF panel = panelRect(visible);
    const qreal w = panel.width();
    const qreal h = panel.height();
    const QRectF square(int(visible.width()) - 30, int(visible.height()) - 30, kSquareSize, kSquareSize);
    // A folded draft widens the square to the left by its first words.
    const QString draft = state == FieldMinimized ? draftLine(textView_->text()) : QString();
    qreal draftWidth = 0;
    if (!draft.isEmpty()) {
        draftLabel_->setText(draft);
        // The words get the smallest of their own width, kDraftTextWidth and this room. With a
        // visible width of 500 the square starts at 470 and the room is 446; words 57.2 wide take
        // 58 if the limit allows, rounded up so that a fraction does not cut them.
        const qreal room = std::max<qreal>(0, square.x() - 12 - 12);
        draftWidth =
            std::min({std::ceil(draftLabel_->sizeThatFits(QSizeF(kDraftTextWidth, kSquareSize)).width()),
                      kDraftTextWidth, room});
    }
    // The label starts at 10, so it ends just where the square's own part of the folded view
    // begins.
    const qreal foldedWidth = draftWidth > 0 ? kSquareSize + draftWidth + 10 : kSquareSize;
    const QRectF folded(square.right() - foldedWidth, square.y(), foldedWidth, kSquareSize);
    if (draftWidth > 0)
        // In place at once: grown from nothing with the square, its words would show cut.
        draftLabel_->setFrame(QRectF(10, 0, draftWidth, kSquareSize));
    // Outside the square, where the square's edge cuts it off: the text stays unseen but keeps
    // the keyboard focus, which a transparent editor would give up.
    const QRectF textAside(kSquareSize, kSquareSize, w - 5, h - 2);
    const int old = fieldState_;
    fieldState_ = state;

    // The first layout is put in place without animation. initialized_ turns true only after the
    // matching commit, so begin and commit stay paired.
    if (initialized_) {
        View::beginAnimations();
        View::setAnimationDuration(kStateAnimationSeconds);
    }
    switch (state) {
    case FieldPanel:
        // The frame takes in the backdrop's margins, where its tail and shadow fall: a view is cut
        // at its edge here. The bounds origin keeps the panel's own corner at (0, 0).
        setFrame(panel.adjusted(-6, 0, 6, 35));
        setBounds(QRectF(-6, 0, w + 12, h + 35));
        showEditButtons(w, h);
        draftLabel_->setHidden(true);
        // AlphaBackgroundView leaves 6 points at each side and 35 below, so this frame puts the
        // bubble's body at (0, 0) with the size w by h.
        background_->setFrame(QRectF(-6, 0, w + 12, h + 35));
        background_->setFillColor(UICache::colorWithWhite(0, 0.75f), false);
        textView_->setFrame(QRectF(5, 2, w - 5, h - 2));
        textView_->setAlpha(1);
        break;
    // In spite of the state's name the view stays visible, as a small square with "..." and the
    // text set aside.
    case FieldHidden:
        setFrame(square);
        setBounds(QRectF(0, 0, kSquareSize, kSquareSize));
        background_->setFrame(QRectF(0, 0, kSquareSize, kSquareSize));
        background_->setFillColor(UICache::colorWithWhite(0, 0.5f), true);
        textView_->setFrame(textAside);
        draftLabel_->setHidden(true);
        showEditingLabel();
        break;
    case FieldMinimized:
        setFrame(folded);
        setBounds(QRectF(0, 0, foldedWidth, kSquareSize));
        // Places the button by bounds(), so it has to come after setBounds, as showEditingLabel
        // does above.
        showExpandButton(draftWidth > 0);
        if (draftWidth > 0)
            bringUp(*draftLabel_, QRectF(10, 0, draftWidth, kSquareSize));
        else
            draftLabel_->setHidden(true);
        background_->setFillColor(UICache::colorWithWhite(0, 0.75f), true);
        background_->setFrame(QRectF(0, 0, foldedWidth, kSquareSize));
        textView_->setFrame(textAside);
        break;
    }
    // Undoes an earlier fade; fitToOwner saves and restores the alpha because of this line.
    setAlpha(1);
    // Docked at the bottom: the panel keeps its distance to the sides and the bottom edge when its
    // parent resizes, the square its corner.
    setAutoresizingMask(state == FieldPanel ? AutoresizingMask(FlexibleWidth | FlexibleTopMargin)
                                            : AutoresizingMask(FlexibleLeftMargin | FlexibleTopMargin));
    setNeedsDisplay();
    if (initialized_)
        View::commitAnimations();
    Log::debug([&] { return QStringLiteral("SET STATE FINAL FRAME: %1").arg(describe(frame())); });
    initialized_ = true;

    if (delegate_ == nullptr)
        return;
    // Told on each layout, while the calls below need a change of state: into the panel is a
    // begin, out of it a cancel, and a switch between the two small states is neither.
    delegate_->didLayOutField();
    if (old == state)
        return;
    if (state == FieldPanel)
        delegate_->didBeginEditing();
    else if (old == FieldPanel)
        delegate_->didCancelEditing();
}

// Puts a part in front of its siblings, adding it on first use. shared_from_this needs the part to
// be owned by a shared_ptr, as the members passed here are.
void AlphaInput::bringUp(View& part, const QRectF& frame)
{
    part.setFrame(frame);
    if (part.superview() != this)
        addSubview(part.shared_from_this());
    else
        bringSubviewToFront(&part);
    part.setHidden(false);
}

void AlphaInput::showEditButtons(qreal width, qreal height)
{
    expandButton_->setHidden(true);
    editingLabel_->setHidden(true);
    // The 22-point button ends 4 points short of the panel's right and bottom edges (26 - 22).
    bringUp(*clearButton_, QRectF(width - 26, height - 26, 22, 22));
}

void AlphaInput::showExpandButton(bool withDraft)
{
    clearButton_->setHidden(true);
    editingLabel_->setHidden(true);
    // Without a draft the view is just the square, so centring in its whole width gives the same
    // place as the formula for a draft.
    const QRectF b = bounds();
    // Beside a draft's words the "+" keeps the square's place, at the right end.
    const qreal x = withDraft ? b.right() - kSquareSize + (kSquareSize - 32) / 2 : (b.right() - 32) / 2;
    bringUp(*expandButton_, QRectF(x, (b.bottom() - 32) / 2, 32, 32));
}

void AlphaInput::showEditingLabel()
{
    clearButton_->setHidden(true);
    expandButton_->setHidden(true);
    const QRectF b = bounds();
    bringUp(*editingLabel_, QRectF((b.right() - 32) / 2, (b.bottom() - 32) / 2, 32, 32));
}

// The point is in bounds coordinates, whose origin is at x -6 in the panel state. Taking 12 and 35
// off the size leaves w by h from (0, 0), the panel without its margins.
bool AlphaInput::pointInside(const QPointF& point, TouchEvent* event) const
{
    // Touches on the margins around the panel go to the messages behind it.
    if (fieldState_ == FieldPanel)
        return QRectF(QPointF(0, 0), bounds().size() - QSizeF(12, 35)).contains(point);
    return View::pointInside(point, event);
}

// Outside the panel state the touch phases are kept from View and only the end of a touch acts, in
// touchesEnded; a cancelled one does nothing.
void AlphaInput::touchesBegan(const TouchSet& touches, TouchEvent* event)
{
    if (fieldState_ == FieldPanel)
        View::touchesBegan(touches, event);
}

void AlphaInput::touchesMoved(const TouchSet& touches, TouchEvent* event)
{
    if (fieldState_ == FieldPanel)
        View::touchesMoved(touches, event);
}

void AlphaInput::touchesEnded(const TouchSet& touches, TouchEvent* event)
{
    if (fieldState_ == FieldPanel) {
        View::touchesEnded(touches, event);
    } else if (fieldState_ == FieldHidden) {
        // Focus alone: textViewDidBeginEditing then opens the panel if there is text and otherwise
        // keeps the small square until something is typed.
        doShow();
    } else {
        // Anywhere on the folded square, the draft's words too: as the "+" does.
        doShow();
        // Comes after the focus, because textViewDidBeginEditing puts an empty input into
        // FieldHidden; this call then opens the panel.
        showTextField();
    }
}

void AlphaInput::touchesCancelled(const TouchSet& touches, TouchEvent* event)
{
    if (fieldState_ == FieldPanel)
        View::touchesCancelled(touches, event);
}

// ---- typing

bool AlphaInput::checkResize(const QString& newText)
{
    // newText is the text to come, while the text view may still hold the old one. From empty to
    // "a" opens the panel; from "a" to "ab" in an open panel changes nothing and answers false;
    // from "a" to empty goes on to ask the delegate.
    if ((!textView_->hasText() || fieldState_ == FieldMinimized) && !newText.isEmpty()) {
        setFieldState(FieldPanel);
        return true;
    }
    if (!newText.isEmpty())
        return false;
    // Without a delegate, or when it agrees, an emptied input shrinks to the small square.
    // Otherwise a folded one stays folded and the other states go to the panel.
    if (delegate_ == nullptr || delegate_->hideFieldIfEmpty())
        setFieldState(FieldHidden);
    else if (fieldState_ != FieldMinimized)
        setFieldState(FieldPanel);
    return true;
}

bool AlphaInput::isFoldedDraft() const
{
    return fieldState_ == FieldMinimized && textView_->hasText();
}

void AlphaInput::unfoldDraft(const QString& typed)
{
    QString text = textView_->text();
    // What is typed now was not meant as the end of a draft the user could not see: it starts a
    // line of its own, and no key is lost.
    if (!typed.isEmpty() && !isLineBreak(typed)) {
        // A draft "Hi" and a typed "x" become "Hi\nx" with the caret at 4; a draft that already
        // ends in a line break gets no second one.
        if (!text.endsWith(QLatin1Char('\n')))
            text += QLatin1Char('\n');
        text += typed;
        textView_->setText(text);
    }
    textView_->setSelectedRange({text.size(), 0});
    setFieldState(FieldPanel);
}

// Enters the folded state again, so that its width and words follow the current text. Before the
// first layout there is nothing to refresh.
void AlphaInput::refreshFolded()
{
    if (fieldState_ == FieldMinimized && initialized_)
        setFieldState(FieldMinimized);
}

void AlphaInput::typeIn(const QString& typed)
{
    // Asked before doShow, because gaining the focus can run textViewDidBeginEditing, which opens
    // the panel and would hide that the draft was folded.
    const bool folded = isFoldedDraft();
    doShow();
    // Taken for the input even where its responder state survived the focus going elsewhere.
    if (QWidget* editor = textView_->editor(); editor != nullptr && !editor->hasFocus())
        editor->setFocus(Qt::OtherFocusReason);
    if (folded) {
        unfoldDraft(typed);
        return;
    }
    if (typed.isEmpty())
        return;
    // Appended at the end wherever the caret is: an open "Hi" and a typed "x" give "Hix".
    const QString text = textView_->text() + typed;
    textView_->setText(text);
    textView_->setSelectedRange({text.size(), 0});
    showField();
}

// Lays the current state out for the owner's present size at once, without animation.
// setFieldState sets the alpha to 1, so a faded input gets its own value back, and the animation
// switch returns to what the caller had, not simply to on.
void AlphaInput::fitToOwner()
{
    if (!initialized_)
        return;
    const qreal shown = alpha();
    const bool animations = View::areAnimationsEnabled();
    View::setAnimationsEnabled(false);
    setFieldState(fieldState_);
    View::setAnimationsEnabled(animations);
    setAlpha(shown);
}

// Decides on a change before the text view makes it: true lets the text view apply it, false means
// it was dealt with here or dropped. The folded draft is tested first, so a Return on one opens it
// and does not send it.
bool AlphaInput::shouldChangeTextInRange(TextView*, TextRange range, const QString& replacement)
{
    try {
        // A deletion has an empty replacement and goes on to checkResize, which opens the panel if
        // text remains.
        if (isFoldedDraft() && !replacement.isEmpty()) {
            // The first key typed into a folded draft shows it; Return sends only what was seen.
            unfoldDraft(replacement);
            return false;
        }
        // A line break for which isLineBreakKey answers true falls through and enters the text
        // like any character.
        if (isLineBreak(replacement) && !ReturnKeyRepeatFilter::isLineBreakKey(textView_->editor())) {
            if (textView_->hasText()) {
                // The message is the text as it stands at this Return: keys already queued behind
                // it run before the send and belong to the next message.
                taken_.push_back(textView_->text());
                textView_->setText(QString());
                RunLoop::performLater(lifetime_, QStringLiteral("finishEditing"), 0,
                                      [this] { doFireFinishEditing(); });
                return false;
            }
            // Only a Return in an empty input gets here, so one that took a text is not the first
            // of a pair. After a double Return the time goes back to 0, and a third quick one
            // starts a new pair.
            const double t = SteadyClock::now();
            if (t - lastEnterTs_ < kDoubleEnterSeconds) {
                RunLoop::performLater(lifetime_, QStringLiteral("doubleEnter"), 0,
                                      [this] { doFireDoubleEnter(); });
                lastEnterTs_ = 0;
            } else {
                lastEnterTs_ = t;
            }
            return false;
        }
        // The text view still holds the old text, so the coming one is worked out here to settle
        // the state before the change is made.
        checkResize(TextEditChange{range, replacement}.applyTo(textView_->text()));
        return true;
    } catch (const std::exception& e) {
        // The exception ends here and does not reach the text view; the change is dropped.
        Log::error(QStringLiteral("unexpected exception text field, replacementText=%1").arg(replacement),
                   &e);
        return false;
    }
}

// The text has already changed here, so an emptied input is judged by what it now holds, and a
// folded one gets its width anew.
void AlphaInput::textViewDidChange(TextView*)
{
    if (!textView_->hasText())
        checkResize(QString());
    else
        refreshFolded();
    if (delegate_ != nullptr)
        delegate_->didChangeText();
}

// setFieldState also reports a begin when it opens the panel, so one gain of focus can reach the
// delegate twice.
void AlphaInput::textViewDidBeginEditing(TextView*)
{
    if (delegate_ != nullptr)
        delegate_->didBeginEditing();
    setFieldState(textView_->hasText() ? FieldPanel : FieldHidden);
}

void AlphaInput::textViewDidEndEditing(TextView*)
{
    // Only over the panel: outside it the text must stay beyond the square's edge, unseen.
    if (fieldState_ == FieldPanel)
        textView_->setFrame(QRectF(0, 0, 320, 30));
}

// With "A" and "B" taken and "c" typed since, the delegate finds "A" in the input. If it empties
// the input, "c" comes back and "B" stays in taken_. If "A" is still there afterwards, the input
// becomes "A\nB\nc" and nothing is left queued. Without a delegate the text counts as not taken.
void AlphaInput::doFireFinishEditing()
{
    if (taken_.empty())
        return;
    // The owner sends what the input holds: for this call that is the text taken at its Return,
    // and what was typed since waits aside.
    const QString typedSince = textView_->text();
    textView_->setText(taken_.front());
    taken_.pop_front();
    const auto putBack = [this, typedSince] {
        // A text the owner did not take stays, and the texts behind it wait with it, in order,
        // each on a line of its own.
        QStringList texts;
        // Text left in the input after the call is the only sign that the owner did not take it.
        if (textView_->hasText()) {
            texts << textView_->text();
            texts.append(QStringList(taken_.begin(), taken_.end()));
            taken_.clear();
            RunLoop::cancel(lifetime_, QStringLiteral("finishEditing"));
        }
        if (!typedSince.isEmpty())
            texts << typedSince;
        textView_->setText(texts.join(QLatin1Char('\n')));
    };
    // The restore runs on both ways out, so an exception from the delegate does not lose what was
    // typed since.
    try {
        if (delegate_ != nullptr)
            delegate_->didFinishEditing();
    } catch (...) {
        putBack();
        throw;
    }
    putBack();
}

void AlphaInput::doFireDoubleEnter()
{
    if (delegate_ != nullptr)
        delegate_->didDoubleEnter();
}
