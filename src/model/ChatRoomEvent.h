#pragma once

#include "model/Domain.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

class UserAccount;

// One thing that happened in a chat room or thread: members added or removed, the member list,
// the user joined, the room closed or ended. A stored record of the "chatroomevent" kind with
// its own id sequence; rooms replay their events in order when they load. Main thread only.
class ChatRoomEvent : public Domain {
public:
    // The type codes are the character codes of the stored letters.
    enum Type : std::int32_t {
        TypeMembersAdded = 'a',
        TypeMembersRemoved = 'r',
        TypeJoined = 'j',
        TypeMemberList = 'l',
        TypeClosed = 'c',
        TypeEnded = 'e',
    };

    // Plain initialization, for the loader: it uses the setters, then marks the record read.
    ChatRoomEvent();
    ~ChatRoomEvent() override;
    ChatRoomEvent(const ChatRoomEvent&) = delete;
    ChatRoomEvent& operator=(const ChatRoomEvent&) = delete;

    // Each gives a fresh id and the status created; the server time is the given one and the
    // local time now. The member forms keep a copy of the names.
    static std::shared_ptr<ChatRoomEvent>
    initRoomMembersAddedWithUserAccount(const std::shared_ptr<UserAccount>& account, const QString& roomName,
                                        const QStringList& buddies, const QDateTime& serverTime);
    static std::shared_ptr<ChatRoomEvent>
    initRoomMembersRemovedWithUserAccount(const std::shared_ptr<UserAccount>& account,
                                          const QString& roomName, const QStringList& buddies,
                                          const QDateTime& serverTime);
    static std::shared_ptr<ChatRoomEvent>
    initRoomListWithUserAccount(const std::shared_ptr<UserAccount>& account, const QString& roomName,
                                const QStringList& buddies, const QDateTime& serverTime);
    static std::shared_ptr<ChatRoomEvent>
    initRoomJoinedWithUserAccount(const std::shared_ptr<UserAccount>& account, const QString& roomName,
                                  const QDateTime& serverTime);
    static std::shared_ptr<ChatRoomEvent>
    initRoomClosedWithUserAccount(const std::shared_ptr<UserAccount>& account, const QString& roomName,
                                  const QDateTime& serverTime);
    static std::shared_ptr<ChatRoomEvent>
    initRoomEndedWithUserAccount(const std::shared_ptr<UserAccount>& account, const QString& roomName,
                                 const QDateTime& serverTime);

    // Server time as given, local time now.
    void initTimeStampsWithServerTimeStamp(const QDateTime& serverTime);

    QString domain() const override;
    int identifier() const override { return chatRoomEventID_; }

    std::int32_t chatRoomEventID() const { return chatRoomEventID_; }
    void setChatRoomEventID(std::int32_t id) { chatRoomEventID_ = id; }
    const std::shared_ptr<UserAccount>& userAccount() const { return userAccount_; }
    void setUserAccount(const std::shared_ptr<UserAccount>& account) { userAccount_ = account; }
    // For a thread event, the thread id.
    const QString& roomName() const { return roomName_; }
    void setRoomName(const QString& name) { roomName_ = name; }
    std::int32_t type() const { return type_; }
    // Absent for the types without names.
    const std::optional<QStringList>& buddyUsernames() const { return buddyUsernames_; }
    std::int32_t chatID() const { return chatID_; }
    void setChatID(std::int32_t id) { chatID_ = id; }
    const QDateTime& serverTime() const { return serverTime_; }
    void setServerTime(const QDateTime& time) { serverTime_ = time; }
    const QDateTime& localTime() const { return localTime_; }
    void setLocalTime(const QDateTime& time) { localTime_ = time; }
    // Memory only: the join came from an automatic rejoin.
    bool isAutoJoin() const { return autoJoin_; }
    void setAutoJoin() { autoJoin_ = true; }
    // Memory only: a successful join bookmarks the room for automatic joining.
    bool isSetRoomToAutoJoinOnSuccess() const { return setRoomToAutoJoin_; }
    void setRoomToAutoJoinOnSuccess() { setRoomToAutoJoin_ = true; }
    // Memory only: the password the join used, kept with the bookmark the join makes.
    const QString& roomPassword() const { return roomPassword_; }
    void setRoomPassword(const QString& password) { roomPassword_ = password; }

    // The stored letter; the empty text (logged) for an unknown code.
    QString typeString() const;
    // One of the six letters, compared exactly; anything else leaves the type as it was (logged).
    void setType(const QString& letter);
    // The names joined by "|" (a "|" or "\" inside a name escaped with "\"); the empty text
    // (logged) without a name list.
    QString buddyUsernamesAsString() const;
    // The stored names read back whole; the empty text is an empty list, a null text no list.
    void setUserNames(const QString& names);

    static QString joinStoredNames(const QStringList& names);
    static std::optional<QStringList> splitStoredNames(const QString& text);
    // The code of one of the six letters; 0 for anything else.
    static std::int32_t typeFromString(const QString& letter);

    QString description() const;
    std::size_t hash() const;

private:
    static std::shared_ptr<ChatRoomEvent> make(std::int32_t type, const std::shared_ptr<UserAccount>& account,
                                               const QString& roomName,
                                               const std::optional<QStringList>& buddies,
                                               const QDateTime& serverTime);

    std::int32_t chatRoomEventID_ = 0;
    std::shared_ptr<UserAccount> userAccount_;
    QString roomName_;
    std::int32_t type_ = 0;
    std::optional<QStringList> buddyUsernames_;
    std::int32_t chatID_ = 0;
    QDateTime serverTime_;
    QDateTime localTime_;
    bool autoJoin_ = false;
    bool setRoomToAutoJoin_ = false;
    QString roomPassword_;
};
