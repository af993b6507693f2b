#pragma once

#include "platform/ui/ViewController.h"
#include "shell/ChatsContainerInterface.h"

class Label;
class Toolbar;

// The chats pane until the chat screens bring theirs: a toolbar (with the buddy-list item in
// portrait) over the chat window on show, or a note that no chat is open.
class PlaceholderChatsContainer : public ViewController, public ChatsContainerInterface {
public:
    PlaceholderChatsContainer();
    ~PlaceholderChatsContainer() override;

    ViewController& viewController() override { return *this; }
    void showPopoverButtonItem(const std::shared_ptr<BarButtonItem>& item) override;
    void removePopoverButtonItem() override;
    void showChatController(const std::shared_ptr<ChatControllerInterface>& controller,
                            ViewController* from) override;
    std::shared_ptr<ChatControllerInterface> visibleChatController() const override { return visible_; }
    void launchPopoverFromAccountsBarButtonItem(BarButtonItem* item) override;

    void loadView() override;
    Toolbar* toolbar() const { return toolbar_.get(); }

protected:
    std::vector<ViewController*> shownChildViewControllers() const override;

private:
    void updateToolbar();
    void placeChat();
    void applyTheme();

    std::shared_ptr<Toolbar> toolbar_;
    std::shared_ptr<Label> emptyNote_;
    std::shared_ptr<BarButtonItem> popoverItem_;
    std::shared_ptr<ChatControllerInterface> visible_;
};
