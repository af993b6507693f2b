#pragma once

#include <memory>

class BarButtonItem;
class ChatControllerInterface;
class View;
class ViewController;

// The chats pane, the split view's detail pane, as the application and the split view see it:
// the chat screens' chats container implements it, and until it exists a bare pane does
// (PlaceholderChatsContainer).
class ChatsContainerInterface {
public:
    virtual ~ChatsContainerInterface();

    virtual ViewController& viewController() = 0;
    // The item that opens the buddy list in portrait: kept, and put at the left end of the
    // pane's toolbar unless it is there already.
    virtual void showPopoverButtonItem(const std::shared_ptr<BarButtonItem>& item) = 0;
    // Takes the kept item off the toolbar; nothing when none is kept.
    virtual void removePopoverButtonItem() = 0;
    // Shows that chat window in the pane (nothing when it shows already); none leaves the pane
    // without a chat.
    virtual void showChatController(const std::shared_ptr<ChatControllerInterface>& controller,
                                    ViewController* from) = 0;
    virtual std::shared_ptr<ChatControllerInterface> visibleChatController() const = 0;
    // The accounts popover, from the item or, without one, from the pane's own accounts item.
    virtual void launchPopoverFromAccountsBarButtonItem(BarButtonItem* item) = 0;
    // A contact's details in the pane's details popover, pointing at that view, one open at a
    // time with the pane's other sheets; false when the pane has no such popover (a bare pane).
    virtual bool showBuddyInfoController(const std::shared_ptr<ViewController>& controller, View* fromView)
    {
        return false;
    }
};
