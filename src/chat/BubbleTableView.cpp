/*
 * Shows one chat as a table of messages, room events, partner and status changes, with date and
 * time rows between them. Row 0 is a blank margin that pushes a short transcript down to the
 * bottom, so the item at index i sits in row i + 1. New items pass through
 * addEntryWithDateTimeCheck, which may put a date or time row ahead of them. Live additions then
 * insert just their rows and scroll, while a change of chat or a page of older messages rebuilds
 * the list and reloads the table. Positions and height sums refer to the current list, so
 * clearItems resets them along with it.
 */
#include "chat/BubbleTableView.h"

#include "chat/Bubble.h"
#include "chat/BubbleLabel.h"
#include "chat/BubbleTableViewCell.h"
#include "chat/MessageViewItem.h"
#include "chat/PulldownView.h"
#include "chat/TranscriptHost.h"
#include "foundation/DateUtil.h"
#include "foundation/Localized.h"
#include "foundation/Log.h"
#include "foundation/Util.h"
#include "model/BuddyAccount.h"
#include "model/ChatLogBuilder.h"
#include "model/ChatRoomEvent.h"
#include "model/ChatStream.h"
#include "model/InstantMessage.h"
#include "model/MetaChat.h"
#include "model/Resource.h"
#include "model/Service.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/RunLoop.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/MenuController.h"
#include "platform/ui/Touch.h"
#include "platform/ui/TouchEvent.h"
#include "settings/ChatWallpaperChoice.h"
#include "shell/KeyboardGeometry.h"
#include "shell/OKCancelActionDelegate.h"
#include "shell/StatusIcons.h"
#include "shell/UICache.h"

#include <algorithm>

namespace {

constexpr int kLabelTag = 3;
const QString kBubbleCell = QStringLiteral("bubbleCell");
const QString kTopMarginCell = QStringLiteral("topMargin");
const QString kPostedTurnKey = QStringLiteral("postedTurn");
const QString kShowPostedKey = QStringLiteral("showPosted");

// An item without a contact leaves the name empty, and an item without an event, or with a type
// not listed, gives an empty text.
QString roomEventText(const MessageViewItem& item)
{
    const auto& event = item.chatRoomEventItem();
    const QString name = item.modeForBuddy() ? item.modeForBuddy()->display() : QString();
    switch (event ? event->type() : 0) {
    case ChatRoomEvent::TypeMembersAdded:
        return ChatLogBuilder::fill(localized("format.joined.chat", "%@ has joined"), {name});
    case ChatRoomEvent::TypeMembersRemoved:
        return ChatLogBuilder::fill(localized("format.left.chat", "%@ has left"), {name});
    case ChatRoomEvent::TypeEnded:
        return localized("label.chat.ended", "You have left this chat");
    case ChatRoomEvent::TypeJoined:
        return localized("label.chat.joined", "You have joined this chat");
    case ChatRoomEvent::TypeClosed:
        return localized("label.chat.closed", "Chat closed");
    default:
        break;
    }
    return QString();
}

// The same contact: the same key, or both none.
bool sameContact(const BuddyAccount* a, const BuddyAccount* b)
{
    if (a == nullptr || b == nullptr)
        return a == b;
    return a == b || a->key() == b->key();
}

} // namespace

BubbleTableView::BubbleTableView(std::weak_ptr<Navigator> navigator) : navigator_(std::move(navigator))
{
    InstanceCount::created("BubbleTableView");
    setAutoresizingMask(FlexibleWidth | FlexibleHeight);
    setSeparatorStyle(TableViewCellSeparatorStyle::None);
    setBackgroundColor(Color::clearColor());
    setOpaque(false);
    setAllowsSelection(false);
    // The table is its own data source and delegate, so the row methods below are called back by
    // the base class.
    setDataSource(this);
    setDelegate(this);
    setContentInset(EdgeInsets{3, 0, 4, 0});
    // A flood scrolls the transcript every turn: cells that leave the top come back at the bottom.
    setKeepsReusedCellsShown(true);
    pulldown_ = PulldownView::initWithTableView(this, kPulldownHeight, this);
}

BubbleTableView::~BubbleTableView()
{
    // Items are shared and can outlive the table, for instance in a cell; their raw owner pointer
    // must not.
    for (const auto& item : items_)
        item->setOwner(nullptr);
    InstanceCount::destroyed("BubbleTableView");
}

std::shared_ptr<BubbleTableView> BubbleTableView::initBubbleTableView(std::weak_ptr<Navigator> navigator)
{
    return std::make_shared<BubbleTableView>(std::move(navigator));
}

std::shared_ptr<ChatStream> BubbleTableView::chat() const
{
    return chat_.lock();
}

void BubbleTableView::clearItems()
{
    for (const auto& item : items_)
        item->setOwner(nullptr);
    items_.clear();
    // A reload shows every row there is.
    postedSince_.reset();
    // The waiting showPosted counts from a position in the old list, which means nothing once the
    // list is emptied.
    RunLoop::cancel(lifetime_, kShowPostedKey);
    lastTimestampItem_.reset();
    sum_ = 0;
    // A negative width says that nothing is summed yet: addEntry leaves sum_ alone until
    // cumulativeHeight() has measured the list once.
    sumWidth_ = -1;
}

// Switches the transcript to another host's chat, or to an empty one when host is null. The old
// rows and subscriptions go first, then the new chat's rows are gathered in bulk, and a single
// reload shows them.
void BubbleTableView::setChatController(TranscriptHost* host)
{
    clearItems();
    // Without this the previous chat's notices would go on adding rows to the new transcript.
    observers_.reset();
    lastPeerChangeMessage_.reset();
    oldMode_ = 0;
    exhausted_ = false;
    host_ = host;
    const std::shared_ptr<ChatStream> stream = host != nullptr ? host->chatStream() : nullptr;
    chat_ = stream;
    if (stream) {
        stream->addBuddyStatusChangeObserver(observers_,
                                             [this](const Notification& n) { onBuddyModeChange(n); });
        ChatMessagePostedNotification.observe(observers_, stream,
                                              [this](const std::shared_ptr<InstantMessage>& message) {
                                                  if (message)
                                                      messagePosted(message);
                                              });
        CurrentChatPeerChangeNotification.observe(observers_, stream, [this] { onPeerChange(); });
        QList<RoomItemOrMessage> sources;
        // A group chat hands over its events and messages already merged by local time; other
        // chats have just messages here, and their partner rows are worked out in addChatItems.
        if (const auto room = std::dynamic_pointer_cast<GroupChat>(stream); room && stream->isGroupChat()) {
            room->addChatRoomEventObserver(
                observers_,
                [this](const std::shared_ptr<ChatRoomEventItemDerived>& event) { onChatRoomEvent(event); });
            sources = room->chatEventItemsAndMessagesSortedByLocalTime();
        } else {
            for (const auto& message : stream->messagesWithMinimumLoaded())
                sources.append(message);
        }
        addChatItems(sources);
    }
    reloadData();
    setNeedsLayout();
    doScrollToBottom();
    pulldown_->updateActiveState();
    // Subscribed last, so a page announced while the first messages are being fetched above isn't
    // handled as an older page on top of them.
    if (stream)
        ChatMessagesLoadedNotification.observe(
            observers_, stream, [this](const InstantMessageList& page) { onMessagesLoaded(page); });
}

void BubbleTableView::willAppear()
{
    pulldown_->setTransparentBackground(!ChatWallpaperChoice::shared().isSolid());
}

void BubbleTableView::didMoveToSuperview()
{
    // Also called on removal, when the superview is null and there is nothing to refresh.
    if (superview() != nullptr)
        reloadData();
}

// ---- the rows

void BubbleTableView::addChatItems(const QList<RoomItemOrMessage>& sources)
{
    const std::shared_ptr<ChatStream> stream = chat();
    const bool meta = stream && stream->isMetaChat();
    for (const RoomItemOrMessage& source : sources) {
        if (const auto* message = std::get_if<std::shared_ptr<InstantMessage>>(&source)) {
            if (!*message)
                continue;
            // In a chat with several partners, a partner row opens the list and each run of
            // messages from another contact: messages with A, A, B get one before the first A and
            // one before B.
            if (meta &&
                (!lastPeerChangeMessage_ || !(*message)->isForSameBuddyAccountAs(*lastPeerChangeMessage_))) {
                peerChangedTo((*message)->buddyAccount(), (*message)->localTime());
                lastPeerChangeMessage_ = *message;
            }
            // Rows added in bulk never slide in.
            if (const auto item = addMessage(*message))
                item->doneAnimation();
        } else if (const auto* event = std::get_if<std::shared_ptr<ChatRoomEventItemDerived>>(&source)) {
            if (*event)
                addChatRoomEventItem(*event);
        }
    }
}

std::shared_ptr<MessageViewItem> BubbleTableView::addMessage(const std::shared_ptr<InstantMessage>& message)
{
    // No item may come back for a message; then no row is added and the caller gets null.
    const std::shared_ptr<MessageViewItem> item = MessageViewItem::initWithMessage(message, navigator_);
    if (item)
        addEntryWithDateTimeCheck(item);
    return item;
}

void BubbleTableView::addChatRoomEventItem(const std::shared_ptr<ChatRoomEventItemDerived>& event)
{
    addEntryWithDateTimeCheck(MessageViewItem::initWithChatRoomEventItem(event));
}

void BubbleTableView::peerChangedTo(const std::shared_ptr<BuddyAccount>& contact, const QDateTime& time)
{
    addEntryWithDateTimeCheck(MessageViewItem::initWithPeerChange(contact, time));
}

void BubbleTableView::addEntryWithDateTimeCheck(const std::shared_ptr<MessageViewItem>& item)
{
    // Date and time rows skip the check, or a label could ask for a label of its own.
    // checkAddDateAndTimestamp also adds its label through addEntry directly.
    if (!item->isDateDivider() && !item->isTimestamp())
        checkAddDateAndTimestamp(*item);
    addEntry(item);
}

void BubbleTableView::checkAddDateAndTimestamp(const MessageViewItem& item)
{
    const QDateTime now = item.timestampForDisplayPurposes();
    // An item without a valid time gets no label and can't be placed in a day.
    if (!now.isValid())
        return;
    // The day is compared with the row just above, of whatever kind. In an empty list that time is
    // invalid, which counts as another day, so the first dated item gets a date row.
    const QDateTime previous = items_.empty() ? QDateTime() : items_.back()->timestampForDisplayPurposes();
    std::shared_ptr<MessageViewItem> label;
    if (!isSameLocalDay(now, previous)) {
        label = MessageViewItem::initWithDate(now);
    } else {
        // Counted from the last date or time row, not from the last message.
        const QDateTime last =
            lastTimestampItem_ ? lastTimestampItem_->timestampForDisplayPurposes() : QDateTime();
        if (isTimeInterval(now, kTimeRowSeconds, last))
            label = MessageViewItem::initWithTimestamp(now);
    }
    if (!label)
        return;
    addEntry(label);
    // Date rows are remembered here as well, since their text shows the time too; the next time
    // row is counted from them.
    lastTimestampItem_ = label;
}

// Tells whether two times fall on one local day. A long list asks this for each row, mostly within
// the same day, so the bounds of the last day worked out are kept in milliseconds and two
// comparisons usually answer it.
bool BubbleTableView::isSameLocalDay(const QDateTime& date, const QDateTime& other)
{
    if (!date.isValid() || !other.isValid())
        return false;
    const qint64 at = date.toMSecsSinceEpoch();
    const qint64 otherAt = other.toMSecsSinceEpoch();
    // The start belongs to the day and the end doesn't: midnight itself counts for the day it
    // begins.
    const auto inDay = [this](qint64 t) { return t >= localDay_.first && t < localDay_.second; };
    if (inDay(at) && inDay(otherAt))
        return true;
    const QDate day = date.toLocalTime().date();
    // Both bounds come from the calendar instead of adding 24 hours, because a day with a clock
    // change can last 23 or 25.
    const QDateTime start = day.startOfDay();
    const QDateTime next = day.addDays(1).startOfDay();
    // If a bound can't be worked out, the empty range from 0 to 0 contains no time, and the next
    // call goes the long way again.
    localDay_ = start.isValid() && next.isValid()
                    ? std::pair{start.toMSecsSinceEpoch(), next.toMSecsSinceEpoch()}
                    : std::pair<qint64, qint64>{0, 0};
    return isSameDay(date, other);
}

void BubbleTableView::addEntry(const std::shared_ptr<MessageViewItem>& item)
{
    // Items are only appended until cleared, so a row's place stays with the row.
    item->setOwner(this, int(items_.size()));
    items_.push_back(item);
    // Keeps the sum in step without a new pass: with rows of 40 and 60 summed to 100, a new row of
    // 30 makes it 130.
    if (sumWidth_ >= 0)
        sum_ += item->cellHeightNoPadding(sumWidth_);
}

qreal BubbleTableView::cumulativeHeight()
{
    const qreal width = bounds().width();
    // Measures the whole list only at a new width or after clearItems, whose -1 matches no real
    // width.
    if (sumWidth_ != width) {
        sumWidth_ = width;
        sum_ = 0;
        for (const auto& item : items_)
            sum_ += item->cellHeightNoPadding(width);
    }
    return sum_;
}

int BubbleTableView::indexOf(const MessageViewItem* item) const
{
    // The owner test turns away items of other tables and items already dropped by clearItems.
    if (item == nullptr || item->owner() != this)
        return -1;
    const int index = item->indexInOwner();
    // The stored index is used instead of a search, and is trusted only if that place really holds
    // this item.
    return index >= 0 && size_t(index) < items_.size() && items_[size_t(index)].get() == item ? index : -1;
}

MessageViewItem* BubbleTableView::itemAt(const IndexPath& path) const
{
    // Row 0, the margin, and rows past the end have no item: with 5 items, rows 1 to 5 are valid
    // and row 1 is index 0.
    if (path.section != 0 || path.row < 1 || path.row > int(items_.size()))
        return nullptr;
    return items_[size_t(path.row - 1)].get();
}

BubbleTableViewCell* BubbleTableView::cellForMessageItem(const MessageViewItem* item)
{
    const int index = indexOf(item);
    if (index < 0)
        return nullptr;
    // The qualified call looks up a cell the table has already; the same name with two arguments
    // is the data source method that makes one. Label rows fail the cast and give null.
    return dynamic_cast<BubbleTableViewCell*>(TableView::cellForRowAtIndexPath(IndexPath{0, index + 1}));
}

bool BubbleTableView::isMessageItemVisible(const MessageViewItem* item)
{
    const int index = indexOf(item);
    return index >= 0 && TableView::cellForRowAtIndexPath(IndexPath{0, index + 1}) != nullptr;
}

// Tells the table about items already appended to items_, from index count to the end. The items
// must be in the list first, because numberOfRowsInSection counts them there.
void BubbleTableView::showRowsAddedSince(std::size_t count)
{
    if (items_.size() <= count)
        return;
    std::vector<IndexPath> added;
    added.reserve(items_.size() - count);
    // With 3 rows before and 5 items now, indexes 3 and 4 become rows 4 and 5.
    for (std::size_t i = count; i < items_.size(); ++i)
        added.push_back(IndexPath{0, int(i) + 1});
    // A long transcript keeps its one-point margin, so only the new rows are asked for.
    const bool marginChanged = topMargin(false) != rectForRowAtIndexPath(IndexPath{0, 0}).height();
    // One update for both changes, so the margin shrinks together with the rows that take its
    // room.
    beginUpdates();
    insertRowsAtIndexPaths(added, TableViewRowAnimation::None);
    // While the transcript is shorter than the view, a new row of 40 lowers a margin of 200 to
    // 160, and row 0 needs its new height.
    if (marginChanged)
        reloadRowsAtIndexPaths({IndexPath{0, 0}}, TableViewRowAnimation::None);
    endUpdates();
}

void BubbleTableView::followUpAddition(std::size_t countBefore)
{
    setNeedsLayout();
    showRowsAddedSince(countBefore);
    // Scrolling waits for a later turn, when the rows are inserted and the caller is done.
    RunLoop::performLater(lifetime_, QStringLiteral("scrollToBottom"), 0, [this] { doScrollToBottom(); });
}

// ---- the model's notices

void BubbleTableView::messagePosted(const std::shared_ptr<InstantMessage>& message)
{
    // Taken before anything is added, since one message can bring two rows: a date or time row and
    // its own.
    const std::size_t before = items_.size();
    addMessage(message);
    // The first message of a run loop turn shows at once; later ones in that turn are gathered and
    // shown together in a following turn. If four arrive with 10 items present and no labels fall
    // due, the first is inserted alone, postedSince_ becomes 11, and the other three appear in one
    // insertion.
    if (!postedThisTurn_) {
        postedThisTurn_ = true;
        RunLoop::performLater(lifetime_, kPostedTurnKey, 0, [this] { postedThisTurn_ = false; });
        showPosted(before, false);
    } else if (!postedSince_) {
        postedSince_ = before;
        // The position is cleared as it is taken, so a message posted afterwards can start a new
        // batch. The count is of rows: a lone message with a time row above it makes two and is
        // placed as bulk.
        RunLoop::performLater(lifetime_, kShowPostedKey, 0, [this] {
            if (const std::optional<std::size_t> since = std::exchange(postedSince_, std::nullopt))
                showPosted(*since, items_.size() - *since > 1);
        });
    }
    // An incoming message in a chat that isn't visible doesn't mark the chat read; an outgoing one
    // does, visible or not.
    if (message->isOutgoing() || (host_ != nullptr && host_->isVisibleChat()))
        RunLoop::performLater(lifetime_, QStringLiteral("markRead"), 0, [this] { delayMarkRead(); });
}

void BubbleTableView::showPosted(std::size_t countBefore, bool bulk)
{
    // Rows that come in bulk, or faster than a slide takes, would slide over each other: they
    // are placed at once, before their cells first lay out.
    const bool soonAfter = lastPostedShown_.isValid() &&
                           double(lastPostedShown_.elapsed()) / 1000 < BubbleTableViewCell::kSlideInDuration;
    // Restarted after soonAfter is read, and also when nothing slides. Messages that follow each
    // other faster than a slide are therefore placed at once until a pause as long as the slide.
    lastPostedShown_.start();
    // Sliding is for a single new message that comes after a pause while the host is active.
    const bool slideIn = !bulk && !soonAfter && host_ != nullptr && host_->isActive();
    setNeedsLayout();
    if (slideIn) {
        showRowsAddedSince(countBefore);
        // The row slides in as its cell lays out, and the scroll moves with the animation.
        View::animate(kDefaultAnimationDuration, [this] { scrollToBottom(false); });
        return;
    }
    // Must come before the rows are shown: an item that still needs its animation also makes
    // topMargin() add its height again.
    for (std::size_t i = countBefore; i < items_.size(); ++i)
        items_[i]->doneAnimation();
    // Rows coming faster than an animation takes are not animated into place: the cells that
    // come into view would grow from their first layout over the animation. The new rows are
    // laid out once, at the bottom they are scrolled to.
    layoutCellsOnceAfter([&] {
        showRowsAddedSince(countBefore);
        scrollToBottom(false);
    });
}

// Puts a page of older messages ahead of the rows already there. Items know their index and are
// only ever appended, so the list is emptied and built again, page first and old items after it,
// and then the scroll position is moved to keep the same row under the reader's eye.
void BubbleTableView::onMessagesLoaded(const InstantMessageList& page)
{
    if (page.isEmpty()) {
        // Nothing older came: the header must not spin for ever.
        exhausted_ = true;
        // A refresh in progress has to be ended; otherwise the header just asks again whether it
        // should be active, which exhausted_ now denies.
        if (pulldown_->isRefreshing())
            pulldown_->refreshEndedWithResult(true);
        else
            pulldown_->updateActiveState();
        return;
    }
    // The reader's place: the top item in view and how far into it the view starts.
    const qreal viewTop = contentOffset().y() + contentInset().top;
    // Held as a shared pointer, because the list gives up its items below while this one is still
    // needed.
    std::shared_ptr<MessageViewItem> anchor;
    qreal anchorDelta = 0;
    if (const std::optional<IndexPath> top = indexPathForRowAtPoint(QPointF(0, std::max<qreal>(0, viewTop)));
        top && itemAt(*top) != nullptr) {
        anchor = items_[size_t(top->row - 1)];
        anchorDelta = contentOffset().y() - rectForRowAtIndexPath(*top).y();
    }

    // The old items themselves go back into the new list, so their state is carried over instead
    // of being built from the messages again.
    const std::vector<std::shared_ptr<MessageViewItem>> previous = items_;
    // addChatItems moves this marker to the page's messages, but the newest message is among the
    // old rows, so the old marker is put back at the end.
    const std::shared_ptr<InstantMessage> previousPeerMessage = lastPeerChangeMessage_;
    clearItems();
    // With no marker, the page's first message gets a partner row of its own in a chat with
    // several partners.
    lastPeerChangeMessage_.reset();
    QList<RoomItemOrMessage> sources;
    for (const auto& message : page)
        sources.append(message);
    addChatItems(sources);
    const std::shared_ptr<BuddyAccount> pageContact = page.last() ? page.last()->buddyAccount() : nullptr;
    bool seenMessage = false;
    bool skippedLeadingPeer = false;
    for (const auto& item : previous) {
        // Old labels are dropped, since the joined list needs its own: a date row that opened the
        // old rows is superfluous if the page ends on the same day.
        if (item->isDateDivider() || item->isTimestamp())
            continue;
        // The partner row that opened the old rows repeats the page's last partner.
        if (item->isPeerChange() && !seenMessage && !skippedLeadingPeer &&
            sameContact(item->modeForBuddy().get(), pageContact.get())) {
            skippedLeadingPeer = true;
            continue;
        }
        // Once a message has gone by, a partner row stands for a change within the old rows and is
        // kept.
        seenMessage = seenMessage || item->message() != nullptr;
        addEntryWithDateTimeCheck(item);
    }
    if (previousPeerMessage)
        lastPeerChangeMessage_ = previousPeerMessage;

    reloadData();
    setNeedsLayout();
    if (pulldown_->isRefreshing())
        pulldown_->refreshEndedWithResult(true);
    else
        pulldown_->updateActiveState();
    if (anchor) {
        if (const int index = indexOf(anchor.get()); index >= 0) {
            // If the view began 20 below the top of the anchor's row, and that row now starts at
            // 1480, the offset becomes 1500, and the reader sees the same lines as before.
            const qreal y = rectForRowAtIndexPath(IndexPath{0, index + 1}).y() + anchorDelta;
            const qreal low = minimumContentOffset().y();
            // The upper limit is raised to at least the lower one, because std::clamp needs its
            // bounds in order even when the content is shorter than the view.
            setContentOffset(QPointF(0, std::clamp(y, low, std::max(low, maximumContentOffset().y()))),
                             false);
        }
    }
}

void BubbleTableView::onPeerChange()
{
    // Other kinds of chat have no changing partner, so the notice adds nothing there.
    const auto meta = std::dynamic_pointer_cast<MetaChat>(chat());
    if (!meta)
        return;
    const std::size_t before = items_.size();
    peerChangedTo(meta->currentPeerBuddyAccount(), QDateTime::currentDateTime());
    followUpAddition(before);
}

void BubbleTableView::onBuddyModeChange(const Notification& notification)
{
    const std::shared_ptr<ChatStream> stream = chat();
    // A group chat has no single partner whose status could be shown.
    if (!stream || stream->isGroupChat())
        return;
    const std::shared_ptr<Account> peer = stream->peerAccount();
    const auto contact = notification.objectAs<Account>();
    // The cast to const void* gives the address of the whole object, so the comparison doesn't
    // depend on which base class a pointer was held by. A notice about another account is logged
    // and dropped.
    if (!peer || notification.object().identity() != dynamic_cast<const void*>(peer.get())) {
        Log::error([&] {
            return QStringLiteral("got notification mode change for buddy %1 in chat for %2")
                .arg(contact ? contact->key() : QStringLiteral("(none)"), stream->chatKey());
        });
        return;
    }
    const std::int32_t mode = peer->mode();
    // A repeated notice with the same mode adds no row. The comparison starts from 0, which
    // setChatController sets for each chat.
    if (mode == oldMode_)
        return;
    oldMode_ = mode;
    modeChanged(mode, QDateTime::currentDateTime(), std::dynamic_pointer_cast<BuddyAccount>(peer));
}

void BubbleTableView::modeChanged(std::int32_t mode, const QDateTime& time,
                                  const std::shared_ptr<BuddyAccount>& contact)
{
    const std::size_t before = items_.size();
    addEntryWithDateTimeCheck(MessageViewItem::initWithModeChange(mode, time, contact));
    followUpAddition(before);
}

void BubbleTableView::onChatRoomEvent(const std::shared_ptr<ChatRoomEventItemDerived>& event)
{
    if (!event)
        return;
    const std::size_t before = items_.size();
    addChatRoomEventItem(event);
    followUpAddition(before);
}

void BubbleTableView::delayMarkRead()
{
    // Runs a turn after it was asked for, and chat_ is a weak pointer, so the stream can be gone
    // by now.
    if (const std::shared_ptr<ChatStream> stream = chat())
        stream->markRead();
}

// ---- the older-messages header

void BubbleTableView::onPulldownAction(PulldownView*)
{
    // The load starts in a later turn, outside the pulldown's callback. Its result comes back as a
    // notice to onMessagesLoaded, which also ends the header's refresh.
    RunLoop::performLater(lifetime_, QStringLiteral("loadOlder"), 0, [this] {
        if (const std::shared_ptr<ChatStream> stream = chat())
            stream->loadMessagesBefore();
    });
}

bool BubbleTableView::shouldPulldownBeActive()
{
    const std::shared_ptr<ChatStream> stream = chat();
    // Two signs tell that nothing older is left: the stream says it is fully loaded, or an empty
    // page came and set exhausted_.
    return stream && !exhausted_ && !stream->isFullyLoaded();
}

void BubbleTableView::scrollViewDidScroll(ScrollView* scrollView)
{
    pulldown_->scrollViewDidScroll(scrollView);
}

void BubbleTableView::scrollViewDidEndDragging(ScrollView* scrollView, bool willDecelerate)
{
    pulldown_->scrollViewDidEndDragging(scrollView, willDecelerate);
}

// ---- rows and cells

int BubbleTableView::numberOfRowsInSection(TableView*, int)
{
    Log::trace([&] { return QStringLiteral("numberOfRowsInSection %1 called").arg(items_.size() + 1); });
    // The extra row is the margin, so an empty chat still has one row.
    return int(items_.size()) + 1;
}

// Works out the height of row 0 that puts the last message at the bottom. With a view 600 high and
// insets of 3 and 4, 593 are available; rows summing to 400 leave a margin of 193, and rows of 593
// or more leave 1.
qreal BubbleTableView::topMargin(bool scheduleSlideInReload)
{
    const qreal available = bounds().height() - contentInset().top - contentInset().bottom;
    const qreal sum = cumulativeHeight();
    if (sum >= available)
        return 1;
    qreal margin = available - sum;
    // Asked with every height query: never at error level.
    Log::debug([&] {
        return QStringLiteral("contentInsetTop: %1, contentOffsetY: %2, deltaHeight: %3")
            .arg(contentInset().top, 0, 'f', 6)
            .arg(contentOffset().y(), 0, 'f', 6)
            .arg(margin, 0, 'f', 6);
    });
    // While the newest row waits to slide in, its height is counted once more, so that it starts
    // just below the view. With a margin of 193 and a row of 50 the result is 243, until the
    // reload of row 0 asks again.
    if (!items_.empty() && items_.back()->needAnimation()) {
        margin += items_.back()->cellHeightNoPadding(bounds().width());
        // Only the table's own height query schedules the reload; showRowsAddedSince asks just to
        // compare and must not start one.
        if (scheduleSlideInReload)
            RunLoop::performLater(lifetime_, QStringLiteral("marginReload"), kSlideInReloadDelay, [this] {
                reloadRowsAtIndexPaths({IndexPath{0, 0}}, TableViewRowAnimation::None);
            });
    }
    return margin;
}

double BubbleTableView::heightForRowAtIndexPath(TableView*, const IndexPath& path)
{
    if (path.row == 0)
        return topMargin(true);
    MessageViewItem* item = itemAt(path);
    // Must be the same measure that cumulativeHeight() adds up, or the margin would no longer fit
    // the rows.
    return item != nullptr ? item->cellHeightNoPadding(bounds().width()) : 0;
}

std::shared_ptr<TableViewCell> BubbleTableView::cellForRowAtIndexPath(TableView*, const IndexPath& path)
{
    Log::trace([&] { return QStringLiteral("asking for cell %1").arg(path.row); });
    MessageViewItem* item = itemAt(path);
    // Row 0 has no item and gets a plain clear cell; its height alone makes the margin.
    if (item == nullptr) {
        std::shared_ptr<TableViewCell> cell = dequeueReusableCellWithIdentifier(kTopMarginCell);
        if (!cell) {
            cell = std::make_shared<TableViewCell>(TableViewCellStyle::Default, kTopMarginCell);
            cell->setSelectionStyle(TableViewCellSelectionStyle::None);
            cell->setBackgroundColor(Color::clearColor());
        }
        return cell;
    }
    if (!item->isNormalMessage())
        return labelCell(*item, path);
    auto cell =
        std::dynamic_pointer_cast<BubbleTableViewCell>(dequeueReusableCellWithIdentifier(kBubbleCell));
    if (!cell) {
        cell = std::make_shared<BubbleTableViewCell>(kBubbleCell);
        cell->setBackgroundColor(Color::clearColor());
    }
    // Set on new and reused cells alike, since a reused one still shows its previous message.
    cell->setMessageViewItem(items_[size_t(path.row - 1)]);
    return cell;
}

// Fills a text row that isn't a balloon. The kind picks identifier, font, colour, alignment and
// text; after that, new and reused cells take the same path, so every setting that differs between
// rows has to be made there and not just at creation.
std::shared_ptr<TableViewCell> BubbleTableView::labelCell(MessageViewItem& item, const IndexPath& path)
{
    QString identifier;
    Font font = UICache::systemFontOfSize(14);
    Color color = UICache::colorWithWhite(0.3f, 1);
    TextAlignment alignment = TextAlignment::Center;
    bool shadow = true;
    QString text;
    // Rows about a person or an error are left-aligned without a shadow; date, time and room event
    // rows keep the centred defaults set above.
    switch (item.kind()) {
    case MessageViewItem::Kind::Error:
        identifier = QStringLiteral("errorCell");
        font = UICache::italicSystemFontOfSize(14);
        color = Color::redColor();
        alignment = TextAlignment::Left;
        shadow = false;
        text = item.errorMessage();
        break;
    case MessageViewItem::Kind::PeerChange:
        identifier = QStringLiteral("peerChangeCell");
        color = Color::darkGrayColor();
        alignment = TextAlignment::Left;
        shadow = false;
        if (const auto& contact = item.modeForBuddy())
            text =
                ChatLogBuilder::fill(localized("format.now.chatting.with", "Now chatting with %@ (%@)"),
                                     {contact->usernameForDisplay(), StringFromService(contact->service())});
        break;
    case MessageViewItem::Kind::ModeChange:
        identifier = QStringLiteral("modeChangeCell");
        color = StatusIcons::textColorForMode(item.mode());
        alignment = TextAlignment::Left;
        shadow = false;
        text = ChatLogBuilder::fill(localized("format.mode.is", "%@ is %@"),
                                    {item.modeForBuddy() ? item.modeForBuddy()->display() : QString(),
                                     Resource::stringDisplayFromMode(item.mode())});
        break;
    case MessageViewItem::Kind::Date:
        identifier = QStringLiteral("dateCell");
        font = UICache::boldSystemFontOfSize(14);
        text = stringFormattedAsDateLongTimeShort(item.labelDate());
        break;
    case MessageViewItem::Kind::Time:
        identifier = QStringLiteral("timeCell");
        font = UICache::boldSystemFontOfSize(14);
        text = stringFormattedAsTimeShort(item.labelTimestamp());
        break;
    default:
        identifier = QStringLiteral("chatRoomEventCell");
        text = roomEventText(item);
        break;
    }
    const qreal width = bounds().width();
    const qreal height = item.cellHeightNoPadding(width);
    const qreal rowHeight = heightForRowAtIndexPath(this, path);
    std::shared_ptr<TableViewCell> cell = dequeueReusableCellWithIdentifier(identifier);
    if (!cell) {
        cell = std::make_shared<TableViewCell>(QRectF(0, 0, width, rowHeight), identifier);
        cell->setSelectionStyle(TableViewCellSelectionStyle::None);
        cell->setBackgroundColor(Color::clearColor());
        auto label = std::make_shared<BubbleLabel>();
        label->setTag(kLabelTag);
        cell->contentView()->addSubview(label);
    }
    // The label is found by its tag, because a cell from the reuse queue comes without a pointer
    // to it.
    auto* label = dynamic_cast<BubbleLabel*>(cell->contentView()->viewWithTag(kLabelTag));
    if (label == nullptr)
        return cell;
    // In the cell's own width: the label follows when the table gives the cell the row's width.
    const qreal cellWidth = cell->contentView()->bounds().width();
    // The label sits at the bottom of the row, 10 in from each side: a cell 320 wide gives it 300.
    label->setFrame(QRectF(10, rowHeight - height, cellWidth - 20, height));
    label->setAutoresizingMask(FlexibleWidth);
    label->setFont(font);
    label->setBackgroundColor(Color::clearColor());
    label->setOpaque(false);
    label->setTextColor(color);
    label->setTextAlignment(alignment);
    // Centred rows need contrast with what is behind them: a light shadow does on a solid colour,
    // the pill on any other wallpaper. Each branch sets shadow and pill both ways, as a reused
    // cell may have been set up under the other kind of wallpaper.
    if (shadow && ChatWallpaperChoice::shared().isSolid()) {
        label->setShadowColor(UICache::colorWithWhite(1, 0.5f));
        label->setShadowOffset(QSizeF(0, 1));
        label->setHideBubble(true);
    } else if (shadow) {
        label->setShadowColor(Color());
        label->setShadowOffset(QSizeF(0, 0));
        label->setRadius(6);
        label->setHideBubble(false);
    } else {
        label->setShadowColor(Color());
        label->setShadowOffset(QSizeF(0, 0));
        label->setHideBubble(true);
    }
    label->setText(text);
    return cell;
}

void BubbleTableView::willDisplayCell(TableView*, TableViewCell* cell, const IndexPath&)
{
    if (auto* bubbleCell = dynamic_cast<BubbleTableViewCell*>(cell))
        bubbleCell->willDisplay();
}

std::optional<IndexPath> BubbleTableView::willSelectRowAtIndexPath(TableView*, const IndexPath&)
{
    // No path means that no row gets selected; taps are handled in the touch methods instead.
    return std::nullopt;
}

void BubbleTableView::layoutSubviews()
{
    const QSizeF size = bounds().size();
    bool keepBottom = false;
    // Layout also runs when nothing was resized, for instance after new rows, and then needs no
    // reload of its own.
    if (size != laidSize_) {
        // The newest message stays at the bottom when it was there before the new size.
        const qreal oldBottom = contentSize().height() + contentInset().bottom - laidSize_.height();
        // With content 1000 high, an inset of 4 and an old height of 600, the old bottom was at
        // offset 404, and 402 or more counts as there. The present maximum is used if it is
        // smaller, as a taller view can't scroll that far. A first layout has no old size and
        // keeps nothing.
        keepBottom = !laidSize_.isEmpty() &&
                     contentOffset().y() >= std::min(oldBottom, maximumContentOffset().y()) - 2;
        const bool widthChanged = size.width() != laidSize_.width();
        // Stored before the reload, so that a layout run caused by it sees no change of size.
        laidSize_ = size;
        if (widthChanged)
            // Every row wraps anew at the new width (each keeps its last two measurements).
            reloadData();
        else
            reloadRowsAtIndexPaths({IndexPath{0, 0}}, TableViewRowAnimation::None);
    }
    BookmarkedUITableView::layoutSubviews();
    // Comes after the base layout, so the scroll works with rows placed for the new size.
    if (keepBottom)
        scrollToBottom(false);
}

// ---- scrolling

void BubbleTableView::scrollToBottom(bool animated)
{
    const int rows = TableView::numberOfRowsInSection(0);
    if (rows >= 1)
        scrollToRowAtIndexPath(IndexPath{0, rows - 1}, TableViewScrollPosition::Bottom, animated);
}

void BubbleTableView::doScrollToBottom()
{
    // Animates only when the table is in a view and its host is active; otherwise it jumps.
    scrollToBottom(superview() != nullptr && host_ != nullptr && host_->isActive());
}

// ---- touches

std::shared_ptr<InstantMessage> BubbleTableView::failedMessageAt(const Touch& touch) const
{
    const std::optional<IndexPath> path = indexPathForRowAtPoint(touch.locationInView(this));
    MessageViewItem* item = path ? itemAt(*path) : nullptr;
    // Gives null for the margin, for label rows and for messages that didn't fail, so callers need
    // just one test.
    if (item == nullptr || !item->message() || !item->message()->isSendFailure())
        return nullptr;
    return item->message();
}

// Accepts a touch once per timestamp, as the same one can be reported again. Began and ended each
// pass their own variable, so neither uses up the other's touch. A touch turned away leaves the
// stored timestamp as it was.
bool BubbleTableView::isNewTouch(const Touch* touch, double& lastTimestamp)
{
    if (KeyboardGeometry::isMenuVisible() || touch == nullptr || touch->timestamp() == lastTimestamp ||
        touch->tapCount() == 0)
        return false;
    lastTimestamp = touch->timestamp();
    return true;
}

void BubbleTableView::touchesBegan(const TouchSet& touches, TouchEvent* event)
{
    BookmarkedUITableView::touchesBegan(touches, event);
    const Touch* touch = touches.anyTouch();
    // A touch on a failed message isn't passed on to the host; its end brings up the question
    // about resending.
    if (isNewTouch(touch, tmpTouch1Ts_) && !failedMessageAt(*touch) && host_ != nullptr)
        host_->transcriptTouchesBegan(touches, event);
}

void BubbleTableView::touchesEnded(const TouchSet& touches, TouchEvent* event)
{
    BookmarkedUITableView::touchesEnded(touches, event);
    const Touch* touch = touches.anyTouch();
    if (!isNewTouch(touch, tmpTouch2Ts_))
        return;
    // The host isn't told about a tap on a failed message, whether the question is asked or a link
    // took the tap.
    if (const std::shared_ptr<InstantMessage> failed = failedMessageAt(*touch)) {
        // A link in the failed balloon took the tap already.
        if (!(event != nullptr && event->isAlreadyHandled()))
            askResend(failed);
        return;
    }
    if (host_ != nullptr)
        host_->transcriptTouchesEnded(touches, event);
}

void BubbleTableView::askResend(const std::shared_ptr<InstantMessage>& message)
{
    // The alert can be answered after the table is gone. The weak pointer is locked before host_
    // is read through this, and the message is kept alive by the captured shared pointer.
    const std::weak_ptr<View> table = weak_from_this();
    auto answer = OKCancelActionDelegate::initWithTarget(
        [table, message, this] {
            if (table.lock() && host_ != nullptr)
                host_->resend(message);
        },
        {});
    auto alert = std::make_shared<AlertView>(
        localized("chat.resend", "Resend"),
        localized("chat.resend.details", "Do you want to resend this message?"), nullptr,
        localized("button.no", "No"), QStringList{localized("button.yes", "Yes")});
    alert->setDelegate(std::static_pointer_cast<AlertViewDelegate>(answer));
    alert->show();
}
