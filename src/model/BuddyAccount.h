#pragma once

#include "model/Account.h"
#include "platform/core/Archivable.h"
#include "platform/core/Lifetime.h"
#include "platform/core/Notice.h"
#include "platform/core/NotificationObject.h"

#include <QDateTime>
#include <QHash>
#include <QLatin1String>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVarLengthArray>

#include <cstdint>
#include <map>
#include <memory>
#include <utility>

class AddressBookPerson;
class Group;
class KeyedArchiver;
class KeyedUnarchiver;
class Resource;
class UserAccount;

// Posted on the main thread with the contact as object.
inline constexpr Notice<> BuddyStateChangeNotification("PelluneBuddyStateChange");
inline constexpr Notice<> BuddyIconChangeNotification("PelluneBuddyIconChange");
// The contact came online; the observer checks whether a pounce is set.
inline constexpr Notice<> BuddyPounceNotification("PelluneBuddyPounce");

// One contact of one own account: a roster entry, or a placeholder for somebody who is not on the
// roster. Its presence comes from its resources. Filed contacts change only through the
// registry's update entry (User), which applies detached states built from the server's data.
class BuddyAccount : public Account, public Archivable, public std::enable_shared_from_this<BuddyAccount> {
public:
    BuddyAccount(const std::shared_ptr<UserAccount>& account, const QString& username);
    ~BuddyAccount() override;
    BuddyAccount(const BuddyAccount&) = delete;
    BuddyAccount& operator=(const BuddyAccount&) = delete;

    // Identity
    const std::shared_ptr<UserAccount>& userAccount() const { return userAccount_; }
    void setUserAccount(const std::shared_ptr<UserAccount>& account);
    QString username() const override { return username_; }
    // Lower case (spaces kept); the user key follows, the cached key is dropped.
    void setUsername(const QString& username);
    const QString& userKey() const { return userKey_; }
    // Account key, "|", user key; built once.
    QString key() const override;
    QString keyForPounce() const;
    QString description() const { return key(); }
    // Equal account and the same user key.
    bool isEqual(const BuddyAccount& other) const;
    // The registry has filed the contact: a change of what its archive keeps is announced.
    // The states the session reads are not filed, and change quietly.
    bool isFiled() const { return filed_; }
    void setFiled(bool filed) { filed_ = filed; }
    size_t hash() const;
    std::int32_t service() const override;
    // The contact is the user's own handle on its account.
    bool isMyself() const;
    // The linked person, else the contact itself.
    std::shared_ptr<Account> metaBuddy();
    std::shared_ptr<BuddyAccount> buddyAccountForChat() override;
    bool isAddressBookObject() const override { return false; }
    std::shared_ptr<AddressBookPerson> ABPerson() const override { return addressBookPerson_.lock(); }

    // Roster data
    bool online() const override { return online_; }
    void setOnline(bool online)
    {
        online_ = online;
        edited();
    }
    bool isBlocked() const override { return blocked_; }
    void setBlocked(bool blocked)
    {
        blocked_ = blocked;
        edited();
    }
    bool isNonBuddy() const { return nonBuddy_; }
    void setNonBuddy(bool nonBuddy)
    {
        nonBuddy_ = nonBuddy;
        edited();
    }
    bool pelluneUser() const override { return pelluneUser_; }
    void setPelluneUser(bool pelluneUser)
    {
        pelluneUser_ = pelluneUser;
        edited();
    }
    const QString& nickname() const { return nickname_; }
    void setNickname(const QString& nickname);
    const QString& subscription() const { return subscription_; }
    void setSubscription(const QString& subscription);
    const QString& pending() const { return pending_; }
    void setPending(const QString& pending)
    {
        pending_ = pending;
        edited();
    }
    const QList<std::shared_ptr<Resource>>& resources() const { return resources_; }
    const QStringList& groups() const { return groups_; }
    // By name, in the order they came; a contact has a few at most.
    const QList<std::pair<QString, QString>>& extendedProperties() const { return properties_; }
    bool isLoadPending() const { return loadIconPending_; }
    void setLoadPending(bool pending) { loadIconPending_ = pending; }

    bool isSubscribed() const;
    bool isUnsubscribed() const;
    bool isSubscribePending() const;
    bool isUnauthorized() const;

    void addGroup(const QString& name);
    bool hasGroupNamed(const QString& name) const;
    int groupCount() const { return static_cast<int>(groups_.size()); }

    // Null when absent.
    QString extendedProperty(const QString& name) const;
    // A null value removes the entry.
    void setExtendedProperty(const QString& name, const QString& value);
    bool boolProperty(const QString& name) const;
    // -1 when missing or not a number.
    std::int32_t intProperty(const QString& name) const;
    std::int64_t longProperty(const QString& name) const;

    // Presence
    std::int32_t mode() const override;
    QString statusMessage() const override;
    // Highest priority, then higher mode number, then the earlier resource; kept until the
    // resources change.
    std::shared_ptr<Resource> highestPriorityResource() const;
    std::shared_ptr<Resource> resourceByName(const QString& name) const;
    std::shared_ptr<Resource> addResource(const QString& name, std::int32_t mode);
    std::shared_ptr<Resource> addResourceAllFields(const QString& name, std::int32_t mode,
                                                   const QString& statusMessage, std::int32_t priority);
    std::shared_ptr<Resource> doAddResource(const std::shared_ptr<Resource>& resource);
    void setOffline();
    // A room member who is not on the roster shows as available while offline.
    void setAvailableIfOfflineNonBuddyForChat();
    // Copies a detached state of the same contact (the registry's update entry calls it).
    // `matched`: the caller found this contact by the state's own key, so the two are the same
    // contact without comparing them again.
    void updateState(const std::shared_ptr<BuddyAccount>& state, bool matched = false);
    // Takes the registry's text of a group name it holds: one text per group, not one per member.
    void shareGroupName(const QString& name);
    // Calls `call` with each group that holds the contact now.
    template <typename Call> void forEachGroupHolding(Call&& call) const
    {
        for (const GroupSlot& slot : groupSlots_)
            call(slot.group);
    }

    // Time
    double idleDuration() const;
    bool isIdle() const override { return idleDuration() > 0; }
    // Null when unknown.
    QDateTime onlineTime() const;
    double onlineDuration() const;
    bool isMobile() const override;

    // Display
    QString display() const override;
    QString usernameForDisplay() const override;
    QString displayForGroupChat() const;
    Image facebookEmailImage() const;

    // Orderings: negative, 0 or positive.
    int compareDisplayCaseInsensitive(const BuddyAccount& other) const;
    int compareStatus(const BuddyAccount& other) const;
    int compareByServiceNameThenUsername(const BuddyAccount& other) const;

    // Picture
    // The loaded icon; the first request queues a load for the next run-loop turn.
    std::shared_ptr<Icon> iconObject() override;
    QString iconHash();
    // An icon from the server: kept, announced at once and stored (a no-icon icon deletes the file).
    void setIcon(const std::shared_ptr<Icon>& icon);
    void loadIcon();
    void forceLoadIcon();
    void clearIconCache() override;
    Image iconForDisplay() override;
    Image iconForDisplay(float width, float height) override;
    static void tryQueueLoad(const std::shared_ptr<BuddyAccount>& contact);

    // Person link
    void setABPerson(const std::shared_ptr<AddressBookPerson>& person);
    // Links without posting.
    void _setABPerson(const std::shared_ptr<AddressBookPerson>& person);

    void postBuddyStateChange();
    void postBuddyIconChange();

    // XMPP user names holding "@" and this domain are phone contacts of the Google Talk service.
    static QString smsGatewayDomain();

    static constexpr const char* kClassName = "BuddyAccount";
    QString archiveClassName() const override;
    void encodeWithCoder(KeyedArchiver& coder) const override;
    // Null (the contact is dropped) when its account is not registered any more.
    static std::shared_ptr<BuddyAccount> initWithCoder(KeyedUnarchiver& coder);

private:
    friend class Group;
    // Where the contact sits in the member lists of each group holding it; only groups use it, so
    // joining, leaving and coming online are constant-time without a hash per group.
    struct GroupSlot {
        Group* group;
        std::int32_t member;
        std::int32_t online; // -1 while not among the group's online members
    };

    std::shared_ptr<BuddyAccount> self();
    NotificationObject asNotificationObject();
    // A field its archive keeps changed.
    void edited() const;
    void dropBestResource() const { bestKnown_ = false; }

    // What every roster update reads and writes comes first, so an update touches few cache lines.
    std::shared_ptr<UserAccount> userAccount_;
    QStringList groups_;
    QList<std::shared_ptr<Resource>> resources_;
    mutable std::shared_ptr<Resource> highestPriorityResource_;
    QList<std::pair<QString, QString>> properties_;
    bool online_ = false;
    bool blocked_ = false;
    bool nonBuddy_ = false;
    bool pelluneUser_ = false;
    bool filed_ = false;
    mutable bool bestKnown_ = false;
    bool loadIconPending_ = false;
    QVarLengthArray<GroupSlot, 3> groupSlots_;
    QString nickname_;
    QString subscription_;
    QString pending_;
    std::weak_ptr<AddressBookPerson> addressBookPerson_;
    QString userKey_;
    mutable QString key_;
    mutable QString displayForGroupChat_;
    QString username_;
    QString iconHash_;
    std::shared_ptr<Icon> icon_;
    mutable Image fbEmailImage_;
    std::map<std::pair<float, float>, Image> iconThumbnails_;
    Lifetime lifetime_; // queued icon loads and notices die with the contact
};
