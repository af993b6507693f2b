/*
 * Holds the registry of the user's accounts, contacts, groups, open chats, favorites, pounces,
 * room bookmarks and invitations, and keeps its indexes in step. Account keys join service and
 * name with a colon; contact keys add a bar and the handle. Contact state changes go through
 * updateBuddyAccountForKey, which refreshes the groups concerned. Chats are filed by addChat and
 * taken out by inactivateChatStream. Registry changes are posted at once, while changes in the
 * number of chats are gathered into one later post. An account must be filed before a contact can
 * be made from a key that names it.
 */
#include "model/User.h"

#include "foundation/Log.h"
#include "foundation/Preferences.h"
#include "model/AddressBookPerson.h"
#include "model/AddressBookPort.h"
#include "model/AppDelegatePort.h"
#include "model/BuddyAccount.h"
#include "model/Chat.h"
#include "model/ChatRoomInvite.h"
#include "model/ChatStorePort.h"
#include "model/DomainPort.h"
#include "model/Group.h"
#include "model/GroupChat.h"
#include "model/GroupChatAccount.h"
#include "model/HoxaAccount.h"
#include "model/MetaChat.h"
#include "model/ModelKeys.h"
#include "model/Service.h"
#include "model/Thread.h"
#include "model/UserAccount.h"
#include "platform/core/Exception.h"
#include "platform/core/MemoryWarning.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/RunLoop.h"

#include <QVarLengthArray>

#include <algorithm>
#include <limits>

namespace {

// Made by the first call to instance and kept until resetForTesting.
User* registry = nullptr;

// For caller errors. Being noreturn, it lets the functions that use it go on without a return
// after the call.
[[noreturn]] void invalidArgument(const QString& reason)
{
    throw PelluneException(QStringLiteral("NSInvalidArgumentException"), reason);
}

using Accounts = QList<std::shared_ptr<UserAccount>>;

// Takes the list by value, so the sort reorders a copy and the registry's own list keeps its
// filing order.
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
        // Equality goes by isEqual rather than by pointer, so a new object for the same account
        // takes the old one's place instead of being listed twice.
        if (listed->isEqual(*account)) {
            listed = account;
            return;
        }
    }
    list.append(account);
}

// A null account matches nothing, so callers can pass an owner without checking it first.
bool sameAccount(const std::shared_ptr<UserAccount>& a, const UserAccount& b)
{
    return a && a->isEqual(b);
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

// References obtained earlier from user() or instance() dangle after this; the next call to
// instance builds a fresh registry.
void User::resetForTesting()
{
    delete registry;
    registry = nullptr;
}

// The three special groups are kept in members of their own and are not filed in groups_. Code
// that must reach every group, such as removeUserAccount, therefore has to name them as well.
User::User()
    : offlineGroup_(std::make_shared<Group>(Group::offlineGroupName(), true)),
      unfiledGroup_(std::make_shared<Group>(Group::unfiledGroupName(), true)),
      allBuddiesGroup_(std::make_shared<Group>(Group::onlineGroupName(), true))
{
    userIMServiceAccounts_.reserve(4);
    hoxaAccounts_.reserve(1);
    imAccounts_.reserve(4);
    buddyAccountsTable_.reserve(100);
    MemoryWarningNotification.observe(lifetime_, {}, [this] { onLowMemoryWarning(); });
}

User::~User()
{
    // What outlives the registry is nobody's to save any more.
    for (const auto& account : std::as_const(userIMServiceAccounts_))
        account->setFiled(false);
    for (const auto& contact : std::as_const(buddyAccountsTable_))
        contact->setFiled(false);
}

void User::postRegistryChange()
{
    RegistryChangeNotification.post();
}

// Own accounts

void User::addUserAccount(const std::shared_ptr<UserAccount>& account)
{
    if (account == nullptr)
        return;
    userIMServiceAccounts_.insert(account->key(), account);
    // Every account filed here is in the key table and in one of the two lists, split by service.
    // removeUserAccount has to clear all of these places.
    fileInList(account->service() == ServiceHoxa ? hoxaAccounts_ : imAccounts_, account);
    account->setFiled(true);
    postRegistryChange();
}

std::shared_ptr<UserAccount> User::existingUserAccountFromKey(const QString& key) const
{
    // A null key is a caller error and raises. An empty key that is not null is looked up like any
    // other.
    if (key.isNull())
        invalidArgument(QStringLiteral("account key is null"));
    return userIMServiceAccounts_.value(key);
}

// Tries the key as given, then with the user name in lower case, and only then makes an account:
// with "aim:bob" filed, the key "aim:Bob" misses at first and is found on the second try. What is
// made is filed only for ordinary services; Hoxa accounts and those of service 9 are returned
// without entering the registry. A null key or one without a colon raises.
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
    // Made with both ids 0 and not filed; hoxaAccountFromUsername is the way to get one that is
    // filed with its ids.
    if (service == ServiceHoxa)
        return std::make_shared<HoxaAccount>(username, 0, 0);
    const auto zw = UserAccount::zwAccount();
    // An unrecognised service text also parses as 9, so the name must match too before the relay
    // server's own account is handed out.
    if (service == ServiceZW && ModelKeys::account(service, username.toLower()) == zw->key())
        return zw;
    auto account = std::make_shared<UserAccount>(service, username);
    // Keeps a key with an unrecognised service from adding an entry to the user's account list.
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
        // Ids passed in are taken over only while the account is unregistered; a registered
        // account keeps the ids it has.
        if (!found->isRegistered())
            found->setHoxaUserId(hoxaUserId, credentialId);
        return found;
    }
    auto account = std::make_shared<HoxaAccount>(username, hoxaUserId, credentialId);
    addUserAccount(account);
    return account;
}

// Resolves a stored key without ever filing an account. Apart from accounts already filed, only
// keys that parse as service 9 go on to userAccountFromKey, which does not file those. An archived
// key for a removed account on another service gives null instead of bringing that account back.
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

// Clears what depends on the account before the account itself leaves the tables. The favorites,
// bookmarks and contacts are matched by isEqual on their owner, so `account` need not be the very
// object that is filed.
void User::removeUserAccount(const std::shared_ptr<UserAccount>& account)
{
    if (account == nullptr)
        return;
    // Contacts are set offline while they are still in buddyAccountsTable_, because the disconnect
    // pass finds them there.
    if (account->online()) {
        account->updateStatus(0, QString());
        updateBuddyAccountsOnAccountDisconnect(account);
    }
    if (account->service() == ServiceHoxa) {
        // values() returns a list of its own, which the loop needs because inactivateChatStream
        // takes entries out of the map.
        for (const auto& thread : threadsKeyedByThreadKey_.values()) {
            if (sameAccount(thread->userAccount(), *account))
                inactivateChatStream(thread);
        }
    }
    if (favoriteBuddyAccounts_) {
        favoriteBuddyAccounts_->removeIf([&account](const std::shared_ptr<BuddyAccount>& c) {
            return sameAccount(c->userAccount(), *account);
        });
    }
    if (bookmarkedGroupChats_) {
        bookmarkedGroupChats_->removeIf([&account](const GroupChatKey& key) {
            if (!sameAccount(key.userAccount(), *account))
                return false;
            Log::error(
                [&] { return QStringLiteral("removed group chat bookmark: %1").arg(key.description()); });
            return true;
        });
    }
    // The special groups are not in groups_, so they are put in by hand.
    QList<Group*> everyGroup{offlineGroup_.get(), unfiledGroup_.get(), allBuddiesGroup_.get()};
    for (const auto& group : groups_)
        everyGroup.append(group.get());
    for (auto it = buddyAccountsTable_.begin(); it != buddyAccountsTable_.end();) {
        const auto& owner = it.value()->userAccount();
        if (owner && owner->isEqual(*account)) {
            // A contact filed while its account was offline may still sit in a group.
            for (Group* group : everyGroup)
                group->removeBuddyAccount(it.value());
            // The flag is cleared before the erase, while the iterator still refers to the
            // contact; erase then hands back the iterator to go on with.
            it.value()->setFiled(false);
            it = buddyAccountsTable_.erase(it);
        } else {
            ++it;
        }
    }
    userIMServiceAccounts_.remove(account->key());
    removeFromList(hoxaAccounts_, *account);
    removeFromList(imAccounts_, *account);
    account->setFiled(false);
    postRegistryChange();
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

// The list holds base pointers, so an entry that is not a HoxaAccount object fails the cast and is
// left out. The result is in filing order, unlike that of the sorted getters above.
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

// Counts in place, without the copy and sort that allOnlineIMAccounts makes.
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

// The status that all online messaging accounts have in common. The result is a null string when
// none is online or when any two differ.
QString User::overallStatusMessage() const
{
    const Accounts online = allOnlineIMAccounts();
    if (online.isEmpty())
        return QString();
    const QString first = online.first()->statusMessage();
    for (const auto& a : online) {
        const QString status = a->statusMessage();
        // QString's comparison treats null and empty as equal, so isNull is compared as well: one
        // account with a null status and one with an empty status have nothing in common.
        if (status.isNull() != first.isNull() || status != first)
            return QString();
    }
    return first;
}

// Each mode once, in the order it first appears among the online accounts sorted by service and
// user name. Modes 2, 1, 2 give 2, 1.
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
    // Looked up by the normalized key, so spellings that normalize alike find the same contact.
    if (auto found = buddyAccountsTable_.value(ModelKeys::normalContactKey(key)))
        return found;
    if (!createIfNotExists)
        return nullptr;
    const qsizetype bar = key.indexOf(QLatin1Char('|'));
    // Rejects both a missing bar (-1) and an empty account part (0). In "aim:me|bob" the bar is at
    // 6, which gives the account key "aim:me" and the handle "bob".
    if (bar <= 0) {
        Log::error([&] { return QStringLiteral("invalid buddy account key, %1").arg(key); });
        return nullptr;
    }
    const QString accountKey = key.left(bar);
    // The account must be filed already. Without this test, userAccountFromKey below could create
    // and file an account merely because an old chat names it.
    if (!userIMServiceAccounts_.contains(accountKey)) {
        Log::error([&] {
            return QStringLiteral("SAVED CHAT %1 IS FOR NON-EXISTING ACCOUNT %2, IGNORING")
                .arg(key, accountKey);
        });
        return nullptr;
    }
    auto contact = std::make_shared<BuddyAccount>(userAccountFromKey(accountKey), key.mid(bar + 1));
    contact->setNonBuddy(true);
    // Filed under the key the contact itself builds, since the text passed in may be spelled
    // otherwise.
    fileContact(contact->key(), contact);
    Log::info([&] { return QStringLiteral("created placeholder buddy account %1").arg(key); });
    return contact;
}

std::shared_ptr<BuddyAccount> User::buddyAccountByHandle(const QString& handle,
                                                         const std::shared_ptr<UserAccount>& account,
                                                         bool createIfNotExists)
{
    // Null arguments raise, whereas a contact that is merely unknown gives null when
    // createIfNotExists is false.
    if (account == nullptr)
        invalidArgument(QStringLiteral("account is null"));
    if (handle.isNull())
        invalidArgument(QStringLiteral("username is null"));
    // The key is built in probeKey_, a member reused by every call, so its content lasts only
    // until the next lookup. A new contact is filed under its own key, not under this one.
    ModelKeys::contactInto(probeKey_, account->key(), handle);
    if (auto found = buddyAccountsTable_.value(probeKey_))
        return found;
    if (!createIfNotExists)
        return nullptr;
    auto contact = std::make_shared<BuddyAccount>(account, handle);
    contact->setNonBuddy(true);
    fileContact(contact->key(), contact);
    return contact;
}

// Gathers the groups that could be affected, changes the contact, then has each group look at it
// again. The groups must be gathered first, because the old ones can no longer be read once the
// contact has its new state. A null `state` means the contact went offline. A contact already
// filed keeps its object and takes over `state`; otherwise `state` itself is filed. With neither,
// the result is null and nothing is posted. A null key, or a state whose own key differs from the
// normalized one, raises.
std::shared_ptr<BuddyAccount> User::updateBuddyAccountForKey(const QString& key,
                                                             const std::shared_ptr<BuddyAccount>& state,
                                                             bool* outputIsAdded)
{
    if (key.isNull())
        invalidArgument(QStringLiteral("buddy key null"));
    const QString normalKey = ModelKeys::normalContactKey(key);
    if (state != nullptr && state->key() != normalKey)
        invalidArgument(QStringLiteral("buddy key doesn match new state"));
    // Cleared before the early return below, so the caller reads a defined value in that case too.
    if (outputIsAdded != nullptr)
        *outputIsAdded = false;
    const std::shared_ptr<BuddyAccount> existing = buddyAccountsTable_.value(normalKey);
    if (state == nullptr && existing == nullptr) {
        Log::info([&] { return QStringLiteral("buddy account to set offline does not exist, %1").arg(key); });
        return nullptr;
    }

    // Every group the contact may enter or leave: the ones it was in and the ones it goes to.
    // A group named twice is looked at once; looking again would change nothing.
    QVarLengthArray<Group*, 8> examine;
    const auto consider = [&examine](Group* group) {
        if (std::find(examine.cbegin(), examine.cend(), group) == examine.cend())
            examine.append(group);
    };
    // The groups that hold it say so in its own slots; its names need not be looked up again.
    if (existing != nullptr)
        existing->forEachGroupHolding(consider);
    if (state != nullptr) {
        // groupByName creates a group on first mention and groups_ keeps it, so the raw pointer
        // stays good after the temporary shared pointer is gone.
        for (const QString& name : state->groups())
            consider(groupByName(name).get());
        for (const Group* group : examine) {
            if (!group->isVirtual())
                state->shareGroupName(group->name());
        }
    }
    // Looks at the contact both before and after the change: one that moves from no group into a
    // named group has to leave the unfiled group, and one that loses its last group has to enter
    // it.
    if ((existing != nullptr && existing->groupCount() == 0) ||
        (state != nullptr && state->groupCount() == 0))
        consider(unfiledGroup_.get());
    // The offline group is likewise needed if the contact was offline or will be. A contact that
    // was online and stays online does not need it.
    if ((existing != nullptr && !existing->online()) || state == nullptr || !state->online())
        consider(offlineGroup_.get());
    consider(allBuddiesGroup_.get());

    std::shared_ptr<BuddyAccount> contact;
    if (existing != nullptr) {
        // The filed object is changed in place because groups, chats and favorites hold pointers
        // to it.
        if (state != nullptr)
            existing->updateState(state, true);
        else
            existing->setOffline();
        contact = existing;
    } else {
        // Only a contact filed for the first time is looked up, and only when it brings no person
        // of its own. Without an address book port it is filed without one.
        if (state->ABPerson() == nullptr) {
            if (AddressBookPort* addressBook = AddressBookPort::current()) {
                if (auto person = addressBook->lookupPerson(*state))
                    state->setABPerson(person);
            }
        }
        fileContact(normalKey, state);
        if (outputIsAdded != nullptr)
            *outputIsAdded = true;
        contact = state;
    }

    // The contact must have its final state by now, since each group goes by that state.
    for (Group* group : examine)
        group->updateBuddyAccount(contact);
    // Posted after the groups are updated, so watchers that read the groups find the new
    // membership.
    contact->postBuddyStateChange();
    // For a new contact fileContact has posted once already, before the groups knew of it; this
    // post follows their update.
    postRegistryChange();
    return contact;
}

// Each caller looks the key up first, because the insert would silently replace a contact already
// there and leave its filed flag set.
void User::fileContact(const QString& key, const std::shared_ptr<BuddyAccount>& contact)
{
    buddyAccountsTable_.insert(key, contact);
    contact->setFiled(true);
    postRegistryChange();
}

void User::updateBuddyAccountsOnAccountDisconnect(const std::shared_ptr<UserAccount>& account)
{
    if (account == nullptr)
        return;
    // The loop runs over a separate list, not over the table itself. The null state takes each
    // contact offline and moves it between groups.
    for (const auto& contact : buddyAccountsForUserAccount(account))
        updateBuddyAccountForKey(contact->key(), nullptr);
}

// Sends a freshly made contact of the same name through updateBuddyAccountForKey, so that the
// groups are refreshed in the usual way, and only then takes the entry out of the table. In the
// reverse order the update would find nothing filed and would file the fresh contact as a new one.
void User::removeBuddyAccount(const std::shared_ptr<BuddyAccount>& contact)
{
    if (contact == nullptr)
        return;
    auto gone = std::make_shared<BuddyAccount>(contact->userAccount(), contact->username());
    gone->setNonBuddy(true);
    updateBuddyAccountForKey(contact->key(), gone);
    // The flag is cleared on the object the table held, which need not be the one passed in.
    if (const auto filed = buddyAccountsTable_.take(contact->key()))
        filed->setFiled(false);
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
    // Contacts are not indexed by account, so this walks the whole table.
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
    // groupNames and the section lists read sortedGroups_, so a new group stays hidden from them
    // until this runs.
    rebuildSortedGroups();
    return group;
}

// Fills groups_ only. The caller must run rebuildSortedGroups afterwards, which allows one rebuild
// after adding several groups.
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
                         // Names settle ties, so groups that compare equal have a fixed order
                         // whatever order groups_ hands them out in.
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

// Named groups and the unfiled group are shown only with somebody online, the offline group as
// soon as it holds anyone. With Friends 2 online, Work 0 online, 1 unfiled online and 3 offline,
// the sections are Friends, unfiled, offline; hideOffline drops the last.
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
    // Unlike in the grouped view, the offline section is given here even when it is empty.
    return {allBuddiesGroup_, offlineGroup_};
}

// Collapsed groups

void User::setGroupStateForGroup(const QString& name, bool collapsed)
{
    if (collapsed) {
        // The set comes into being with the first collapsed group. Expanding a group before that
        // leaves it unset, which isCollapsed reads as nothing collapsed.
        if (!collapsedGroups_) {
            collapsedGroups_.emplace();
            collapsedGroups_->reserve(20);
        }
        collapsedGroups_->insert(name);
    } else if (collapsedGroups_) {
        collapsedGroups_->remove(name);
    }
    postRegistryChange();
}

bool User::isCollapsed(const QString& name) const
{
    return collapsedGroups_ && collapsedGroups_->contains(name);
}

void User::onLowMemoryWarning()
{
    // Only the cached icons go; accounts and contacts stay filed.
    for (const auto& account : userIMServiceAccounts_)
        account->clearIconCache();
    for (const auto& contact : buddyAccountsTable_)
        contact->clearIconCache();
    Log::info(QStringLiteral("cleared icon cache for buddy accounts and regular accounts on low memory"));
}

// Chat streams

namespace {

// Names the delayed call, so that doPostNumberOfChatsChanged can cancel exactly that one.
const QString kChatsChangedKey = QStringLiteral("numberOfChatsChanged");

// Has the store make a record of the domain. When there is no result, or one of another class, the
// cast gives null and a plain in-memory record is made instead.
template <class T> std::shared_ptr<T> created(const QString& domain)
{
    if (auto record = std::dynamic_pointer_cast<T>(DomainPort::create(domain)))
        return record;
    // Without a store the stream still works in memory; it has no id and is not paged.
    auto record = std::make_shared<T>();
    record->create();
    return record;
}

// Removes the entry under the key when it is that stream.
template <class Map, class Stream>
void removeFiled(Map& map, const typename Map::key_type& key, const Stream* stream)
{
    // Both callers pass a ChatStream pointer, so the entry is cast to ChatStream before the
    // addresses are compared; the address of a chat object and of its ChatStream part may differ.
    // A key that another stream has taken over is left alone.
    const auto found = map.constFind(key);
    if (found != map.cend() && static_cast<const void*>(dynamic_cast<const ChatStream*>(
                                   found.value().get())) == static_cast<const void*>(stream))
        map.erase(found);
}

} // namespace

void User::storeLater(const std::shared_ptr<Domain>& record)
{
    DomainPort::storeLater(record);
}

void User::addChat(const std::shared_ptr<Chat>& chat, bool fireChangedEvent)
{
    if (!chat)
        return;
    // The kind of chat decides where it is filed. One-to-one chats go into the peer map and,
    // directly or inside a MetaChat, into viewableChats_. Threads go only into the thread map.
    // Rooms go into the peer map and viewableChats_ under the same key.
    const QString key = chat->chatKey();
    if (chat->isP2PChat()) {
        nonMetaChatsKeyedByPeerAccont_.insert(key, chat);
        chat->setActive(true);
        if (Preferences::isMetaChatEnabled()) {
            const auto contact = chat->buddyAccount();
            const auto person = contact ? contact->metaBuddy() : nullptr;
            // Contacts of one person share that person's key, so the chat with a second contact
            // joins the MetaChat made for the first and becomes its current chat. A contact
            // without a person gets a MetaChat under the contact's own key.
            const QString metaKey = person ? person->key() : key;
            if (auto meta = std::dynamic_pointer_cast<MetaChat>(viewableChats_.value(metaKey)))
                meta->setCurrentChat(chat);
            else
                viewableChats_.insert(metaKey, MetaChat::initWithChat(chat));
        } else {
            viewableChats_.insert(key, chat);
        }
    } else if (auto thread = std::dynamic_pointer_cast<Thread>(chat); thread && chat->isThread()) {
        Log::info([&] { return QStringLiteral("adding thread: %1").arg(key); });
        threadsKeyedByThreadKey_.insert(key, thread);
        chat->setActive(true);
    } else {
        nonMetaChatsKeyedByPeerAccont_.insert(key, chat);
        viewableChats_.insert(key, chat);
        chat->setActive(true);
    }
    // Id 0 means the chat has no id, as with one made without a store. Filed here, such chats
    // would displace one another.
    if (chat->chatID() != 0)
        chatStreamKeyedByChatID_.insert(chat->chatID(), chat);
    if (fireChangedEvent)
        postNumberOfChatsChanged();
}

void User::loadSavedChats(const DomainList& chats)
{
    for (const auto& record : chats) {
        // Records that are not chats are passed over. The event is held back for each chat and
        // posted once after the loop.
        if (auto chat = std::dynamic_pointer_cast<Chat>(record))
            addChat(chat, false);
    }
    postNumberOfChatsChanged();
}

// Closes a stream: takes it out of the maps, marks it inactive and stores it. For a MetaChat the
// chats inside are closed one by one by recursion, and then its own entry in viewableChats_ goes.
void User::inactivateChatStream(const std::shared_ptr<ChatStream>& stream)
{
    if (!stream)
        return;
    if (auto meta = std::dynamic_pointer_cast<MetaChat>(stream)) {
        const QString key = meta->chatKey();
        // Works on a copy of the list, so the loop holds even if closing a chat alters the
        // MetaChat's own list.
        for (const auto& chat : QList<std::shared_ptr<Chat>>(meta->p2pChats()))
            inactivateChatStream(chat);
        // The entry may be gone by now: for a contact without a person the MetaChat was filed
        // under the chat's key, which the recursion has removed.
        removeFiled(viewableChats_, key, stream.get());
    } else if (auto chat = std::dynamic_pointer_cast<Chat>(stream)) {
        const QString key = chat->chatKey();
        nonMetaChatsKeyedByPeerAccont_.remove(key);
        viewableChats_.remove(key);
        threadsKeyedByThreadKey_.remove(key);
        removeFiled(chatStreamKeyedByChatID_, chat->chatID(), stream.get());
        chat->setActive(false);
        // Done before the store call, so the store gets the record in its final state.
        if (chat->isEmpty())
            chat->remove();
        DomainPort::store(chat);
        // Closing a room also drops its bookmark. The test comes first because
        // removeBookmarkedGroupChat logs an error for a room without one.
        if (auto room = std::dynamic_pointer_cast<GroupChat>(chat); room && isBookmarkedGroupChat(*room))
            removeBookmarkedGroupChat(room);
    }
    postNumberOfChatsChanged();
}

void User::postNumberOfChatsChanged()
{
    // Gathers a burst of changes into one post: the first call schedules it, and further calls
    // return here until it has run. Closing a MetaChat of three chats comes through here four
    // times and posts once.
    if (numberOfChatsChangedPending_)
        return;
    numberOfChatsChangedPending_ = true;
    RunLoop::performLater(lifetime_, kChatsChangedKey, 0, [this] { doPostNumberOfChatsChanged(); });
}

void User::doPostNumberOfChatsChanged()
{
    // Reset before the post, so a change made by a watcher during the post schedules a new one
    // instead of being dropped.
    numberOfChatsChangedPending_ = false;
    RunLoop::cancel(lifetime_, kChatsChangedKey);
    NumberOfChatsChangeNotification.post();
}

std::shared_ptr<Chat> User::chatFromChatID(std::int32_t chatID) const
{
    return chatStreamKeyedByChatID_.value(chatID);
}

std::shared_ptr<GroupChat> User::chatFromRoom(const QString& room,
                                              const std::shared_ptr<UserAccount>& account) const
{
    if (!account)
        return nullptr;
    // Threads are not in this map, so they are not found here. A one-to-one chat under the same
    // key fails the cast and gives null.
    return std::dynamic_pointer_cast<GroupChat>(
        nonMetaChatsKeyedByPeerAccont_.value(ModelKeys::room(account->key(), room)));
}

std::shared_ptr<Chat>
User::chatFromBuddyAccountAndCreateIfNotExists(const std::shared_ptr<BuddyAccount>& contact, bool* isNewOut)
{
    if (isNewOut != nullptr)
        *isNewOut = false;
    if (!contact)
        return nullptr;
    // The map holds rooms as well, hence the test of the kind.
    if (auto found = nonMetaChatsKeyedByPeerAccont_.value(contact->key()); found && found->isP2PChat())
        return found;
    auto chat = created<Chat>(QStringLiteral("chat"));
    // Must come before addChat, which asks the chat for its key and its contact to decide where it
    // is filed.
    chat->setBuddyAccount(contact);
    Log::info([&] {
        return QStringLiteral("created new chat, %1, id=%2")
            .arg(contact->key(), QString::number(chat->chatID()));
    });
    addChat(chat);
    storeLater(chat);
    if (isNewOut != nullptr)
        *isNewOut = true;
    return chat;
}

std::shared_ptr<GroupChat>
User::chatFromRoomAndUserAccountCreateIfNotExists(const QString& room,
                                                  const std::shared_ptr<UserAccount>& account, bool* isNewOut)
{
    if (isNewOut != nullptr)
        *isNewOut = false;
    if (!account)
        return nullptr;
    // For a Hoxa account the room name is the thread id. isNewOut is passed on, so the thread
    // lookup reports whether it made one.
    if (account->service() == ServiceHoxa)
        return threadWithHoxaAccount(account, room, isNewOut);
    if (auto found = chatFromRoom(room, account))
        return found;
    auto chat = created<GroupChat>(QStringLiteral("groupchat"));
    chat->setChatRoomKeyFromRoom(room, account);
    Log::info([&] {
        return QStringLiteral("created new chatroom, %1, id=%2 ,%3")
            .arg(account->key(), QString::number(chat->chatID()), chat->description());
    });
    addChat(chat);
    storeLater(chat);
    if (isNewOut != nullptr)
        *isNewOut = true;
    return chat;
}

std::shared_ptr<Thread> User::threadWithHoxaAccount(const std::shared_ptr<UserAccount>& account,
                                                    const QString& threadId, bool* isNewOut)
{
    if (isNewOut != nullptr)
        *isNewOut = false;
    if (!account)
        return nullptr;
    const QString key = ModelKeys::thread(account->key(), threadId);
    if (auto found = threadsKeyedByThreadKey_.value(key))
        return found;
    // With no open thread under the key, the store is asked next, and only then is a thread made.
    // A thread that comes from the store is not reported as new.
    ChatStorePort* store = ChatStorePort::current();
    std::shared_ptr<Thread> thread = store != nullptr ? store->selectThreadByThreadKey(key) : nullptr;
    if (thread) {
        // Has to be checked before addChat, which sets the active flag itself; after that it would
        // no longer show that the change still needs storing.
        if (!thread->isActive()) {
            thread->setActive(true);
            storeLater(thread);
        }
    } else {
        thread = created<Thread>(QStringLiteral("thread"));
        thread->setForHoxaAccount(account, threadId);
        storeLater(thread);
        if (isNewOut != nullptr)
            *isNewOut = true;
    }
    addChat(thread);
    return thread;
}

// A room is only looked up and never created here. For other peers the contact chosen by
// buddyAccountForChat decides; if there is none, the result is null.
std::shared_ptr<Chat> User::chatFromPeerAccount(const std::shared_ptr<Account>& peer, bool* isNewOut)
{
    if (isNewOut != nullptr)
        *isNewOut = false;
    if (!peer)
        return nullptr;
    if (auto room = std::dynamic_pointer_cast<GroupChatAccount>(peer))
        return chatFromRoom(room->room(), room->userAccount());
    return chatFromBuddyAccountAndCreateIfNotExists(peer->buddyAccountForChat(), isNewOut);
}

// Finds the stream under which a peer's chat is shown. With chats grouped by person this may be a
// MetaChat that covers several contacts; otherwise it is simply the peer's chat. Asking for a
// contact creates its chat when there is none, while a room that is not open gives null. With
// setToCurrentForMeta the MetaChat is also switched to the chat of this peer.
std::shared_ptr<ChatStream> User::chatStreamForPeerAccount(const std::shared_ptr<Account>& peer,
                                                           bool setToCurrentForMeta)
{
    if (!peer)
        return nullptr;
    if (!Preferences::isMetaChatEnabled())
        return chatFromPeerAccount(peer);
    // Asked for every incoming message (is its chat the one on screen?): the types are told by
    // plain casts, and only a contact is held.
    const bool room = dynamic_cast<const GroupChatAccount*>(peer.get()) != nullptr;
    BuddyAccount* const contactAccount = dynamic_cast<BuddyAccount*>(peer.get());
    // Shares ownership with `peer` while pointing at the object already cast, so no second cast is
    // needed.
    const std::shared_ptr<BuddyAccount> contact =
        contactAccount != nullptr ? std::shared_ptr<BuddyAccount>(peer, contactAccount) : nullptr;
    std::shared_ptr<Account> metaPeer = contact ? contact->metaBuddy() : nullptr;
    const QString metaKey = metaPeer ? metaPeer->key() : peer->key();
    std::shared_ptr<ChatStream> stream = viewableChats_.value(metaKey);
    // Threads are never filed in viewableChats_, so a Hoxa room that was not found there is looked
    // up among the threads.
    if (!stream && room && peer->service() == ServiceHoxa)
        stream = threadsKeyedByThreadKey_.value(metaKey);
    std::shared_ptr<Chat> chat;
    if (stream) {
        // For a room or a person the stream is the whole answer. A contact goes on, because the
        // stream of its person can exist before there is a chat with this very contact.
        if (!contact)
            return stream;
        chat = chatFromBuddyAccountAndCreateIfNotExists(contact);
    } else {
        if (room)
            return nullptr;
        chat = chatFromBuddyAccountAndCreateIfNotExists(peer->buddyAccountForChat());
        // Looked up again because creating the chat has filed its stream through addChat.
        stream = viewableChats_.value(metaKey);
    }
    if (setToCurrentForMeta && chat) {
        if (auto meta = std::dynamic_pointer_cast<MetaChat>(stream))
            meta->setCurrentChat(chat);
    }
    return stream;
}

bool User::hasActiveChat(const std::shared_ptr<Account>& peer) const
{
    if (!peer)
        return false;
    // Contacts and rooms are filed in the peer map under their own keys. A person is not, so for a
    // person the grouped view is searched by the person's key, and without grouping the chat of
    // the preferred contact decides.
    if (!peer->isAddressBookObject())
        return nonMetaChatsKeyedByPeerAccont_.contains(peer->key());
    if (Preferences::isMetaChatEnabled())
        return viewableChats_.contains(peer->key());
    const auto preferred = peer->buddyAccountForChat();
    return preferred && nonMetaChatsKeyedByPeerAccont_.contains(preferred->key());
}

QList<std::shared_ptr<Chat>> User::chatsUnderUserAccount(const UserAccount& account) const
{
    QList<std::shared_ptr<Chat>> found;
    // Threads are not included, as they are kept in a map of their own.
    for (const auto& chat : nonMetaChatsKeyedByPeerAccont_) {
        if (sameAccount(chat->userAccount(), account))
            found.append(chat);
    }
    return found;
}

// Sorts the shown streams by latest message first and takes the one after `stream`, or the one
// before it at the end. In the order A, B, C, stream B gives C and C gives B. A stream that is not
// listed gives A, and a stream that is alone gives null.
std::shared_ptr<ChatStream> User::nextChat(const std::shared_ptr<ChatStream>& stream) const
{
    QList<std::shared_ptr<ChatStream>> sorted = viewableChats_.values();
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const std::shared_ptr<ChatStream>& a, const std::shared_ptr<ChatStream>& b) {
                         return a->compareByLastMessageTimeLatestFirst(b.get()) == OrderedAscending;
                     });
    const qsizetype at = sorted.indexOf(stream);
    if (at < 0)
        return sorted.isEmpty() ? nullptr : sorted.first();
    if (at + 1 < sorted.size())
        return sorted.at(at + 1);
    return at > 0 ? sorted.at(at - 1) : nullptr;
}

std::int32_t User::totalUnreadChatMessageCount() const
{
    // Open invitations count as unread. The sum runs in 64 bits and is capped at the end, so it
    // cannot wrap to a negative number.
    std::int64_t sum = openInvitationCount();
    for (const auto& chat : nonMetaChatsKeyedByPeerAccont_)
        sum += chat->unreadMessageCount();
    return std::int32_t(std::min<std::int64_t>(sum, std::numeric_limits<std::int32_t>::max()));
}

std::int32_t User::totalUnreadThreadMessageCount() const
{
    std::int64_t sum = 0;
    for (const auto& thread : threadsKeyedByThreadKey_)
        sum += thread->unreadMessageCount();
    return std::int32_t(std::min<std::int64_t>(sum, std::numeric_limits<std::int32_t>::max()));
}

std::int32_t User::totalUnreadBadgeCount() const
{
    // Widened before the addition: each part may already be at the 32-bit maximum, and two of
    // those would overflow.
    const std::int64_t sum = std::int64_t(totalUnreadChatMessageCount()) + totalUnreadThreadMessageCount();
    return std::int32_t(std::min<std::int64_t>(sum, std::numeric_limits<std::int32_t>::max()));
}

void User::disconnectGroupChatsForUserAccountOnDisconnect(UserAccount& account)
{
    // The rooms come in a separate list, so a room that changes the registry on being disconnected
    // does not disturb the loop.
    for (const auto& chat : chatsUnderUserAccount(account)) {
        if (auto room = std::dynamic_pointer_cast<GroupChat>(chat))
            room->disconnectedOnUserAccountOffline();
    }
}

void User::checkBookmarkedGroupChatsForUserAccount(UserAccount& account)
{
    // values() returns a list of its own, so the loop holds even if checkAutoJoin leads to streams
    // being added or removed.
    for (const auto& stream : viewableChats_.values()) {
        auto room = std::dynamic_pointer_cast<GroupChat>(stream);
        if (room && sameAccount(room->userAccount(), account))
            room->checkAutoJoin();
    }
}

// Favorites

void User::setFavorites(const QList<std::shared_ptr<BuddyAccount>>& favorites)
{
    favoriteBuddyAccounts_ = favorites;
    // The other favorites methods dereference every entry, so nulls must not get in.
    favoriteBuddyAccounts_->removeAll(nullptr);
    postRegistryChange();
}

int User::favoritesCount() const
{
    return favoriteBuddyAccounts_ ? static_cast<int>(favoriteBuddyAccounts_->size()) : 0;
}

bool User::isFavoriteBuddyAccount(const BuddyAccount& contact) const
{
    if (!favoriteBuddyAccounts_)
        return false;
    return std::any_of(favoriteBuddyAccounts_->cbegin(), favoriteBuddyAccounts_->cend(),
                       [&contact](const std::shared_ptr<BuddyAccount>& c) { return c->isEqual(contact); });
}

void User::addFavoriteBuddyAccount(const std::shared_ptr<BuddyAccount>& contact)
{
    if (!contact)
        return;
    if (!favoriteBuddyAccounts_) {
        favoriteBuddyAccounts_.emplace();
        favoriteBuddyAccounts_->reserve(5);
    }
    if (isFavoriteBuddyAccount(*contact)) {
        Log::error(
            [&] { return QStringLiteral("%1 is already a favorite, skipping...").arg(contact->key()); });
        return;
    }
    favoriteBuddyAccounts_->append(contact);
    contact->postBuddyStateChange();
    postRegistryChange();
}

void User::removeFavorite(const std::shared_ptr<Account>& entry)
{
    if (!entry || !favoriteBuddyAccounts_)
        return;
    // Matches are collected first and removed afterwards, because removing them inside the loops
    // would invalidate the iteration. A person stands for every favorite linked to it.
    QList<std::shared_ptr<BuddyAccount>> removed;
    if (entry->isAddressBookObject()) {
        const Account* person = entry.get();
        for (const auto& c : *favoriteBuddyAccounts_) {
            if (c->ABPerson().get() == person)
                removed.append(c);
        }
    } else if (auto contact = std::dynamic_pointer_cast<BuddyAccount>(entry)) {
        for (const auto& c : *favoriteBuddyAccounts_) {
            if (c->isEqual(*contact))
                removed.append(c);
        }
    } else {
        return;
    }
    for (const auto& c : removed) {
        favoriteBuddyAccounts_->removeAll(c);
        c->postBuddyStateChange();
    }
    if (!removed.isEmpty())
        postRegistryChange();
}

// Puts an entry at a position, adding it if it was not in the list. Its old entries are removed
// before the index is applied, so moving A to 1 in A, B, C gives B, A, C. For a contact the index
// is a place in the list; for a person it counts entries as shown, where all contacts of one
// person count once.
void User::moveFavorite(const std::shared_ptr<Account>& entry, int index)
{
    if (!entry)
        return;
    if (!favoriteBuddyAccounts_) {
        favoriteBuddyAccounts_.emplace();
        favoriteBuddyAccounts_->reserve(5);
    }
    QList<std::shared_ptr<BuddyAccount>>& list = *favoriteBuddyAccounts_;
    if (!entry->isAddressBookObject()) {
        auto contact = std::dynamic_pointer_cast<BuddyAccount>(entry);
        if (!contact)
            return;
        list.removeIf([&contact](const std::shared_ptr<BuddyAccount>& c) { return c->isEqual(*contact); });
        // An index outside the shortened list, negative or too large, puts the contact at the end.
        if (index >= 0 && index < list.size())
            list.insert(index, contact);
        else
            list.append(contact);
        postRegistryChange();
        return;
    }
    const Account* person = entry.get();
    list.removeIf([person](const std::shared_ptr<BuddyAccount>& c) { return c->ABPerson().get() == person; });
    // The screen shows a person's contacts as one entry; the place found is where the entry at
    // that position starts.
    QSet<const void*> shown;
    int count = 0;
    qsizetype at = 0;
    for (; at < list.size(); ++at) {
        const auto& c = list.at(at);
        // A contact without a person is counted by its own address and so forms an entry of its
        // own.
        const void* shownAs = c->ABPerson() ? static_cast<const void*>(c->ABPerson().get()) : c.get();
        if (shown.contains(shownAs))
            continue;
        // Take P1a, P1b, X, P2a, where the first two belong to one person. For index 2, P1a and X
        // are counted, P1b is skipped and the loop stops at P2a, place 3. As the skip comes before
        // this test, index 1 stops at X and not between P1a and P1b.
        if (count >= index)
            break;
        shown.insert(shownAs);
        ++count;
    }
    const auto preferred = entry->buddyAccountForChat();
    if (preferred) {
        if (at < list.size())
            list.insert(at, preferred);
        else
            list.append(preferred);
    }
    // The person's other contacts left the list either way.
    postRegistryChange();
}

// Pounces

void User::setPounces(const QList<std::shared_ptr<BuddyAccount>>& pounces)
{
    pounceBuddyAccounts_ = pounces;
    // isPounceSetForBuddyAccount and pounceKeys dereference every entry, so nulls are dropped
    // here.
    pounceBuddyAccounts_->removeAll(nullptr);
    postRegistryChange();
}

bool User::isPounceSetForBuddyAccount(const BuddyAccount& contact) const
{
    if (!pounceBuddyAccounts_)
        return false;
    return std::any_of(pounceBuddyAccounts_->cbegin(), pounceBuddyAccounts_->cend(),
                       [&contact](const std::shared_ptr<BuddyAccount>& c) { return c->isEqual(contact); });
}

namespace {

// Tells the watchers of the contact and, when it is linked to a person, the watchers of that
// person as well.
void postPounceChange(const std::shared_ptr<BuddyAccount>& contact)
{
    contact->postBuddyStateChange();
    if (auto person = contact->ABPerson())
        BuddyStateChangeNotification.post(person);
}

} // namespace

void User::addPounceForBuddyAccount(const std::shared_ptr<BuddyAccount>& contact)
{
    if (!contact)
        return;
    if (!pounceBuddyAccounts_) {
        pounceBuddyAccounts_.emplace();
        pounceBuddyAccounts_->reserve(5);
    }
    if (isPounceSetForBuddyAccount(*contact)) {
        Log::error(
            [&] { return QStringLiteral("%1 is already on pounce, skipping...").arg(contact->key()); });
        return;
    }
    pounceBuddyAccounts_->append(contact);
    postPounceChange(contact);
    postRegistryChange();
}

void User::removePounce(const std::shared_ptr<BuddyAccount>& contact)
{
    if (!contact || !pounceBuddyAccounts_)
        return;
    if (!isPounceSetForBuddyAccount(*contact)) {
        Log::error([&] { return QStringLiteral("%1 is not on pounce, skipping...").arg(contact->key()); });
        return;
    }
    pounceBuddyAccounts_->removeIf(
        [&contact](const std::shared_ptr<BuddyAccount>& c) { return c->isEqual(*contact); });
    postPounceChange(contact);
    postRegistryChange();
}

// Keeps a list that was never set apart from an empty one: after a single pounce is added and
// removed again, the result is an empty list and not nullopt.
std::optional<QStringList> User::pounceKeys() const
{
    if (!pounceBuddyAccounts_)
        return std::nullopt;
    QStringList keys;
    keys.reserve(pounceBuddyAccounts_->size());
    for (const auto& c : *pounceBuddyAccounts_)
        keys.append(c->keyForPounce());
    return keys;
}

// Room bookmarks

void User::setBookmarkedGroupChatKeys(const QList<GroupChatKey>& keys)
{
    bookmarkedGroupChats_ = keys;
    postRegistryChange();
}

bool User::isBookmarkedGroupChat(const GroupChat& chat) const
{
    return bookmarkedGroupChats_ && bookmarkedGroupChats_->contains(GroupChatKey::keyForGroupChat(chat));
}

void User::addBookmarkedGroupChat(const std::shared_ptr<GroupChat>& chat, const QString& password)
{
    if (!chat)
        return;
    if (!bookmarkedGroupChats_) {
        bookmarkedGroupChats_.emplace();
        bookmarkedGroupChats_->reserve(5);
    }
    // A bookmark that exists gets its password replaced when a non-empty one is given. With an
    // empty password it is left as it is, so a repeated call does not wipe the stored one.
    // Otherwise a new bookmark is appended.
    const qsizetype existing = bookmarkedGroupChats_->indexOf(GroupChatKey::keyForGroupChat(*chat));
    if (existing >= 0 && !password.isEmpty()) {
        (*bookmarkedGroupChats_)[existing].setPassword(password);
        chat->postDataChanged();
        postRegistryChange();
        return;
    }
    if (existing >= 0) {
        Log::error([&] {
            return QStringLiteral("%1 is already a bookmarked gc, skipping...").arg(chat->chatKey());
        });
        return;
    }
    GroupChatKey key = GroupChatKey::keyForGroupChat(*chat);
    key.setPassword(password);
    bookmarkedGroupChats_->append(std::move(key));
    chat->postDataChanged();
    postRegistryChange();
}

// The result is a null string when the room has no bookmark; isBookmarkedGroupChat tells that case
// from a bookmark without a password.
QString User::bookmarkedGroupChatPassword(const GroupChat& chat) const
{
    if (!bookmarkedGroupChats_)
        return QString();
    const qsizetype index = bookmarkedGroupChats_->indexOf(GroupChatKey::keyForGroupChat(chat));
    return index >= 0 ? bookmarkedGroupChats_->at(index).password() : QString();
}

void User::removeBookmarkedGroupChat(const std::shared_ptr<GroupChat>& chat)
{
    if (!chat)
        return;
    if (!isBookmarkedGroupChat(*chat)) {
        Log::error(
            [&] { return QStringLiteral("%1 is not a bookmarked gc, skipping...").arg(chat->chatKey()); });
        return;
    }
    bookmarkedGroupChats_->removeAll(GroupChatKey::keyForGroupChat(*chat));
    chat->postDataChanged();
    postRegistryChange();
}

// Open invitations

namespace {

// The sort is stable, so invitations with the same time keep their order.
void sortNewestFirst(QList<std::shared_ptr<ChatRoomInvite>>& invitations)
{
    std::stable_sort(invitations.begin(), invitations.end(),
                     [](const std::shared_ptr<ChatRoomInvite>& a, const std::shared_ptr<ChatRoomInvite>& b) {
                         return a->localTime() > b->localTime();
                     });
}

} // namespace

void User::setOpenInvitations(const QList<std::shared_ptr<ChatRoomInvite>>& invitations)
{
    invitations_ = invitations;
    // Must come before the sort, whose comparison dereferences every entry.
    invitations_->removeAll(nullptr);
    sortNewestFirst(*invitations_);
    postRegistryChange();
}

// Brings the open list in line with the state of one invitation: a handled one leaves, one in
// StateNew is ignored without any post, and others are added once. It may be called again for the
// same invitation. The size taken at the start shows whether the list changed, and only then are
// the chat count and the registry change posted.
void User::updateInvitation(const std::shared_ptr<ChatRoomInvite>& invitation)
{
    if (!invitation)
        return;
    const qsizetype before = invitations_ ? invitations_->size() : 0;
    if (invitation->isHandled()) {
        if (invitations_)
            invitations_->removeAll(invitation);
    } else {
        if (invitation->invitationState() == ChatRoomInvite::StateNew)
            return;
        if (!invitations_) {
            invitations_.emplace();
            invitations_->reserve(2);
        }
        // Compares pointers, so the same invitation object is not listed twice.
        if (!invitations_->contains(invitation)) {
            invitations_->append(invitation);
            sortNewestFirst(*invitations_);
        }
    }
    // What counts chats counts open invitations too ("No Active Chats" over an invitation).
    if ((invitations_ ? invitations_->size() : 0) != before) {
        postNumberOfChatsChanged();
        postRegistryChange();
    }
    // From here on the posts go out even when the list stayed the same, as when an invitation
    // already listed only changes its state.
    if (AppDelegatePort* delegate = AppDelegatePort::current())
        delegate->postBuddyListChangeNotification();
    ChatUnreadChangeNotification.post(invitation);
}
