#pragma once

#include "chat/BookmarkedUITableView.h"
#include "chat/PulldownViewDelegate.h"
#include "model/GroupChat.h"
#include "platform/core/Lifetime.h"

#include <QDateTime>
#include <QElapsedTimer>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class BubbleTableViewCell;
class ChatStream;
class InstantMessage;
class MessageViewItem;
class Navigator;
class Notification;
class PulldownView;
class Touch;
class TranscriptHost;

// The transcript of one chat: its messages as balloons and, between them, rows for the date,
// the time, a change of chat partner, a contact's change of presence, send errors and room
// events. Built from the chat stream when it gets its chat window, it appends rows as the chat
// posts messages and changes, takes older pages through its pull header while keeping the reader
// where they were, keeps a short transcript at the bottom with a top margin, marks the chat
// read and offers to resend a message that failed. Row 0 is the margin; row r shows item r - 1.
class BubbleTableView : public BookmarkedUITableView,
                        public TableViewDataSource,
                        public TableViewDelegate,
                        public PulldownViewDelegate {
public:
    // A time row when a message comes more than this long after the last date or time row.
    static constexpr double kTimeRowSeconds = 300;
    static constexpr qreal kPulldownHeight = 50;
    static constexpr double kSlideInReloadDelay = 0.3;

    // The navigator (not held) is handed to the file rows.
    explicit BubbleTableView(std::weak_ptr<Navigator> navigator);
    ~BubbleTableView() override;
    static std::shared_ptr<BubbleTableView> initBubbleTableView(std::weak_ptr<Navigator> navigator);

    // The chat window (not held); builds the transcript from its chat.
    void setChatController(TranscriptHost* host);
    TranscriptHost* host() const { return host_; }
    std::shared_ptr<ChatStream> chat() const;
    // Before the window shows: the header's pill over picture wallpapers.
    void willAppear();

    const std::vector<std::shared_ptr<MessageViewItem>>& messageItems() const { return items_; }
    PulldownView* pulldownView() const { return pulldown_.get(); }
    // The sum of the rows' heights at the table's width.
    qreal cumulativeHeight();
    // None for row 0.
    MessageViewItem* itemAt(const IndexPath& path) const;
    // The balloon cell on screen for the item, or null.
    BubbleTableViewCell* cellForMessageItem(const MessageViewItem* item);
    bool isMessageItemVisible(const MessageViewItem* item);
    // The item's place in messageItems(), or -1 when it is not one of them.
    int indexOf(const MessageViewItem* item) const;

    void scrollToBottom(bool animated);
    void doScrollToBottom();
    void messagePosted(const std::shared_ptr<InstantMessage>& message);
    void modeChanged(std::int32_t mode, const QDateTime& time, const std::shared_ptr<BuddyAccount>& contact);
    void delayMarkRead();

    // PulldownViewDelegate
    void onPulldownAction(PulldownView* header) override;
    bool shouldPulldownBeActive() override;

    // TableViewDataSource, TableViewDelegate
    int numberOfRowsInSection(TableView* table, int section) override;
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView* table, const IndexPath& path) override;
    double heightForRowAtIndexPath(TableView* table, const IndexPath& path) override;
    void willDisplayCell(TableView* table, TableViewCell* cell, const IndexPath& path) override;
    std::optional<IndexPath> willSelectRowAtIndexPath(TableView* table, const IndexPath& path) override;
    void scrollViewDidScroll(ScrollView* scrollView) override;
    void scrollViewDidEndDragging(ScrollView* scrollView, bool willDecelerate) override;

    bool canBecomeFirstResponder() const override { return false; }
    void didMoveToSuperview() override;
    void layoutSubviews() override;
    void touchesBegan(const TouchSet& touches, TouchEvent* event) override;
    void touchesEnded(const TouchSet& touches, TouchEvent* event) override;

private:
    void clearItems();
    void addChatItems(const QList<RoomItemOrMessage>& sources);
    std::shared_ptr<MessageViewItem> addMessage(const std::shared_ptr<InstantMessage>& message);
    void addChatRoomEventItem(const std::shared_ptr<ChatRoomEventItemDerived>& event);
    void peerChangedTo(const std::shared_ptr<BuddyAccount>& contact, const QDateTime& time);
    void addEntryWithDateTimeCheck(const std::shared_ptr<MessageViewItem>& item);
    void checkAddDateAndTimestamp(const MessageViewItem& item);
    // isSameDay, answered without a look at the local zone while both lie in the local day
    // worked out last: the rows of a burst mostly come on one day.
    bool isSameLocalDay(const QDateTime& date, const QDateTime& other);
    void addEntry(const std::shared_ptr<MessageViewItem>& item);
    // The rows added since the count go in without asking the other rows again.
    void showRowsAddedSince(std::size_t count);
    void followUpAddition(std::size_t countBefore);
    // A posted message's row goes in and the table scrolls to it. The rows of the messages posted
    // after it in the same run-loop turn go in together on the next turn: a flood inserts and
    // scrolls once a turn, not once for every message.
    void showPosted(std::size_t countBefore, bool bulk);
    qreal topMargin(bool scheduleSlideInReload);
    std::shared_ptr<TableViewCell> labelCell(MessageViewItem& item, const IndexPath& path);

    void onMessagesLoaded(const InstantMessageList& page);
    void onPeerChange();
    void onBuddyModeChange(const Notification& notification);
    void onChatRoomEvent(const std::shared_ptr<ChatRoomEventItemDerived>& event);
    void askResend(const std::shared_ptr<InstantMessage>& message);
    std::shared_ptr<InstantMessage> failedMessageAt(const Touch& touch) const;
    // Not handled yet (a touch reaches the table more than once), not under the edit menu.
    static bool isNewTouch(const Touch* touch, double& lastTimestamp);

    TranscriptHost* host_ = nullptr;
    std::weak_ptr<ChatStream> chat_;
    const std::weak_ptr<Navigator> navigator_;
    std::vector<std::shared_ptr<MessageViewItem>> items_;
    qreal sum_ = 0;
    qreal sumWidth_ = -1;
    std::shared_ptr<MessageViewItem> lastTimestampItem_;
    // The local day last worked out, in milliseconds since 1970: its first moment and the next
    // day's.
    std::pair<qint64, qint64> localDay_{0, 0};
    std::shared_ptr<InstantMessage> lastPeerChangeMessage_;
    std::shared_ptr<PulldownView> pulldown_;
    double tmpTouch1Ts_ = -1;
    double tmpTouch2Ts_ = -1;
    std::int32_t oldMode_ = 0;
    // The store answered an empty page: nothing more to load, whatever the counts say.
    bool exhausted_ = false;
    // A posted row was shown this turn; the count of rows before those posted and not shown yet.
    bool postedThisTurn_ = false;
    std::optional<std::size_t> postedSince_;
    QElapsedTimer lastPostedShown_;
    QSizeF laidSize_;
    Lifetime observers_;
    Lifetime lifetime_;
};
