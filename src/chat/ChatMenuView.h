#pragma once

#include "platform/ui/ScrollView.h"
#include "platform/ui/View.h"

#include <QString>

#include <memory>

class Button;
class ChatLabel;
class ChatSwitchPanel;
class ChatWindows;
class DrawerChatWindow;
class ImageView;
class PageControl;

// The chat drawer: a translucent black bar that slides down over the top of a chat window with
// five actions (e-mail the chat, photo, voice note, location, end the chat) and, below them, a
// paged strip of the user's other open chats. Touching a chat names it in place of the actions;
// letting go on it closes the drawer and switches to that chat. Only the small-screen chat title
// opens it, so on the tablet it stays hidden above its window. It holds its window weakly: the
// window owns the drawer.
class ChatMenuView : public View, private ScrollViewDelegate {
public:
    static constexpr qreal kButtonRowHeight = 50;
    static constexpr qreal kStripWidth = 240;
    static constexpr qreal kStripHeight = 92;
    static constexpr qreal kLabelWidth = 240;
    static constexpr qreal kPageDotWidth = 40;

    // The chat windows answer which chats have windows and which one shows; the drawer does not
    // keep them alive, and without them lists no chats and switches to none.
    explicit ChatMenuView(std::weak_ptr<ChatWindows> windows);
    ~ChatMenuView() override;

    std::shared_ptr<ChatWindows> chatWindows() const { return windows_.lock(); }

    std::shared_ptr<DrawerChatWindow> chatController() const { return chatController_.lock(); }
    // Keeps the window and reloads the strip from its first page.
    void setChatController(const std::shared_ptr<DrawerChatWindow>& window);

    // 50 points with one open chat or none, 120 while the others fit one page, else 140.
    static qreal calculateFrameHeight();
    // The strip is rebuilt at the next layout; the frame follows the window's width and the
    // number of chats. Without keepPage the strip goes back to its first page.
    void invalidateData(bool keepPage);
    bool isDirty() const { return dirty_; }
    // Shown: at the top of the window, opaque; hidden: its own height above it, transparent.
    void setShown(bool shown);
    // In a view, its bottom edge below the top.
    bool isShown() const;

    // Switches the own window, when it is on screen, to another one.
    void switchToChat(const std::shared_ptr<DrawerChatWindow>& window);
    bool isActiveChat(const DrawerChatWindow* window) const;
    // A chat button lit up or went dark: the label names its chat, or no longer.
    void updateSelected(const std::shared_ptr<DrawerChatWindow>& window);
    void updateUnselected(const DrawerChatWindow* window);
    // The label shows while it names a chat, the action buttons while it does not.
    void updateLabelsAndButtonsAlphaAnimated(bool animated);
    // Refills the strip when it is dirty: the other threads of a thread, else the other chats,
    // unread first, then the most recently shown.
    void updateChats();
    // The page control was tapped: the strip scrolls to its page.
    void pageChanged();

    Button* emailButton() const { return emailButton_.get(); }
    Button* cameraButton() const { return cameraButton_.get(); }
    Button* recorderButton() const { return recorderButton_.get(); }
    Button* locationButton() const { return locationButton_.get(); }
    Button* trashButton() const { return trashButton_.get(); }
    PageControl* pageControl() const { return pageControl_.get(); }
    ScrollView* chatsScroll() const { return chatsScroll_.get(); }
    ChatLabel* chatLabel() const { return chatLabel_.get(); }
    ChatSwitchPanel* chatSwitchPanel() const { return chatSwitchPanel_.get(); }
    ImageView* drawerHandle() const { return drawerHandle_.get(); }
    View* bottomBorder() const { return bottomBorder_.get(); }

    void layoutSubviews() override;

private:
    std::shared_ptr<Button> makeButton(const QString& image, void (DrawerChatWindow::*action)(View*));
    void positionButton(Button& button, int column, int maxColumn);
    void scrollViewDidScroll(ScrollView* scrollView) override;
    void scrollViewDidEndDecelerating(ScrollView* scrollView) override;
    void scrollViewDidEndScrollingAnimation(ScrollView* scrollView) override;

    const std::weak_ptr<ChatWindows> windows_;
    std::weak_ptr<DrawerChatWindow> chatController_;
    std::shared_ptr<Button> trashButton_;
    std::shared_ptr<Button> emailButton_;
    std::shared_ptr<Button> cameraButton_;
    std::shared_ptr<Button> recorderButton_;
    std::shared_ptr<Button> locationButton_;
    std::shared_ptr<PageControl> pageControl_;
    bool pageControlUsed_ = false;
    std::shared_ptr<ScrollView> chatsScroll_;
    std::shared_ptr<ChatLabel> chatLabel_;
    std::shared_ptr<ChatSwitchPanel> chatSwitchPanel_;
    std::shared_ptr<ImageView> drawerHandle_;
    QString handleName_;
    std::shared_ptr<View> bottomBorder_;
    bool dirty_ = false;
};
