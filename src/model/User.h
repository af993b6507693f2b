#pragma once

#include "platform/core/Lifetime.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>

class BuddyAccount;
class Group;
class HoxaAccount;
class UserAccount;

// The model registry: the user's own accounts, the contact table, the groups and the collapsed
// groups. Roster and presence changes enter the model only through updateBuddyAccountForKey().
// One registry per run, reached through user(); main thread only.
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
    void setCollapsedGroups(const QSet<QString>& names) { collapsedGroups_ = names; }

    void onLowMemoryWarning();

    // Room hooks of an own account signing off and on. No room is filed in this registry yet, so
    // there is nothing for them to tell.
    void disconnectGroupChatsForUserAccountOnDisconnect(UserAccount& account);
    void checkBookmarkedGroupChatsForUserAccount(UserAccount& account);

private:
    User();
    ~User();

    void rebuildSortedGroups();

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
    QHash<QString, std::shared_ptr<Group>> groups_;
    std::shared_ptr<Group> offlineGroup_;
    std::shared_ptr<Group> unfiledGroup_;
    std::shared_ptr<Group> allBuddiesGroup_;
    QList<std::shared_ptr<Group>> sortedGroups_;
    std::optional<QSet<QString>> collapsedGroups_;
    Lifetime lifetime_;
};

// The registry.
User& user();
