/*
 * Runs the shared emoticon panel from creation through sliding in and out to drawing. Showing it
 * takes the visible chat's service from the port, places the panel at the bottom of its parent,
 * and only then fills in missing buttons. A change of service or mode drops the buttons, and a
 * hidden panel waits until the next show to make new ones. An animated hide slides first and
 * leaves the real hiding to a delayed call, which a new show or a direct hide cancels.
 */
#include "content/EmoticonsPicker.h"

#include "content/Emoticon.h"
#include "content/EmoticonButton.h"
#include "content/Emoticons.h"
#include "content/EmoticonsPickerPort.h"
#include "foundation/Log.h"
#include "foundation/Util.h"
#include "platform/core/RunLoop.h"
#include "platform/graphics/Gradient.h"
#include "platform/graphics/Graphics.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"

namespace {

constexpr qreal kWideParent = 400;
constexpr qreal kWideHeight = 162;
constexpr qreal kNarrowHeight = 216;
// Names the pending delayed hide, so that showing or hiding the panel can cancel it.
const QString kHideKey = QStringLiteral("hide");

} // namespace

std::shared_ptr<EmoticonsPicker>& EmoticonsPicker::shared()
{
    // Kept for the life of the process, past the end of static destruction.
    static auto* picker = new std::shared_ptr<EmoticonsPicker>();
    return *picker;
}

EmoticonsPicker* EmoticonsPicker::sharedPicker()
{
    return shared().get();
}

EmoticonsPicker::EmoticonsPicker()
{
    setUp();
}

EmoticonsPicker::EmoticonsPicker(const QRectF& frame) : View(frame)
{
    setUp();
}

EmoticonsPicker::~EmoticonsPicker() = default;

void EmoticonsPicker::setUp()
{
    setOpaque(false);
    setBackgroundColor(Color::clearColor());

    scrollview_ = std::make_shared<ScrollView>();
    scrollview_->setBackgroundColor(Color::clearColor());
    scrollview_->setShowsHorizontalScrollIndicator(false);
    scrollview_->setShowsVerticalScrollIndicator(false);
    scrollview_->setDelaysContentTouches(true);
    scrollview_->setCanCancelContentTouches(false);
    addSubview(scrollview_);

    doneButton_ = Button::buttonWithType(ButtonType::Custom);
    doneButton_->setImage(Image::named(QStringLiteral("red_x.png")));
    doneButton_->sizeToFit();
    // Closes the shared panel through the class operation, whichever instance holds this button.
    doneButton_->addAction(ControlEventTouchUpInside, [] { hidePickerAnimated(); });
    addSubview(doneButton_);

    label_ = std::make_shared<Label>();
    label_->setFont(Font::boldSystemFont(13));
    label_->setTextColor(Color::blackColor());
    label_->setShadowColor(Color::lightGrayColor());
    label_->setShadowOffset(QSizeF(0, 1));
    label_->setTextAlignment(TextAlignment::Right);
    label_->setBackgroundColor(Color::clearColor());
    label_->setOpaque(false);
    addSubview(label_);

    selectedImageView_ = std::make_shared<ImageView>();
    addSubview(selectedImageView_);

    showAllButton_ = Button::buttonWithType(ButtonType::Custom);
    showAllButton_->setFont(Font::boldSystemFont(14));
    showAllButton_->setTitleColor(Color(0.1, 0.1, 0.9));
    showAllButton_->setTitleShadowColor(Color::fromWhite(0.8));
    showAllButton_->setTitleShadowOffset(QSizeF(0, 1));
    // The mode is read at the time of the tap, so one action serves both directions.
    showAllButton_->addAction(ControlEventTouchUpInside, [this] {
        if (serviceSpecific_)
            doShowAll();
        else
            doServiceSpecific();
    });
    addSubview(showAllButton_);
    updateToggle();
}

// With a null parent the panel is still made, only without a superview; showPickerAnimated looks
// for a place again later.
void EmoticonsPicker::initializeWithParent(View* parent)
{
    if (shared())
        return;
    shared() = std::make_shared<EmoticonsPicker>(QRectF());
    shared()->setHidden(true);
    if (parent != nullptr)
        parent->addSubview(shared());
}

bool EmoticonsPicker::isPickerHidden()
{
    return !shared() || shared()->isHidden();
}

void EmoticonsPicker::showPickerAnimated(bool animated)
{
    EmoticonsPickerPort* port = EmoticonsPickerPort::current();
    if (!shared())
        initializeWithParent(port != nullptr ? port->pickerParent() : nullptr);
    const std::shared_ptr<EmoticonsPicker> picker = shared();
    if (picker->superview() == nullptr) {
        // The view it was made in is gone: the screens' place now.
        View* parent = port != nullptr ? port->pickerParent() : nullptr;
        if (parent == nullptr) {
            Log::error(QStringLiteral("emoticon picker has no view to show in"));
            return;
        }
        parent->addSubview(picker);
    }
    // With no chat window on screen the panel keeps the service it had, and the keyboard is left
    // alone.
    const std::optional<int> chatService = port != nullptr ? port->visibleChatService() : std::nullopt;
    if (chatService)
        picker->setService(*chatService);

    // The panel sits flush with the parent's bottom edge. In a parent of 320 by 480 the height is
    // 216 and the top is at 264; the animated start, one height lower, is at 480, just out of
    // sight.
    const QRectF parentBounds = picker->superview()->bounds();
    const qreal height = parentBounds.width() > kWideParent ? kWideHeight : kNarrowHeight;
    const QRectF place(parentBounds.left(), parentBounds.bottom() - height, parentBounds.width(), height);
    // A hide still waiting from hidePickerAnimated would otherwise close the panel shortly after
    // it was shown again.
    RunLoop::cancel(picker->lifetime_, kHideKey);
    if (animated) {
        picker->setFrame(place.translated(0, height));
        // Layout comes before show, because makeButtons wraps its rows at the scroll view's width,
        // which layoutSubviews sets.
        picker->layoutIfNeeded();
        picker->show();
        View::animate(kSlideSeconds, kShowDelay, AnimationCurve::EaseInOut,
                      [&picker, place] { picker->setFrame(place); });
    } else {
        picker->setFrame(place);
        picker->layoutIfNeeded();
        picker->show();
    }
    // chatService has a value only when port is not null, so port needs no second test here.
    if (chatService)
        port->hideKeyboard();
}

void EmoticonsPicker::hidePickerAnimated()
{
    const std::shared_ptr<EmoticonsPicker> picker = shared();
    if (!picker || picker->isHidden())
        return;
    const QRectF frame = picker->frame();
    View::animate(kSlideSeconds, [&picker, frame] { picker->setFrame(frame.translated(0, frame.height())); });
    EmoticonsPickerPort* port = EmoticonsPickerPort::current();
    if (port != nullptr && port->visibleChatService())
        port->showKeyboard();
    // No keyboard notice comes on the desktop to hide the panel, so it hides itself either way.
    EmoticonsPicker* raw = picker.get();
    // The delay equals the slide's duration; hiding at once would make the panel vanish before it
    // had moved.
    RunLoop::performLater(picker->lifetime_, kHideKey, kSlideSeconds, [raw] { raw->hide(); });
}

void EmoticonsPicker::hidePicker()
{
    if (shared())
        shared()->hide();
}

// Uses alpha instead of the hidden flag, because showAfterRotation reads that flag to learn
// whether a panel was open. The result tells whether there was one to treat.
bool EmoticonsPicker::hideBeforeRotation()
{
    if (isPickerHidden())
        return false;
    shared()->setAlpha(0);
    return true;
}

bool EmoticonsPicker::showAfterRotation()
{
    if (isPickerHidden())
        return false;
    // Computes the frame anew from the parent's current bounds, while the panel is still
    // transparent.
    showPickerAnimated(false);
    shared()->setAlpha(1);
    return true;
}

void EmoticonsPicker::releaseForTesting()
{
    if (shared())
        shared()->removeFromSuperview();
    shared().reset();
}

void EmoticonsPicker::show()
{
    // Buttons are made only when there are none, so reopening with the same service and mode
    // reuses them.
    if (buttons_.empty())
        makeButtons();
    setNeedsDisplay();
    if (superview() != nullptr)
        superview()->bringSubviewToFront(this);
    setHidden(false);
}

void EmoticonsPicker::hide()
{
    RunLoop::cancel(lifetime_, kHideKey);
    setHidden(true);
}

// The same service returns early and keeps the buttons. For a hidden panel a change only empties
// the list, which makes the next show build from the new table.
void EmoticonsPicker::setService(int service)
{
    if (service == service_)
        return;
    service_ = service;
    removeButtons();
    if (!isHidden())
        makeButtons();
}

void EmoticonsPicker::setServiceSpecific(bool serviceSpecific)
{
    if (serviceSpecific != serviceSpecific_) {
        serviceSpecific_ = serviceSpecific;
        removeButtons();
        if (!isHidden())
            makeButtons();
    }
    // Runs even when the mode is unchanged; the title depends only on the current mode, so
    // repeating it does no harm.
    updateToggle();
}

void EmoticonsPicker::doServiceSpecific()
{
    setServiceSpecific(true);
}

void EmoticonsPicker::doShowAll()
{
    setServiceSpecific(false);
}

void EmoticonsPicker::updateToggle()
{
    // The title names what a tap will switch to, not the mode in force.
    if (serviceSpecific_)
        showAllButton_->setTitle(
            Util::localizedString(QStringLiteral("button.show.all"), QStringLiteral("Show All")));
    else
        showAllButton_->setTitle(Util::localizedString(QStringLiteral("button.current.account.only"),
                                                       QStringLiteral("Current Account Only")));
    showAllButton_->sizeToFit();
}

void EmoticonsPicker::setHighlightedEmoticon(const std::shared_ptr<Emoticon>& emoticon)
{
    if (!emoticon) {
        label_->setText(QString());
        selectedImageView_->setImage(Image());
    } else {
        // value(0) yields an empty string when the emoticon has no codes, where plain indexing
        // would be out of range.
        label_->setText(emoticon->escapes().value(0));
        selectedImageView_->setImage(emoticon->image());
    }
    // layoutSubviews keeps the picture's size and sets only its position, so the size must be
    // fitted before the layout is requested.
    selectedImageView_->sizeToFit();
    setNeedsLayout();
}

void EmoticonsPicker::removeButtons()
{
    // Clearing the list alone would not take the buttons out of the scroll view.
    for (const auto& button : buttons_)
        button->removeFromSuperview();
    buttons_.clear();
}

void EmoticonsPicker::makeButtons()
{
    removeButtons();
    for (const std::shared_ptr<Emoticon>& emoticon : Emoticons::emoticons(service_).emoticons()) {
        // Hidden rows are skipped only in the service's own mode; with the whole table shown they
        // get buttons too.
        if (serviceSpecific_ && emoticon->isHidden())
            continue;
        auto button = std::make_shared<EmoticonButton>(emoticon, this);
        buttons_.push_back(button);
        scrollview_->addSubview(button);
    }
    layoutButtons();
}

// Fills rows from left to right, and x back at 0 marks the start of a new row. With a width of
// 280, seven cells of 40 bring x to 280 and wrap it, so the eighth button lands at (0, 40); ten
// buttons give two rows and a content height of 80. Without buttons the content height is 0.
void EmoticonsPicker::layoutButtons()
{
    const qreal width = scrollview_->bounds().width();
    qreal x = 0;
    int rows = 0;
    for (const auto& button : buttons_) {
        if (x == 0)
            ++rows;
        button->setFrame(QRectF(x, (rows - 1) * kCellSize, kCellSize, kCellSize));
        x += kCellSize;
        if (x >= width)
            x = 0;
    }
    scrollview_->setContentSize(QSizeF(width, rows * kCellSize));
}

void EmoticonsPicker::layoutSubviews()
{
    const QRectF b = bounds();
    // Must precede layoutButtons, which reads the scroll view's width.
    scrollview_->setFrame(b.adjusted(20, 40, -20, -20));
    layoutButtons();
    const QSizeF done = doneButton_->frame().size();
    // Fixes the cross's bottom edge at 50 whatever its image's height: one 30 high starts at 20.
    doneButton_->setFrame(QRectF(b.right() - 30, 50 - done.height(), done.width(), done.height()));
    // Ends 80 from the right edge, which leaves 20 points between the code and the picture that
    // starts at 60.
    label_->setFrame(QRectF(b.right() - 200, 10, 120, 20));
    const QSizeF picture = selectedImageView_->frame().size();
    selectedImageView_->setFrame(QRectF(QPointF(b.right() - 60, 12), picture));
    showAllButton_->setFrame(QRectF(QPointF(20, 10), showAllButton_->frame().size()));
}

void EmoticonsPicker::drawRect(Graphics& g, const QRectF&)
{
    const QRectF b = bounds();
    g.saveGState();
    g.clipToRect(b);
    const Gradient gradient({Color(0.569, 0.6, 0.643), Color(0.263, 0.302, 0.357)});
    g.drawLinearGradient(gradient, b.topLeft(), b.bottomLeft());
    g.restoreGState();
    // Two lines, each one point high, cover the top of the gradient: a dark one and a lighter one
    // under it.
    g.setFillColor(Color(0.227, 0.243, 0.259));
    g.fillRect(QRectF(b.left(), b.top(), b.width(), 1));
    g.setFillColor(Color(0.698, 0.722, 0.749));
    g.fillRect(QRectF(b.left(), b.top() + 1, b.width(), 1));
    static const Image box = Image::named(QStringLiteral("rounded_box.png")).stretchable(20, 20);
    // These insets are 4 smaller than the scroll view's on each side, so the box shows as a border
    // around the buttons.
    box.drawInRect(g, b.adjusted(16, 36, -16, -16));
}
