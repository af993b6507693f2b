#pragma once

#include "platform/ui/SplitViewController.h"
#include "shell/PopoveredNav.h"

#include <memory>

class ChatControllerInterface;
class ChatsContainerInterface;
class NavigationController;
class Notification;
struct KeyboardChange;
class PopoverController;

// The root of the window: the buddy navigation (the groups list with the buddy list on top of
// it) as the master pane, 256 points wide, beside the chats pane. In portrait the master pane
// leaves the screen and the buddy-list item in the chats pane's toolbar opens it in a popover.
// It passes keyboard notices on to the buddy navigation's visible screen while that pane shows,
// closes its popover when any other popover or action sheet opens, and answers which screens
// are visible.
class PelluneSplitViewController : public SplitViewController, public SplitViewControllerDelegate {
public:
    static constexpr qreal kMasterWidth = 256;

    // The panes are the screens' when they bring them (through their ports), else bare ones.
    PelluneSplitViewController();
    ~PelluneSplitViewController() override;

    ChatsContainerInterface& chatsContainer() const { return *chatsContainer_; }
    NavigationController& buddyNavigation() const { return *buddyNav_; }
    BarButtonItem* buddyListButton() const { return buddyListButton_.get(); }
    // None until the button was first tapped.
    PopoverController* buddyListPopover() const { return blPopover_.get(); }

    void showChatController(const std::shared_ptr<ChatControllerInterface>& controller, ViewController* from);
    std::shared_ptr<ChatControllerInterface> visibleChatController() const;
    bool isVisibleViewController(const ViewController* controller);

    // The buddy-list button's action: opens the popover, or closes it when it shows.
    void popOverBuddyList();
    void onPopoverLaunching(const Notification& notification);
    void onKeyboardNotice(const KeyboardChange& change, PopoveredNav::KeyboardNotice notice);

    void splitViewControllerWillHideViewController(SplitViewController* splitViewController,
                                                   ViewController* master, BarButtonItem* barButtonItem,
                                                   PopoverController* popoverController) override;
    void splitViewControllerWillShowViewController(SplitViewController* splitViewController,
                                                   ViewController* master,
                                                   BarButtonItem* barButtonItem) override;
    void splitViewControllerPopoverWillPresentViewController(SplitViewController* splitViewController,
                                                             PopoverController* popoverController,
                                                             ViewController* master) override;

private:
    bool isInVisiblePopover(const ViewController* controller) const;

    std::shared_ptr<ChatsContainerInterface> chatsContainer_;
    std::shared_ptr<NavigationController> buddyNav_;
    std::shared_ptr<BarButtonItem> buddyListButton_;
    std::shared_ptr<PopoverController> blPopover_;
};
