#pragma once

#include "model/Domain.h"
#include "model/GroupChatKey.h"
#include "platform/core/Lifetime.h"
#include "platform/core/Notice.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>

class Account;
class BuddyAccount;
class Chat;
class ChatRoomInvite;
class ChatStream;
class Group;
class GroupChat;
class HoxaAccount;
class Thread;
class UserAccount;

// Posted on the next run-loop turn, once however many streams were filed or closed in a turn.
inline constexpr Notice<> NumberOfChatsChangeNotification("NumberOfChatsChange");
// Posted at once whenever something the profile's archives keep changed: an own account or a
// contact filed, edited or dropped, or the favorites, pounces, room bookmarks, collapsed groups
// or open invitations. No object; the archives save a moment later whoever made the change.
inline constexpr Notice<> RegistryChangeNotification("PelluneRegistryChange");

// The model registry: the user's own accounts, the contact table, the groups and the collapsed
// groups; the chat streams, filed by key and by chat id; the favorites, pounces, room bookmarks
// and open invitations. Roster and presence changes enter the model only through
// updateBuddyAccountForKey(). One registry per run, reached through user(); main thread only.
//
// Invalid arguments (null keys, a state that does not match its key) raise a PelluneException
// named "NSInvalidArgumentException".
class User {
public:
    // The registry, created on first use and never freed.
    static User& instance();
    // Starts the next user() from an empty registry (tests run several cases per process).
    static void resetForTesting();

    User(const User&) = delete;
    User& operator=(const User&) = delete;

    // Announces a change of what the registry keeps (RegistryChangeNotification). Its own
    // operations and the accounts and contacts it files call it; nobody else needs to.
    void postRegistryChange();

    // Own accounts
    // Files the account under its key (replacing an equal key) and in its list.
    void addUserAccount(const std::shared_ptr<UserAccount>& account);
    std::shared_ptr<UserAccount> existingUserAccountFromKey(const QString& key) const;
    // The registered account; an unknown key makes one from its service and user name, registered
    // unless its service is 9 or 11. A key without ":" raises.
    std::shared_ptr<UserAccount> userAccountFromKey(const QString& key);
    std::shared_ptr<UserAccount> userIMAccountFromService(std::int32_t service, const QString& username);
    bool userIMAccountExistsForService(std::int32_t service, const QString& username) const;
    std::shared_ptr<HoxaAccount> hoxaAccountFromUsername(const QString& username, std::int64_t hoxaUserId,
                                                         std::int64_t credentialId);
    // The account an archived object names: the registered one; for service 9 what
    // userAccountFromKey gives (never registered anyway); null for an account that no longer
    // exists, so reading an archive never brings a removed account back.
    std::shared_ptr<UserAccount> userAccountForArchivedKey(const QString& key);
    void removeUserAccount(const std::shared_ptr<UserAccount>& account);

    // Sorted by service and user name.
    QList<std::shared_ptr<UserAccount>> allIMAccounts() const;
    QList<std::shared_ptr<UserAccount>> allHoxaAccounts() const;
    QList<std::shared_ptr<UserAccount>> allUserAccountsIncludingHoxa() const;
    // Empty when none is online.
    QList<std::shared_ptr<UserAccount>> allOnlineIMAccounts() const;
    QList<std::shared_ptr<UserAccount>> allOnlineUserAccountsIncludingHoxa() const;
    QList<std::shared_ptr<HoxaAccount>> allOfflineVerifiedHoxaAccounts() const;
    QList<std::shared_ptr<UserAccount>> userAccountsForService(std::int32_t service) const;
    int userAccountCountForService(std::int32_t service) const;
    int imAccountCount() const { return static_cast<int>(imAccounts_.size()); }
    int hoxaAccountCount() const { return static_cast<int>(hoxaAccounts_.size()); }
    int userAccountCount() const { return static_cast<int>(userIMServiceAccounts_.size()); }
    int onlineIMAccountsCount() const;
    bool isOnlineForIMAccounts() const { return onlineIMAccountsCount() > 0; }
    bool isOnlineForAnyAccountIncludingHoxa() const;
    bool isOnlineForChatroomEnabledAccount() const;
    bool isOnlineForSMSEnabledAccount() const;
    // The status text all online IM accounts share; null when none is online or two differ.
    QString overallStatusMessage() const;
    // The distinct modes of the online IM accounts, in account order.
    QList<std::int32_t> onlineModes() const;

    // Contacts
    // Looked up in the normal key form; with create, a well-formed key of a registered account
    // files a placeholder (not on the roster).
    std::shared_ptr<BuddyAccount> buddyAccountFromKey(const QString& key, bool createIfNotExists = false);
    std::shared_ptr<BuddyAccount> buddyAccountByHandle(const QString& handle,
                                                       const std::shared_ptr<UserAccount>& account,
                                                       bool createIfNotExists = false);
    // The one entry for roster and presence changes: files a new contact or applies the state to
    // the filed one (a null state sets it offline), re-sorts it into its groups and posts its
    // state change. Answers the filed contact, or null for a null state of an unknown contact.
    std::shared_ptr<BuddyAccount> updateBuddyAccountForKey(const QString& key,
                                                           const std::shared_ptr<BuddyAccount>& state,
                                                           bool* outputIsAdded = nullptr);
    void updateBuddyAccountsOnAccountDisconnect(const std::shared_ptr<UserAccount>& account);
    void removeBuddyAccount(const std::shared_ptr<BuddyAccount>& contact);
    // By status.
    QList<std::shared_ptr<BuddyAccount>> buddyAccounts() const;
    // In no order: for a caller that orders them its own way.
    QList<std::shared_ptr<BuddyAccount>> unorderedBuddyAccounts() const { return buddyAccountsTable_.values(); }
    QList<std::shared_ptr<BuddyAccount>>
    buddyAccountsForUserAccount(const std::shared_ptr<UserAccount>& account) const;
    int buddyAccountCount() const { return static_cast<int>(buddyAccountsTable_.size()); }

    // Groups
    // The named group, created on first mention.
    std::shared_ptr<Group> groupByName(const QString& name);
    void addGroup(const std::shared_ptr<Group>& group);
    QList<std::shared_ptr<Group>> groups() const { return sortedGroups_; }
    QStringList groupNames() const;
    int groupCount() const { return static_cast<int>(groups_.size()); }
    const std::shared_ptr<Group>& allBuddiesGroup() const { return allBuddiesGroup_; }
    const std::shared_ptr<Group>& offlineGroup() const { return offlineGroup_; }
    const std::shared_ptr<Group>& unfiledGroup() const { return unfiledGroup_; }
    // The sections of the grouped buddy list; empty when there is none.
    QList<std::shared_ptr<Group>> groupsByGroupWithOfflineOption(bool hideOffline) const;
    // The sections of the ungrouped buddy list; empty when there is none.
    QList<std::shared_ptr<Group>> groupsNoneWithOfflineOption(bool hideOffline) const;

    // Collapsed groups
    void setGroupStateForGroup(const QString& name, bool collapsed);
    bool isCollapsed(const QString& name) const;
    // Nothing before the first group was collapsed.
    std::optional<QSet<QString>> collapsedGroups() const { return collapsedGroups_; }
    void setCollapsedGroups(const QSet<QString>& names)
    {
        collapsedGroups_ = names;
        postRegistryChange();
    }

    void onLowMemoryWarning();

    // Chat streams
    // Files a one-to-one chat, room or thread under its key and chat id and marks it active; with
    // meta chats on, a one-to-one chat joins (or starts) the merged chat of its person.
    void addChat(const std::shared_ptr<Chat>& chat, bool fireChangedEvent = true);
    // The chats read from the store at launch, with one chat-count notice.
    void loadSavedChats(const DomainList& chats);
    // Closes a stream: it leaves the registry and becomes inactive in the store; a chat without
    // messages is deleted. A person's merged chat closes each of its chats.
    void inactivateChatStream(const std::shared_ptr<ChatStream>& stream);
    void postNumberOfChatsChanged();
    void doPostNumberOfChatsChanged();

    std::shared_ptr<Chat> chatFromChatID(std::int32_t chatID) const;
    std::shared_ptr<GroupChat> chatFromRoom(const QString& room,
                                            const std::shared_ptr<UserAccount>& account) const;
    // A new chat is filed at once and stored on the next run-loop turn.
    std::shared_ptr<Chat>
    chatFromBuddyAccountAndCreateIfNotExists(const std::shared_ptr<BuddyAccount>& contact,
                                             bool* isNewOut = nullptr);
    // A room of a service-11 account is a thread.
    std::shared_ptr<GroupChat> chatFromRoomAndUserAccountCreateIfNotExists(
        const QString& room, const std::shared_ptr<UserAccount>& account, bool* isNewOut = nullptr);
    // The filed thread, else the stored one (made active again), else a new one.
    std::shared_ptr<Thread> threadWithHoxaAccount(const std::shared_ptr<UserAccount>& account,
                                                  const QString& threadId, bool* isNewOut = nullptr);
    // A room peer's filed room (never created); any other peer's one-to-one chat.
    std::shared_ptr<Chat> chatFromPeerAccount(const std::shared_ptr<Account>& peer, bool* isNewOut = nullptr);
    // The stream the chat screens show for a peer; with the flag, the peer's chat becomes the
    // current one of a merged chat.
    std::shared_ptr<ChatStream> chatStreamForPeerAccount(const std::shared_ptr<Account>& peer,
                                                         bool setToCurrentForMeta);
    bool hasActiveChat(const std::shared_ptr<Account>& peer) const;
    // The one-to-one chats and rooms of the account.
    QList<std::shared_ptr<Chat>> chatsUnderUserAccount(const UserAccount& account) const;
    // The stream to show after closing one: the next by last-message time, latest first.
    std::shared_ptr<ChatStream> nextChat(const std::shared_ptr<ChatStream>& stream) const;
    // Unordered.
    QList<std::shared_ptr<ChatStream>> viewableChats() const { return viewableChats_.values(); }
    int viewableChatCount() const { return static_cast<int>(viewableChats_.size()); }
    int viewableChatsPlusOpenInvitationsCount() const { return viewableChatCount() + openInvitationCount(); }
    QList<std::shared_ptr<Thread>> allThreads() const { return threadsKeyedByThreadKey_.values(); }

    // Unread totals; each open invitation counts as one unread message of the chats.
    std::int32_t totalUnreadChatMessageCount() const;
    std::int32_t totalUnreadThreadMessageCount() const;
    std::int32_t totalUnreadBadgeCount() const;

    // Room hooks of an own account signing off and on.
    void disconnectGroupChatsForUserAccountOnDisconnect(UserAccount& account);
    void checkBookmarkedGroupChatsForUserAccount(UserAccount& account);

    // Favorites: contacts, in the user's order. Absent before the first one.
    std::optional<QList<std::shared_ptr<BuddyAccount>>> favorites() const { return favoriteBuddyAccounts_; }
    void setFavorites(const QList<std::shared_ptr<BuddyAccount>>& favorites);
    int favoritesCount() const;
    bool isFavoriteBuddyAccount(const BuddyAccount& contact) const;
    void addFavoriteBuddyAccount(const std::shared_ptr<BuddyAccount>& contact);
    // A contact, or a person with all its contacts.
    void removeFavorite(const std::shared_ptr<Account>& entry);
    // Positions count the entries the favorites screen shows: a person's contacts are one entry.
    // A person moves as its preferred contact; its other contacts leave the favorites.
    void moveFavorite(const std::shared_ptr<Account>& entry, int index);

    // Pounces: contacts whose coming online the user is alerted of. Absent before the first one.
    std::optional<QList<std::shared_ptr<BuddyAccount>>> pounces() const { return pounceBuddyAccounts_; }
    void setPounces(const QList<std::shared_ptr<BuddyAccount>>& pounces);
    bool isPounceSetForBuddyAccount(const BuddyAccount& contact) const;
    void addPounceForBuddyAccount(const std::shared_ptr<BuddyAccount>& contact);
    void removePounce(const std::shared_ptr<BuddyAccount>& contact);
    std::optional<QStringList> pounceKeys() const;

    // Room bookmarks. Absent before the first one.
    std::optional<QList<GroupChatKey>> bookmarkedGroupChatKeys() const { return bookmarkedGroupChats_; }
    void setBookmarkedGroupChatKeys(const QList<GroupChatKey>& keys);
    bool isBookmarkedGroupChat(const GroupChat& chat) const;
    // A password given with the bookmark is kept with it (also on a room already bookmarked).
    void addBookmarkedGroupChat(const std::shared_ptr<GroupChat>& chat, const QString& password = QString());
    // The password kept with the room's bookmark; null for none.
    QString bookmarkedGroupChatPassword(const GroupChat& chat) const;
    void removeBookmarkedGroupChat(const std::shared_ptr<GroupChat>& chat);

    // Open invitations, newest first. Absent before the first one.
    std::optional<QList<std::shared_ptr<ChatRoomInvite>>> allOpenInvitations() const { return invitations_; }
    int openInvitationCount() const { return invitations_ ? static_cast<int>(invitations_->size()) : 0; }
    void setOpenInvitations(const QList<std::shared_ptr<ChatRoomInvite>>& invitations);
    // A handled invitation leaves the list, a received one joins it; either way the lists are told.
    void updateInvitation(const std::shared_ptr<ChatRoomInvite>& invitation);

private:
    User();
    ~User();

    void rebuildSortedGroups();
    // Files the contact under the key and marks it as the registry's.
    void fileContact(const QString& key, const std::shared_ptr<BuddyAccount>& contact);
    // Stores the record on the next run-loop turn.
    void storeLater(const std::shared_ptr<Domain>& record);

    QHash<QString, std::shared_ptr<UserAccount>> userIMServiceAccounts_;
    QList<std::shared_ptr<UserAccount>> hoxaAccounts_;
    QList<std::shared_ptr<UserAccount>> imAccounts_;
    // A contact key with its hash worked out once: a growing table rehashes without reading every
    // key's text again, and a probe reads a text only when the hashes agree.
    struct ContactKey {
        ContactKey(const QString& key) : text(key), hash(qHash(key)) {} // the table takes plain texts
        bool operator==(const ContactKey& other) const { return hash == other.hash && text == other.text; }
        friend size_t qHash(const ContactKey& key, size_t seed) { return qHash(key.hash, seed); }
        QString text;
        size_t hash;
    };

    QHash<ContactKey, std::shared_ptr<BuddyAccount>> buddyAccountsTable_;
    // The buffer a message's contact key is looked up in, kept from one message to the next.
    QString probeKey_;
    QHash<QString, std::shared_ptr<Group>> groups_;
    std::shared_ptr<Group> offlineGroup_;
    std::shared_ptr<Group> unfiledGroup_;
    std::shared_ptr<Group> allBuddiesGroup_;
    QList<std::shared_ptr<Group>> sortedGroups_;
    std::optional<QSet<QString>> collapsedGroups_;

    std::optional<QList<std::shared_ptr<BuddyAccount>>> favoriteBuddyAccounts_;
    std::optional<QList<GroupChatKey>> bookmarkedGroupChats_;
    std::optional<QList<std::shared_ptr<BuddyAccount>>> pounceBuddyAccounts_;
    std::optional<QList<std::shared_ptr<ChatRoomInvite>>> invitations_;
    // One-to-one chats under their contact keys, rooms under their room keys.
    QHash<QString, std::shared_ptr<Chat>> nonMetaChatsKeyedByPeerAccont_;
    // What the chat list shows: chats (or, with meta chats on, a person's merged chat) and rooms.
    QHash<QString, std::shared_ptr<ChatStream>> viewableChats_;
    QHash<std::int32_t, std::shared_ptr<Chat>> chatStreamKeyedByChatID_;
    QHash<QString, std::shared_ptr<Thread>> threadsKeyedByThreadKey_;
    bool numberOfChatsChangedPending_ = false;
    Lifetime lifetime_;
};

// The registry.
User& user();
