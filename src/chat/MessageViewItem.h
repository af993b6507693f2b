#pragma once

#include "platform/core/Lifetime.h"
#include "platform/ui/ControllerTypes.h"

#include <QDateTime>
#include <QSizeF>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class BubbleDelegate;
class BubbleStyle;
class BubbleTableView;
class BuddyAccount;
class ChatRoomEventItemDerived;
class InstantMessage;
class Navigator;

// One row of a chat transcript: a message, or a label for a date, a time, a change of chat
// partner, a contact's change of presence or a room event. A message row knows its content (a
// link-aware text, or none for plain text) and measures its text once per wrap width (the last
// two widths are kept, so turning the window back and forth measures nothing again). It follows
// its outgoing message's state for the status picture of its balloon.
class MessageViewItem : public std::enable_shared_from_this<MessageViewItem> {
public:
    enum class Kind { Message, Error, Date, Time, PeerChange, ModeChange, ChatRoomEvent };

    // Seconds a confirmed message keeps its tick.
    static constexpr double kConfirmShowSeconds = 2.0;

    // A file row opens its file and details through the navigator (not held).
    static std::shared_ptr<MessageViewItem> initWithMessage(const std::shared_ptr<InstantMessage>& message,
                                                            std::weak_ptr<Navigator> navigator);
    static std::shared_ptr<MessageViewItem> initWithDate(const QDateTime& date);
    static std::shared_ptr<MessageViewItem> initWithTimestamp(const QDateTime& time);
    static std::shared_ptr<MessageViewItem> initWithPeerChange(const std::shared_ptr<BuddyAccount>& contact,
                                                               const QDateTime& time);
    static std::shared_ptr<MessageViewItem> initWithModeChange(std::int32_t mode, const QDateTime& time,
                                                               const std::shared_ptr<BuddyAccount>& contact);
    static std::shared_ptr<MessageViewItem>
    initWithChatRoomEventItem(const std::shared_ptr<ChatRoomEventItemDerived>& event);
    ~MessageViewItem();
    MessageViewItem(const MessageViewItem&) = delete;
    MessageViewItem& operator=(const MessageViewItem&) = delete;

    // The table showing the row (not held), and the row's place among its items.
    BubbleTableView* owner() const { return owner_; }
    int indexInOwner() const { return indexInOwner_; }
    void setOwner(BubbleTableView* table, int index = -1)
    {
        owner_ = table;
        indexInOwner_ = table != nullptr ? index : -1;
    }

    Kind kind() const { return kind_; }
    bool isNormalMessage() const { return kind_ == Kind::Message; }
    bool isError() const { return kind_ == Kind::Error; }
    bool isDateDivider() const { return kind_ == Kind::Date; }
    bool isTimestamp() const { return kind_ == Kind::Time; }
    bool isPeerChange() const { return kind_ == Kind::PeerChange; }
    bool isModeChange() const { return kind_ == Kind::ModeChange; }
    bool isChatRoomEvent() const { return kind_ == Kind::ChatRoomEvent; }

    const std::shared_ptr<InstantMessage>& message() const { return message_; }
    const std::shared_ptr<BuddyAccount>& modeForBuddy() const { return contact_; }
    std::int32_t mode() const { return mode_; }
    const QDateTime& modeChangeTimestamp() const { return modeChangeTimestamp_; }
    const QDateTime& labelTimestamp() const { return labelTimestamp_; }
    const QDateTime& labelDate() const { return labelDate_; }
    const std::shared_ptr<ChatRoomEventItemDerived>& chatRoomEventItem() const { return roomEvent_; }
    BubbleDelegate* bubbleDelegate() const { return content_.get(); }
    // The message's balloon style; null for label rows.
    std::shared_ptr<BubbleStyle> style() const;

    // The size of the text or content wrapped at a width (label rows: their fixed sizes).
    QSizeF textSizeForWidth(qreal textWidth);
    // Wrapped at the style's width for a transcript of that width.
    QSizeF textSizeForTableWidth(qreal tableWidth);
    // At the tablet's fixed widths (label rows: 320 and 480 wide).
    QSizeF portraitTextSize();
    QSizeF landscapeTextSize();
    QSizeF textSize(InterfaceOrientation orientation);
    // The row's height in a transcript of that width: a balloon row by its style, a label row by
    // its text (with 4 points more for dates, times and room events).
    qreal cellHeightNoPadding(qreal tableWidth);
    qreal cellHeightNoPadding(InterfaceOrientation orientation);

    bool needAnimation() const { return needAnimation_; }
    void doneAnimation() { needAnimation_ = false; }

    // "[Error %i] %@".
    QString errorMessage() const;
    // The time the date and time rows are counted from.
    QDateTime timestampForDisplayPurposes() const;
    // Less than two seconds since the message was confirmed.
    bool showConfirmStatusIndicatorBasedOnCurrentTime() const;
    // The balloon on screen shows the status picture anew; nothing when the row is not shown.
    void doUpdateStatusImage();
    // The balloon on screen draws again.
    void invalidateView();


private:
    explicit MessageViewItem(Kind kind);
    void setUpMessage(std::weak_ptr<Navigator> navigator);
    QSizeF measure(qreal textWidth) const;
    // textSizeForWidth(textWidth).height().
    qreal textHeightForWidth(qreal textWidth);
    // A balloon row by the message's style `s`.
    qreal heightForTextSize(const QSizeF& size, const BubbleStyle* s) const;
    void onMessageOutgoingStateChanged();

    Kind kind_;
    BubbleTableView* owner_ = nullptr;
    int indexInOwner_ = -1;
    std::shared_ptr<InstantMessage> message_;
    std::shared_ptr<BuddyAccount> contact_;
    std::int32_t mode_ = 0;
    QDateTime modeChangeTimestamp_;
    QDateTime labelTimestamp_;
    QDateTime labelDate_;
    bool needAnimation_ = false;
    std::shared_ptr<BubbleDelegate> content_;
    std::shared_ptr<ChatRoomEventItemDerived> roomEvent_;
    double confirmedTs_ = 0;
    // The last two wrap widths and their sizes, newest first.
    struct Measured {
        qreal width = -1;
        QSizeF size;
    };
    std::array<Measured, 2> measured_;
    // A balloon's height alone at a wrap width, until its size is asked for.
    Measured heightOnly_;
    Lifetime lifetime_;
};
