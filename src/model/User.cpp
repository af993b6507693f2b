#include "model/User.h"

#include "foundation/Log.h"
#include "model/AddressBookPerson.h"
#include "model/AddressBookPort.h"
#include "model/BuddyAccount.h"
#include "model/Group.h"
#include "model/HoxaAccount.h"
#include "model/ModelKeys.h"
#include "model/Service.h"
#include "model/UserAccount.h"
#include "platform/core/Exception.h"
#include "platform/core/NotificationCenter.h"

#include <QVarLengthArray>

#include <algorithm>

namespace {

User* registry = nullptr;

[[noreturn]] void invalidArgument(const QString& reason)
{
    throw PelluneException(QStringLiteral("NSInvalidArgumentException"), reason);
}

using Accounts = QList<std::shared_ptr<UserAccount>>;

Accounts sortedByServiceAndUsername(Accounts accounts)
{
    std::sort(accounts.begin(), accounts.end(),
              [](const std::shared_ptr<UserAccount>& a, const std::shared_ptr<UserAccount>& b) {
                  return a->compareByServiceAndUsername(*b) < 0;
              });
    return accounts;
}

Accounts onlineOnly(const Accounts& accounts)
{
    Accounts online;
    for (const auto& a : accounts) {
        if (a->online())
            online.append(a);
    }
    return online;
}

// Replaces an equal account in the list, or appends the account.
void fileInList(Accounts& list, const std::shared_ptr<UserAccount>& account)
{
    for (auto& listed : list) {
        if (listed->isEqual(*account)) {
            listed = account;
            return;
        }
    }
    list.append(account);
}

void removeFromList(Accounts& list, const UserAccount& account)
{
    list.removeIf([&account](const std::shared_ptr<UserAccount>& a) { return a->isEqual(account); });
}

} // namespace

User& user()
{
    return User::instance();
}

User& User::instance()
{
    if (registry == nullptr)
        registry = new User;
    return *registry;
}

void User::resetForTesting()
{
    delete registry;
    registry = nullptr;
}

User::User()
    : offlineGroup_(std::make_shared<Group>(Group::offlineGroupName(), true)),
      unfiledGroup_(std::make_shared<Group>(Group::unfiledGroupName(), true)),
      allBuddiesGroup_(std::make_shared<Group>(Group::onlineGroupName(), true))
{
    userIMServiceAccounts_.reserve(4);
    hoxaAccounts_.reserve(1);
    imAccounts_.reserve(4);
    buddyAccountsTable_.reserve(100);
    NotificationCenter::defaultCenter().addObserver(lifetime_, MemoryWarningNotification, {},
                                                    [this](const Notification&) { onLowMemoryWarning(); });
}

User::~User() = default;

// Own accounts

void User::addUserAccount(const std::shared_ptr<UserAccount>& account)
{
    if (account == nullptr)
        return;
    userIMServiceAccounts_.insert(account->key(), account);
    fileInList(account->service() == ServiceHoxa ? hoxaAccounts_ : imAccounts_, account);
}

std::shared_ptr<UserAccount> User::existingUserAccountFromKey(const QString& key) const
{
    if (key.isNull())
        invalidArgument(QStringLiteral("account key is null"));
    return userIMServiceAccounts_.value(key);
}

std::shared_ptr<UserAccount> User::userAccountFromKey(const QString& key)
{
    if (auto found = existingUserAccountFromKey(key))
        return found;
    const qsizetype colon = key.indexOf(QLatin1Char(':'));
    if (colon < 0)
        invalidArgument(QStringLiteral("account key without service: ") + key);
    const std::int32_t service = ServiceFromString(key.left(colon));
    // The rest of the key is the user name, colons and all.
    const QString username = key.mid(colon + 1);
    // Account keys hold lower-case user names; a key spelled otherwise names the same account.
    if (auto found = userIMServiceAccounts_.value(ModelKeys::account(service, username.toLower())))
        return found;
    if (service == ServiceHoxa)
        return std::make_shared<HoxaAccount>(username, 0, 0);
    const auto zw = UserAccount::zwAccount();
    if (service == ServiceZW && ModelKeys::account(service, username.toLower()) == zw->key())
        return zw;
    auto account = std::make_shared<UserAccount>(service, username);
    if (service != ServiceZW)
        addUserAccount(account);
    return account;
}

std::shared_ptr<UserAccount> User::userIMAccountFromService(std::int32_t service, const QString& username)
{
    return userAccountFromKey(ModelKeys::account(service, username));
}

bool User::userIMAccountExistsForService(std::int32_t service, const QString& username) const
{
    return userIMServiceAccounts_.contains(ModelKeys::account(service, username));
}

std::shared_ptr<HoxaAccount> User::hoxaAccountFromUsername(const QString& username, std::int64_t hoxaUserId,
                                                           std::int64_t credentialId)
{
    const QString key = ModelKeys::account(ServiceHoxa, username.toLower());
    if (auto found = std::dynamic_pointer_cast<HoxaAccount>(userIMServiceAccounts_.value(key))) {
        if (!found->isRegistered())
            found->setHoxaUserId(hoxaUserId, credentialId);
        return found;
    }
    auto account = std::make_shared<HoxaAccount>(username, hoxaUserId, credentialId);
    addUserAccount(account);
    return account;
}

std::shared_ptr<UserAccount> User::userAccountForArchivedKey(const QString& key)
{
    if (key.isNull())
        return nullptr;
    if (auto found = userIMServiceAccounts_.value(key))
        return found;
    const qsizetype colon = key.indexOf(QLatin1Char(':'));
    if (colon < 0 || ServiceFromString(key.left(colon)) != ServiceZW)
        return nullptr;
    return userAccountFromKey(key);
}

void User::removeUserAccount(const std::shared_ptr<UserAccount>& account)
{
    if (account == nullptr)
        return;
    if (account->online()) {
        account->updateStatus(0, QString());
        updateBuddyAccountsOnAccountDisconnect(account);
    }
    QList<Group*> everyGroup{offlineGroup_.get(), unfiledGroup_.get(), allBuddiesGroup_.get()};
    for (const auto& group : groups_)
        everyGroup.append(group.get());
    for (auto it = buddyAccountsTable_.begin(); it != buddyAccountsTable_.end();) {
        const auto& owner = it.value()->userAccount();
        if (owner && owner->isEqual(*account)) {
            // A contact filed while its account was offline may still sit in a group.
            for (Group* group : everyGroup)
                group->removeBuddyAccount(it.value());
            it = buddyAccountsTable_.erase(it);
        } else {
            ++it;
        }
    }
    userIMServiceAccounts_.remove(account->key());
    removeFromList(hoxaAccounts_, *account);
    removeFromList(imAccounts_, *account);
}

QList<std::shared_ptr<UserAccount>> User::allIMAccounts() const
{
    return sortedByServiceAndUsername(imAccounts_);
}

QList<std::shared_ptr<UserAccount>> User::allHoxaAccounts() const
{
    return sortedByServiceAndUsername(hoxaAccounts_);
}

QList<std::shared_ptr<UserAccount>> User::allUserAccountsIncludingHoxa() const
{
    return sortedByServiceAndUsername(userIMServiceAccounts_.values());
}

QList<std::shared_ptr<UserAccount>> User::allOnlineIMAccounts() const
{
    return onlineOnly(allIMAccounts());
}

QList<std::shared_ptr<UserAccount>> User::allOnlineUserAccountsIncludingHoxa() const
{
    return onlineOnly(allUserAccountsIncludingHoxa());
}

QList<std::shared_ptr<HoxaAccount>> User::allOfflineVerifiedHoxaAccounts() const
{
    QList<std::shared_ptr<HoxaAccount>> found;
    for (const auto& a : hoxaAccounts_) {
        auto hoxa = std::dynamic_pointer_cast<HoxaAccount>(a);
        if (hoxa && !hoxa->online() && hoxa->isVerified())
            found.append(std::move(hoxa));
    }
    return found;
}

QList<std::shared_ptr<UserAccount>> User::userAccountsForService(std::int32_t service) const
{
    Accounts found;
    for (const auto& a : userIMServiceAccounts_) {
        if (a->service() == service)
            found.append(a);
    }
    return found;
}

int User::userAccountCountForService(std::int32_t service) const
{
    return static_cast<int>(userAccountsForService(service).size());
}

int User::onlineIMAccountsCount() const
{
    return static_cast<int>(std::count_if(imAccounts_.cbegin(), imAccounts_.cend(),
                                          [](const std::shared_ptr<UserAccount>& a) { return a->online(); }));
}

bool User::isOnlineForAnyAccountIncludingHoxa() const
{
    return std::any_of(userIMServiceAccounts_.cbegin(), userIMServiceAccounts_.cend(),
                       [](const std::shared_ptr<UserAccount>& a) { return a->online(); });
}

bool User::isOnlineForChatroomEnabledAccount() const
{
    return std::any_of(imAccounts_.cbegin(), imAccounts_.cend(),
                       [](const std::shared_ptr<UserAccount>& a) { return a->isChatRoomCapableAndOnline(); });
}

bool User::isOnlineForSMSEnabledAccount() const
{
    return std::any_of(imAccounts_.cbegin(), imAccounts_.cend(),
                       [](const std::shared_ptr<UserAccount>& a) { return a->isSMSOutSupported(); });
}

QString User::overallStatusMessage() const
{
    const Accounts online = allOnlineIMAccounts();
    if (online.isEmpty())
        return QString();
    const QString first = online.first()->statusMessage();
    for (const auto& a : online) {
        const QString status = a->statusMessage();
        if (status.isNull() != first.isNull() || status != first)
            return QString();
    }
    return first;
}

QList<std::int32_t> User::onlineModes() const
{
    QList<std::int32_t> modes;
    for (const auto& a : allOnlineIMAccounts()) {
        if (!modes.contains(a->mode()))
            modes.append(a->mode());
    }
    return modes;
}

// Contacts

std::shared_ptr<BuddyAccount> User::buddyAccountFromKey(const QString& key, bool createIfNotExists)
{
    if (key.isNull())
        return nullptr;
    if (auto found = buddyAccountsTable_.value(ModelKeys::normalContactKey(key)))
        return found;
    if (!createIfNotExists)
        return nullptr;
    const qsizetype bar = key.indexOf(QLatin1Char('|'));
    if (bar <= 0) {
        if (Log::isErrorEnabled())
            Log::error(QStringLiteral("invalid buddy account key, %1").arg(key));
        return nullptr;
    }
    const QString accountKey = key.left(bar);
    if (!userIMServiceAccounts_.contains(accountKey)) {
        if (Log::isErrorEnabled())
            Log::error(QStringLiteral("SAVED CHAT %1 IS FOR NON-EXISTING ACCOUNT %2, IGNORING")
                           .arg(key, accountKey));
        return nullptr;
    }
    auto contact = std::make_shared<BuddyAccount>(userAccountFromKey(accountKey), key.mid(bar + 1));
    contact->setNonBuddy(true);
    buddyAccountsTable_.insert(contact->key(), contact);
    if (Log::isInfoEnabled())
        Log::info(QStringLiteral("created placeholder buddy account %1").arg(key));
    return contact;
}

std::shared_ptr<BuddyAccount> User::buddyAccountByHandle(const QString& handle,
                                                         const std::shared_ptr<UserAccount>& account,
                                                         bool createIfNotExists)
{
    if (account == nullptr)
        invalidArgument(QStringLiteral("account is null"));
    if (handle.isNull())
        invalidArgument(QStringLiteral("username is null"));
    if (auto found = buddyAccountsTable_.value(ModelKeys::contact(account->key(), handle)))
        return found;
    if (!createIfNotExists)
        return nullptr;
    auto contact = std::make_shared<BuddyAccount>(account, handle);
    contact->setNonBuddy(true);
    buddyAccountsTable_.insert(contact->key(), contact);
    return contact;
}

std::shared_ptr<BuddyAccount> User::updateBuddyAccountForKey(const QString& key,
                                                             const std::shared_ptr<BuddyAccount>& state,
                                                             bool* outputIsAdded)
{
    if (key.isNull())
        invalidArgument(QStringLiteral("buddy key null"));
    const QString normalKey = ModelKeys::normalContactKey(key);
    if (state != nullptr && state->key() != normalKey)
        invalidArgument(QStringLiteral("buddy key doesn match new state"));
    if (outputIsAdded != nullptr)
        *outputIsAdded = false;
    const std::shared_ptr<BuddyAccount> existing = buddyAccountsTable_.value(normalKey);
    if (state == nullptr && existing == nullptr) {
        if (Log::isInfoEnabled())
            Log::info(QStringLiteral("buddy account to set offline does not exist, %1").arg(key));
        return nullptr;
    }

    // Every group the contact may enter or leave: the ones it was in and the ones it goes to.
    // A group named twice is looked at once; looking again would change nothing.
    QVarLengthArray<Group*, 8> examine;
    const auto consider = [&examine](Group* group) {
        if (std::find(examine.cbegin(), examine.cend(), group) == examine.cend())
            examine.append(group);
    };
    if (existing != nullptr) {
        for (const QString& name : existing->groups())
            consider(groupByName(name).get());
    }
    if (state != nullptr) {
        for (const QString& name : state->groups())
            consider(groupByName(name).get());
    }
    if ((existing != nullptr && existing->groupCount() == 0) ||
        (state != nullptr && state->groupCount() == 0))
        consider(unfiledGroup_.get());
    if ((existing != nullptr && !existing->online()) || state == nullptr || !state->online())
        consider(offlineGroup_.get());
    consider(allBuddiesGroup_.get());

    std::shared_ptr<BuddyAccount> contact;
    if (existing != nullptr) {
        if (state != nullptr)
            existing->updateState(state);
        else
            existing->setOffline();
        contact = existing;
    } else {
        if (state->ABPerson() == nullptr) {
            if (AddressBookPort* addressBook = AddressBookPort::current()) {
                if (auto person = addressBook->lookupPerson(*state))
                    state->setABPerson(person);
            }
        }
        buddyAccountsTable_.insert(normalKey, state);
        if (outputIsAdded != nullptr)
            *outputIsAdded = true;
        contact = state;
    }

    for (Group* group : examine)
        group->updateBuddyAccount(contact);
    contact->postBuddyStateChange();
    return contact;
}

void User::updateBuddyAccountsOnAccountDisconnect(const std::shared_ptr<UserAccount>& account)
{
    if (account == nullptr)
        return;
    for (const auto& contact : buddyAccountsForUserAccount(account))
        updateBuddyAccountForKey(contact->key(), nullptr);
}

void User::removeBuddyAccount(const std::shared_ptr<BuddyAccount>& contact)
{
    if (contact == nullptr)
        return;
    auto gone = std::make_shared<BuddyAccount>(contact->userAccount(), contact->username());
    gone->setNonBuddy(true);
    updateBuddyAccountForKey(contact->key(), gone);
    buddyAccountsTable_.remove(contact->key());
}

QList<std::shared_ptr<BuddyAccount>> User::buddyAccounts() const
{
    QList<std::shared_ptr<BuddyAccount>> all = buddyAccountsTable_.values();
    std::sort(all.begin(), all.end(),
              [](const std::shared_ptr<BuddyAccount>& a, const std::shared_ptr<BuddyAccount>& b) {
                  return a->compareStatus(*b) < 0;
              });
    return all;
}

QList<std::shared_ptr<BuddyAccount>>
User::buddyAccountsForUserAccount(const std::shared_ptr<UserAccount>& account) const
{
    QList<std::shared_ptr<BuddyAccount>> found;
    if (account == nullptr)
        return found;
    for (const auto& contact : buddyAccountsTable_) {
        const auto& owner = contact->userAccount();
        if (owner && owner->isEqual(*account))
            found.append(contact);
    }
    return found;
}

// Groups

std::shared_ptr<Group> User::groupByName(const QString& name)
{
    if (auto found = groups_.value(name))
        return found;
    auto group = std::make_shared<Group>(name, false);
    addGroup(group);
    rebuildSortedGroups();
    return group;
}

void User::addGroup(const std::shared_ptr<Group>& group)
{
    if (group != nullptr)
        groups_.insert(group->name(), group);
}

void User::rebuildSortedGroups()
{
    sortedGroups_ = groups_.values();
    std::stable_sort(sortedGroups_.begin(), sortedGroups_.end(),
                     [](const std::shared_ptr<Group>& a, const std::shared_ptr<Group>& b) {
                         const int order = a->compareGroup(*b);
                         return order != 0 ? order < 0 : a->name() < b->name();
                     });
}

QStringList User::groupNames() const
{
    QStringList names;
    names.reserve(sortedGroups_.size());
    for (const auto& group : sortedGroups_)
        names.append(group->name());
    return names;
}

QList<std::shared_ptr<Group>> User::groupsByGroupWithOfflineOption(bool hideOffline) const
{
    QList<std::shared_ptr<Group>> sections;
    for (const auto& group : sortedGroups_) {
        if (group->onlineCount() > 0)
            sections.append(group);
    }
    if (unfiledGroup_->onlineCount() > 0)
        sections.append(unfiledGroup_);
    if (!hideOffline && offlineGroup_->buddyAccountCount() > 0)
        sections.append(offlineGroup_);
    return sections;
}

QList<std::shared_ptr<Group>> User::groupsNoneWithOfflineOption(bool hideOffline) const
{
    if (allBuddiesGroup_->buddyAccountCount() == 0)
        return {};
    if (hideOffline)
        return {allBuddiesGroup_};
    return {allBuddiesGroup_, offlineGroup_};
}

// Collapsed groups

void User::setGroupStateForGroup(const QString& name, bool collapsed)
{
    if (collapsed) {
        if (!collapsedGroups_) {
            collapsedGroups_.emplace();
            collapsedGroups_->reserve(20);
        }
        collapsedGroups_->insert(name);
    } else if (collapsedGroups_) {
        collapsedGroups_->remove(name);
    }
}

bool User::isCollapsed(const QString& name) const
{
    return collapsedGroups_ && collapsedGroups_->contains(name);
}

void User::onLowMemoryWarning()
{
    for (const auto& account : userIMServiceAccounts_)
        account->clearIconCache();
    for (const auto& contact : buddyAccountsTable_)
        contact->clearIconCache();
    if (Log::isInfoEnabled())
        Log::info(QStringLiteral("cleared icon cache for buddy accounts and regular accounts on low memory"));
}

void User::disconnectGroupChatsForUserAccountOnDisconnect(UserAccount&) {}

void User::checkBookmarkedGroupChatsForUserAccount(UserAccount&) {}
