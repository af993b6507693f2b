/*
 * Lays out the chat drawer: a row of action buttons, a paged strip of chats with its page control,
 * and the label naming the chat under the finger. invalidateData resizes the view and sets dirty_;
 * the next layoutSubviews rebuilds the strip through updateChats and places everything from the
 * result. Button actions go to the window given to setChatController, held weakly, so they do
 * nothing once it is gone. Whether chatLabel_ has a window decides between label and buttons, and
 * pageControlUsed_ decides whether scrolling may move the page dots.
 */
#include "chat/ChatMenuView.h"

#include "chat/ChatLabel.h"
#include "chat/ChatSwitchPanel.h"
#include "chat/ChatWindows.h"
#include "chat/DrawerChatWindow.h"
#include "foundation/Log.h"
#include "model/ChatStream.h"
#include "model/Thread.h"
#include "model/User.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/PageControl.h"
#include "platform/ui/Window.h"
#include "shell/UICache.h"

#include <algorithm>
#include <cmath>

ChatMenuView::ChatMenuView(std::weak_ptr<ChatWindows> windows) : windows_(std::move(windows))
{
    setAutoresizingMask(FlexibleWidth | FlexibleBottomMargin);
    setBackgroundColor(UICache::colorWithWhite(0, 0.5f));
    setOpaque(false);

    trashButton_ = makeButton(QStringLiteral("btn_trash.png"), &DrawerChatWindow::closeChat);
    locationButton_ = makeButton(QStringLiteral("btn_gps.png"), &DrawerChatWindow::sendLocation);
    cameraButton_ = makeButton(QStringLiteral("btn_camera.png"), &DrawerChatWindow::sendPhoto);
    recorderButton_ = makeButton(QStringLiteral("btn_mic.png"), &DrawerChatWindow::sendVoiceNote);
    emailButton_ = makeButton(QStringLiteral("btn_email.png"), &DrawerChatWindow::emailChat);

    chatLabel_ = std::make_shared<ChatLabel>();
    addSubview(chatLabel_);

    chatsScroll_ = std::make_shared<ScrollView>();
    chatsScroll_->setBackgroundColor(Color::clearColor());
    chatsScroll_->setShowsHorizontalScrollIndicator(false);
    chatsScroll_->setShowsVerticalScrollIndicator(false);
    chatsScroll_->setPagingEnabled(true);
    chatsScroll_->setDelegate(this);
    chatsScroll_->setDelaysContentTouches(true);
    chatsScroll_->setCanCancelContentTouches(false);
    chatSwitchPanel_ = std::make_shared<ChatSwitchPanel>(this);
    chatsScroll_->addSubview(chatSwitchPanel_);
    addSubview(chatsScroll_);

    pageControl_ = std::make_shared<PageControl>();
    pageControl_->addAction(ControlEventTouchUpInside, [this] { pageChanged(); });
    addSubview(pageControl_);

    bottomBorder_ = std::make_shared<View>();
    bottomBorder_->setBackgroundColor(Color::blackColor());
    addSubview(bottomBorder_);

    handleName_ = QStringLiteral("drawer_handle.png");
    drawerHandle_ = std::make_shared<ImageView>(Image::named(handleName_));
    addSubview(drawerHandle_);

    updateLabelsAndButtonsAlphaAnimated(false);
    InstanceCount::created("ChatMenuView");
}

ChatMenuView::~ChatMenuView()
{
    // The delegate is a plain pointer to this view; it is cleared so that a scroll view held
    // elsewhere cannot call into it after destruction.
    chatsScroll_->setDelegate(nullptr);
    InstanceCount::destroyed("ChatMenuView");
}

std::shared_ptr<Button> ChatMenuView::makeButton(const QString& image,
                                                 void (DrawerChatWindow::*action)(View*))
{
    auto button = Button::buttonWithType(ButtonType::Custom);
    button->setShowsTouchWhenHighlighted(true);
    button->setImage(Image::named(image));
    // A raw pointer, because an owning one inside the button's own action would keep the button
    // alive for ever. The window is looked up at the tap, so the button follows later calls of
    // setChatController.
    Button* sender = button.get();
    button->addAction(ControlEventTouchUpInside, [this, sender, action] {
        if (const std::shared_ptr<DrawerChatWindow> window = chatController_.lock())
            ((*window).*action)(sender);
    });
    addSubview(button);
    return button;
}

void ChatMenuView::setChatController(const std::shared_ptr<DrawerChatWindow>& window)
{
    chatController_ = window;
    invalidateData(false);
}

qreal ChatMenuView::calculateFrameHeight()
{
    // Integer division sets the steps below: 0 or 1 chats give 50, 2 to 4 give 120 (5 / 3 = 1),
    // and 5 or more give 140 (6 / 3 = 2).
    const int chats = user().viewableChatCount();
    if (chats <= 1)
        return 50;
    if ((chats + 1) / 3 <= 1)
        return 120;
    return 140;
}

void ChatMenuView::invalidateData(bool keepPage)
{
    dirty_ = true;
    const qreal height = calculateFrameHeight();
    const std::shared_ptr<DrawerChatWindow> window = chatController_.lock();
    const View* host = window ? window->drawerHostView() : nullptr;
    const qreal width = host != nullptr ? host->bounds().width() : frame().width();
    // isShown() is evaluated on the old frame, before this call replaces it. A hidden drawer is
    // moved up by its new height: 120 high, it lies from -120 to 0 and still counts as hidden.
    setFrame(QRectF(0, isShown() ? 0 : -height, width, height));
    setNeedsLayout();
    if (!keepPage) {
        chatsScroll_->setContentOffset(QPointF(0, 0));
        pageControl_->setCurrentPage(0);
    }
}

void ChatMenuView::setShown(bool shown)
{
    const QRectF f = frame();
    setFrame(QRectF(f.x(), shown ? 0 : -f.height(), f.width(), f.height()));
    setAlpha(shown ? 1 : 0);
}

bool ChatMenuView::isShown() const
{
    // There is no flag: being shown is read from the frame, so code that hides the drawer must
    // leave its bottom at 0 or less.
    return superview() != nullptr && frame().bottom() > 0;
}

void ChatMenuView::switchToChat(const std::shared_ptr<DrawerChatWindow>& window)
{
    const std::shared_ptr<DrawerChatWindow> own = chatController_.lock();
    const std::shared_ptr<ChatWindows> windows = windows_.lock();
    // Nothing happens for the chat already open, or when this drawer's window is no longer the
    // visible one.
    if (!own || !window || window == own || !windows || !windows->isVisibleViewController(own.get()))
        return;
    own->switchToChat(window);
}

bool ChatMenuView::isActiveChat(const DrawerChatWindow* window) const
{
    const std::shared_ptr<DrawerChatWindow> own = chatController_.lock();
    return own && own.get() == window;
}

void ChatMenuView::updateSelected(const std::shared_ptr<DrawerChatWindow>& window)
{
    // The label must be set before the alphas are worked out, as they depend on whether it has a
    // window.
    if (!chatLabel_->isShowing(window.get()))
        chatLabel_->setChatController(window);
    updateLabelsAndButtonsAlphaAnimated(true);
}

void ChatMenuView::updateUnselected(const DrawerChatWindow* window)
{
    // Clears the label only if it still names this window: when the next chat is selected before
    // this one is unselected, the new name stays.
    if (chatLabel_->isShowing(window))
        chatLabel_->setChatController(nullptr);
    updateLabelsAndButtonsAlphaAnimated(true);
}

void ChatMenuView::updateLabelsAndButtonsAlphaAnimated(bool animated)
{
    const auto apply = [this] {
        const bool naming = chatLabel_->chatController() != nullptr;
        chatLabel_->setAlpha(naming ? 1 : 0);
        for (Button* button : {emailButton_.get(), cameraButton_.get(), recorderButton_.get(),
                               locationButton_.get(), trashButton_.get()})
            button->setAlpha(naming ? 0 : 1);
    };
    if (animated)
        View::animate(View::kDefaultAnimationDuration, apply);
    else
        apply();
}

void ChatMenuView::updateChats()
{
    if (!dirty_)
        return;
    const std::shared_ptr<DrawerChatWindow> window = chatController_.lock();
    const std::shared_ptr<ChatStream> own = window ? window->chatStream() : nullptr;
    QList<std::shared_ptr<ChatStream>> chats;
    // A thread's drawer offers only threads, any other chat's the viewable chats.
    if (own && own->isThread()) {
        for (const std::shared_ptr<Thread>& thread : user().allThreads())
            chats.append(thread);
    } else {
        chats = user().viewableChats();
    }
    // Stable, so chats that compare equal keep the order they came in.
    std::stable_sort(chats.begin(), chats.end(), [](const auto& a, const auto& b) {
        return a->compareByUnreadThenLastDisplayTimeLatestFirst(b.get()) == OrderedAscending;
    });
    // Taken before the strip is rebuilt and put back after the new content size is set, so a
    // rebuild keeps the page. invalidateData(false) has already made it 0 when the first page is
    // wanted.
    const QPointF offset = chatsScroll_->contentOffset();
    chatSwitchPanel_->setChats(chats);
    chatsScroll_->setContentSize(chatSwitchPanel_->frame().size());
    chatsScroll_->setContentOffset(offset);
    dirty_ = false;
}

void ChatMenuView::positionButton(Button& button, int column, int maxColumn)
{
    const qreal width = bounds().width();
    const QSizeF image = button.currentImage().size();
    const QSizeF size(image.width() + 20, image.height() + 20);
    // At a width of 320 the step is 70 and the centres are 20, 90, 160, 230 and 300. The frame
    // leaves 10 points around the image on each side.
    qreal x = 20 + column * (width - 40) / 4;
    if (column == 0)
        x = 20;
    else if (column == maxColumn)
        x = width - 20;
    button.setFrame(QRectF(0, 0, size.width(), size.height()));
    button.setCenter(QPointF(std::floor(x), std::floor(kButtonRowHeight / 2)));
}

void ChatMenuView::layoutSubviews()
{
    const QRectF b = bounds();
    const qreal width = b.width();
    positionButton(*emailButton_, 0, 4);
    positionButton(*cameraButton_, 1, 4);
    positionButton(*recorderButton_, 2, 4);
    positionButton(*locationButton_, 3, 4);
    positionButton(*trashButton_, 4, 4);

    // Must come before the button count and strip width are read, as both can change with a
    // rebuild.
    updateChats();

    int pages = 0;
    const int buttons = int(chatSwitchPanel_->buttons().size());
    if (buttons > 0) {
        const qreal stripWidth = std::min(chatSwitchPanel_->frame().width(), kStripWidth);
        chatsScroll_->setFrame(QRectF(std::floor((width - stripWidth) / 2), 30, stripWidth, kStripHeight));
        chatsScroll_->setContentInset({10, 0, 10, 0});
        // Rounds up to pages of three: 3 buttons make 1 page, 4 make 2.
        pages = (buttons + 2) / 3;
        chatLabel_->setFrame(QRectF((width - kLabelWidth) / 2, 14, kLabelWidth, 20));
    } else {
        chatsScroll_->setFrame(QRectF());
        chatLabel_->setFrame(QRectF());
    }
    pageControl_->setNumberOfPages(pages);
    // A single page needs no dots, so the control then gets an empty frame.
    if (pages >= 2)
        pageControl_->setFrame(QRectF((width - pages * kPageDotWidth) / 2, 116, pages * kPageDotWidth, 16));
    else
        pageControl_->setFrame(QRectF());

    const Window* shownIn = window();
    const bool portrait =
        shownIn == nullptr || interfaceOrientationIsPortrait(shownIn->interfaceOrientation());
    const QString handle =
        portrait ? QStringLiteral("drawer_handle.png") : QStringLiteral("drawer_handle_landscape.png");
    // The name is compared so that a layout pass sets a new image only when the orientation calls
    // for the other one.
    if (handle != handleName_) {
        handleName_ = handle;
        drawerHandle_->setImage(Image::named(handle));
    }
    const QSizeF handleSize = drawerHandle_->image().size();
    drawerHandle_->setFrame(QRectF(std::floor((width - handleSize.width()) / 2),
                                   b.bottom() - handleSize.height(), handleSize.width(),
                                   handleSize.height()));
    bottomBorder_->setFrame(QRectF(0, b.bottom() - 1, width, 1));
}

void ChatMenuView::pageChanged()
{
    // Marked first: a scroll that ends at once has already cleared the mark when it returns.
    pageControlUsed_ = true;
    chatsScroll_->scrollRectToVisible(
        QRectF(pageControl_->currentPage() * kStripWidth, 0, kStripWidth, ChatSwitchPanel::kHeight), true);
}

void ChatMenuView::scrollViewDidScroll(ScrollView* scrollView)
{
    // While the page control's own scroll runs, the pages it passes must not be written back to
    // it.
    if (pageControlUsed_)
        return;
    const qreal pageWidth = scrollView->bounds().width();
    if (pageWidth <= 0)
        return;
    // Rounds to the nearest page: with pages 240 wide an offset of 119 gives floor(-1 / 240) + 1 =
    // 0, and 120 gives 0 + 1 = 1.
    pageControl_->setCurrentPage(
        int(std::floor((scrollView->contentOffset().x() - pageWidth / 2) / pageWidth)) + 1);
}

void ChatMenuView::scrollViewDidEndDecelerating(ScrollView*)
{
    // The mark is cleared here too, so one still set when a flick comes to rest does not hold the
    // page dots back.
    pageControlUsed_ = false;
}

void ChatMenuView::scrollViewDidEndScrollingAnimation(ScrollView*)
{
    // The page control's scroll has arrived: the strip's own scrolling moves the page again.
    pageControlUsed_ = false;
}
