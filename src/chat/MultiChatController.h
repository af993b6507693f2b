#pragma once

#include "chat/ChatListColumn.h"
#include "contacts/TabBarItem.h"
#include "platform/core/Lifetime.h"
#include "screenkit/AccountTileActionDelegate.h"
#include "shell/EditSelectionDelegate.h"
#include "shell/UITableViewPelluneController.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

class BarButtonItem;
class ChatHeading;
class ChatRoomInvite;
class ChatWindows;
class Navigator;

// The list of everything the user is talking in: every open room invitation, newest first, then
// every open chat with the latest message first, one section of one row each. A tap opens the
// chat (or, for an invitation, asks whether to accept it); a swipe, the row's context menu or
// the Delete key on the selected row ends the chat or declines the invitation. Rows keep
// themselves up to date; the list itself is rebuilt when chats come or go and after every
// message the application applies, at most once per run-loop turn.
//
// The table reads its rows from a snapshot taken at each reload, never from the model between
// reloads, and every index it asks about is checked. While a row's delete button is open (or
// the list is in its edit mode) changes wait until the edit ends.
class MultiChatController : public UITableViewPelluneController,
                            public ChatListColumn,
                            public AccountTileActionDelegate,
                            public EditSelectionDelegate {
public:
    using Headings = QList<std::shared_ptr<ChatHeading>>;

    // The row height the list starts with; the skin's tile answers the same in a plain table.
    static constexpr double kRowHeight = 51;
    static constexpr double kSectionHeaderHeight = 6;
    static constexpr double kBottomInset = 6;
    static constexpr int kTabTag = 100;
    static constexpr const char* kReuseIdentifier = "header";

    // The navigator opens what the list asks for: chats, forms, a contact's details; the chat
    // windows give the chat the list flips to.
    MultiChatController(std::shared_ptr<Navigator> navigator, std::shared_ptr<ChatWindows> windows);
    static std::shared_ptr<MultiChatController> initMultiChatController(std::shared_ptr<Navigator> navigator,
                                                                        std::shared_ptr<ChatWindows> windows);
    ~MultiChatController() override;

    const TabBarItem& tabBarItem() const { return tabBarItem_; }
    // The unread count on the list's tab ("" for none); no tab bar shows it on a large screen.
    void setBadgeCount(int count);
    const QString& badgeValue() const { return badgeValue_; }

    // The headings: invitations newest first, then chats by their latest message (ties by title,
    // ignoring case); built once per invalidation.
    const Headings& allChatHeadings();
    bool isInvalidated() const { return !chatHeadingsCache_.has_value(); }
    void refreshChats() { chatHeadingsCache_.reset(); }
    int count() { return int(allChatHeadings().size()); }
    bool isEmpty() { return count() == 0; }
    // The heading at that index of the cache; none outside it.
    std::shared_ptr<ChatHeading> chatAtSection(int section);
    // The heading a table row shows now (the last snapshot); none outside it.
    std::shared_ptr<ChatHeading> headingAtSection(int section) const;
    int snapshotCount() const { return int(rows_.size()); }

    // Drops the headings and reloads on the next turn, once however often asked in a turn;
    // nothing while the table is editing.
    void invalidateData() override;
    void reloadTableViewData();
    void updateSelectedDelayed(bool scroll);
    // Selects the row of the chat on screen, or nothing when none is; with the flag, scrolls
    // the row into view when it lies beyond an edge.
    void updateSelectedCellScrolling(bool scroll);
    TableViewScrollPosition scrollPositionForRowAtIndexPath(const std::optional<IndexPath>& path) const;
    void scrollToSelected() override;
    bool isRotationInProgress() const { return rotationInProgress_; }

    // Ends the chat or declines the invitation of that section, as a swipe's delete button does.
    void deleteSection(int section);
    // The same for the heading wherever it is now, then a rebuild: the context menu and the
    // Delete key.
    void endHeading(const std::shared_ptr<ChatHeading>& heading);
    // The question for an invitation: Accept or Decline.
    void promptForInvite(const std::shared_ptr<ChatRoomInvite>& invite);
    // "Go To Chat Room": the join form of the one capable online account, or a picker of them.
    void newChatRoom();
    void newChatRoom(BarButtonItem* sender) override { newChatRoom(); }
    void newChat();
    void newSMS();
    void doEdit();
    void doneEdit();
    bool isListEditing() const { return editing_; }
    // A double click on the list hands over to the chat window shown last (the flip of the
    // small-screen layout, which changes nothing where the chat shows beside the list).
    void touchesEnded(const TouchSet& touches, TouchEvent* event) override;
    void flipToChat();

    // ViewController
    void loadView() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    void didReceiveMemoryWarning() override;
    void willRotateToInterfaceOrientation(InterfaceOrientation orientation, double duration) override;
    void didRotateFromInterfaceOrientation(InterfaceOrientation fromOrientation) override;
    void onKeyboardWillShow() override {}
    void onKeyboardWillHide() override {}

    // The row's context menu (a right-click) and the Delete key.
    bool longPressed(const QPointF& windowLocation) override;
    bool canBecomeFirstResponder() const override { return true; }
    // The arrows, Home, End and Return walk and open the chats while the list has the keys.
    bool keyPressed(const KeyPress& key) override;
    // Opens the chat that many places after the selected one, round the list; answers whether
    // there was one.
    bool switchChat(int step);
    bool canPerformEditAction(EditAction action) const override;
    void performEditAction(EditAction action) override;

    // Table
    int numberOfSectionsInTableView(TableView* tableView) override;
    int numberOfRowsInSection(TableView* tableView, int section) override;
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView* tableView,
                                                         const IndexPath& indexPath) override;
    bool canEditRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) override;
    void commitEditingStyle(TableView* tableView, TableViewCellEditingStyle style,
                            const IndexPath& indexPath) override;
    double heightForRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) override;
    double heightForHeaderInSection(TableView* tableView, int section) override;
    double heightForFooterInSection(TableView* tableView, int section) override;
    void willDisplayCell(TableView* tableView, TableViewCell* cell, const IndexPath& indexPath) override;
    std::optional<IndexPath> willSelectRowAtIndexPath(TableView* tableView,
                                                      const IndexPath& indexPath) override;
    void accessoryButtonTappedForRowWithIndexPath(TableView* tableView, const IndexPath& indexPath) override;
    TableViewCellEditingStyle editingStyleForRowAtIndexPath(TableView* tableView,
                                                            const IndexPath& indexPath) override;
    void didEndEditingRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) override;

    // AccountTileActionDelegate
    void onMainAction(const std::shared_ptr<Account>& account, AccountTile* fromView) override;
    void onAccessoryAction(const std::shared_ptr<Account>& account, AccountTile* fromView) override;
    bool hideAccessoryAction() override { return true; }

    // EditSelectionDelegate: the room-join account picker's answer (an account key).
    bool editSelectionSelected(EditSelectionController* picker, const QVariant& selectedObject,
                               bool isNewText) override;

private:
    std::shared_ptr<Navigator> navigator_;
    std::shared_ptr<ChatWindows> windows_;
    double tileHeight();
    // The table when the view is loaded; none otherwise.
    const TableView* loadedTable() const;
    bool isTableEditing();
    int sectionOf(const ChatHeading* heading) const;
    // A press outside the list takes the Delete key away from it.
    void watchPresses();
    void pressedAt(const QPointF& windowLocation);
    void onMenuWillHide();

    std::shared_ptr<BarButtonItem> chatButton_;
    bool rotationInProgress_ = false;
    std::optional<Headings> chatHeadingsCache_;
    // What the table shows: the headings as they were at the last reload, less deleted rows.
    Headings rows_;
    bool editing_ = false;
    int tileHeight_ = 0;
    bool loaded_ = false;
    TabBarItem tabBarItem_;
    QString badgeValue_;
    // The heading whose context menu shows.
    std::weak_ptr<ChatHeading> menuHeading_;
    Lifetime menuWatch_;
};
