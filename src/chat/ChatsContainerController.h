#pragma once

#include "platform/ui/ActionSheet.h"
#include "platform/ui/ControllerTypes.h"
#include "shell/ChatsContainerInterface.h"
#include "shell/UIViewPelluneController.h"

#include <QObject>
#include <QPointer>

#include <memory>
#include <vector>

class BarButtonItem;
class BorderView;
class ChatController;
class ChatHeadingView;
class ChatListColumn;
class Label;
class Navigator;
class NavigationController;
class Notification;
struct KeyboardChange;
class PopoverController;
class SplitCornersView;
class Toolbar;

// The chats pane, the detail side of the application's split view: the chat panel (a toolbar
// with the chat's heading, attach and manage buttons over the chat window shown) beside the
// 256-point chat-list column (a toolbar with compose, settings and accounts over the chat
// list). It shows one chat window at a time, swapping them with a short fade, owns the sheets
// and popovers of both toolbars and keeps only one of them open, and passes the keyboard and
// rotation events on to the window shown and the chat list.
class ChatsContainerController : public UIViewPelluneController, public ChatsContainerInterface {
public:
    static constexpr qreal kChatListWidth = 256;
    static constexpr qreal kNarrowChatListWidth = 200;
    // The chat list's width in a pane of that width.
    static qreal chatListWidth(qreal paneWidth);
    static constexpr double kFadeSeconds = 0.15;
    static constexpr qreal kButtonImageSide = 28;

    // The navigator is handed to the forms the pane opens.
    explicit ChatsContainerController(std::shared_ptr<Navigator> navigator);
    ~ChatsContainerController() override;

    // The chat list of the column; none leaves the column empty.
    void setChatListController(const std::shared_ptr<ViewController>& list);
    ViewController* chatListController() const { return chatList_.get(); }
    // The account list the accounts popover shows; without one, the application's.
    void setAccountListController(const std::shared_ptr<ViewController>& list);
    std::shared_ptr<ViewController> accountListController() const;

    // ChatsContainerInterface
    ViewController& viewController() override { return *this; }
    // Nothing when the window shows already; none shows the bare wallpaper.
    void showChatController(const std::shared_ptr<ChatControllerInterface>& controller,
                            ViewController* from) override;
    std::shared_ptr<ChatControllerInterface> visibleChatController() const override;
    // The item that opens the buddy list in portrait: first on the chat toolbar while kept.
    void showPopoverButtonItem(const std::shared_ptr<BarButtonItem>& item) override;
    void removePopoverButtonItem() override;
    // The accounts popover, from the item or the pane's own accounts button.
    void launchPopoverFromAccountsBarButtonItem(BarButtonItem* item) override;

    void showChatWindow(const std::shared_ptr<ChatController>& controller, ViewController* from);
    const std::shared_ptr<ChatController>& visibleChatWindow() const { return current_; }
    bool isVisibleViewController(const ViewController* controller);
    // A popover of another screen from the settings button.
    void launchPopoverFromSettingsBarButtonItem(PopoverController* popover);
    // Contact or room details in the details popover, pointing at the view.
    bool showBuddyInfoController(const std::shared_ptr<ViewController>& controller, View* fromView) override;
    View* multiChatViewIncludingBars();

    // Toolbar actions.
    void composeNewChat(BarButtonItem* sender);
    void manageChat(BarButtonItem* sender);
    void attachToChat(BarButtonItem* sender);
    void popoverAccounts(BarButtonItem* sender);
    void popoverSettings(BarButtonItem* sender);
    void showBuddyInfo(ChatHeadingView* heading);
    void launchNewChat();
    void launchNewSMS();
    void launchJoinChatRoom();
    void endChat();
    void emailChat(BarButtonItem* sender);
    void sendVoiceNote(BarButtonItem* sender);
    void sendPhoto(BarButtonItem* sender);
    void doShowBuddyInfoPopover(const std::shared_ptr<ViewController>& controller, const QRectF& rect,
                                View* view, PopoverArrowDirections directions);

    void onKeyboardNotice(const KeyboardChange& change, int notice);
    void onNumberOfChatsChanged();
    void onPopoverLaunching(const Notification& notification);
    void onWallpaperChanged();
    // The window the pane sits in became active or left the minimised state: the chat shown
    // counts as read.
    void onWindowActivated();

    // The parts, for tests and screenshots.
    BorderView* chatPanel() const { return chatPanelView_.get(); }
    Toolbar* chatToolbar() const;
    Toolbar* columnToolbar() const { return toolbar_.get(); }
    Label* noChatsLabel() const { return noChatsLabel_.get(); }
    ChatHeadingView* headingView() const { return heading_.get(); }
    View* chatListView() const { return chatListView_.get(); }
    BarButtonItem* composeItem() const { return composeItem_.get(); }
    BarButtonItem* settingsItem() const { return settingsItem_.get(); }
    BarButtonItem* accountsItem() const { return accountsItem_.get(); }
    BarButtonItem* manageItem() const { return manageChatItem_.get(); }
    BarButtonItem* attachItem() const { return attachItem_.get(); }
    BarButtonItem* popoverItem() const { return popoverItem_.get(); }
    ActionSheet* composeSheet() const { return composeActionSheet_.get(); }
    ActionSheet* manageSheet() const { return manageActionSheet_.get(); }
    ActionSheet* attachSheet() const { return sendPhotoActionSheet_.get(); }
    PopoverController* accountsPopover() const { return acctsPopover_.get(); }
    PopoverController* settingsPopover() const { return settingsPopover_.get(); }
    PopoverController* detailsPopover() const { return buddyInfoPopover_.get(); }

    void loadView() override;
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void willRotateToInterfaceOrientation(InterfaceOrientation orientation, double duration) override;
    void didRotateFromInterfaceOrientation(InterfaceOrientation fromOrientation) override;

protected:
    std::vector<ViewController*> shownChildViewControllers() const override;

private:
    const std::shared_ptr<Navigator> navigator_;
    class WindowWatch;

    static std::shared_ptr<ActionSheet> newSheet();
    void updateChatToolbar();
    void showSheet(ActionSheet& sheet, BarButtonItem* sender);
    void letToolbarsThrough(PopoverController* popover);
    void watchWindow();
    void layoutColumns();
    // Keys the window's screens left unused: Ctrl+Tab and Ctrl+Page Down (with Shift, Page Up)
    // show the next (previous) chat of the list, Ctrl+F finds a contact.
    void installShortcuts();
    bool shortcut(const KeyPress& key);
    // Whether keys typed now reach the shown chat's input (or the chat, or what is in front of
    // it, takes them as they come).
    bool keysReachShownChat() const;
    // The window's keys wait until they do.
    void holdKeysForShownChat();

    std::shared_ptr<ViewController> chatList_;
    std::shared_ptr<Toolbar> toolbar_;
    std::shared_ptr<BarButtonItem> popoverItem_;
    std::shared_ptr<BarButtonItem> accountsItem_;
    std::shared_ptr<BarButtonItem> settingsItem_;
    std::shared_ptr<BarButtonItem> composeItem_;
    std::shared_ptr<ViewController> accountList_;
    std::shared_ptr<PopoverController> acctsPopover_;
    std::shared_ptr<NavigationController> acctsNav_;
    std::shared_ptr<PopoverController> settingsPopover_;
    std::shared_ptr<ActionSheet> composeActionSheet_;
    std::shared_ptr<BarButtonItem> manageChatItem_;
    std::shared_ptr<BarButtonItem> attachItem_;
    std::shared_ptr<BarButtonItem> sendPhotoItem_;
    std::shared_ptr<BarButtonItem> voiceNoteItem_;
    std::shared_ptr<PopoverController> buddyInfoPopover_;
    std::shared_ptr<NavigationController> buddyInfoNav_;
    std::shared_ptr<ActionSheet> sendPhotoActionSheet_;
    std::shared_ptr<ActionSheet> manageActionSheet_;
    std::shared_ptr<PopoverController> voiceNotePopover_;
    std::shared_ptr<BorderView> chatPanelView_;
    std::shared_ptr<ChatController> current_;
    std::shared_ptr<Label> noChatsLabel_;
    std::vector<std::shared_ptr<SplitCornersView>> cornerViews_;
    std::shared_ptr<View> chatListView_;
    std::shared_ptr<ChatHeadingView> heading_;
    std::shared_ptr<BarButtonItem> headingItem_;
    QPointer<QObject> windowWatch_;
    std::shared_ptr<View> divider_;
};
