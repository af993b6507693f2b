// The delegate's keyed archives: what is read at launch and in the delayed load, and the saves.
#include "shell/PelluneDelegate.h"

#include "foundation/Clock.h"
#include "foundation/Log.h"
#include "foundation/Util.h"
#include "model/ABPersonObject.h"
#include "model/BuddyAccount.h"
#include "model/ChatRoomInvite.h"
#include "model/GroupChatKey.h"
#include "model/KeyringPort.h"
#include "model/User.h"
#include "model/UserAccount.h"
#include "platform/core/KeyedArchiver.h"
#include "platform/core/KeyedUnarchiver.h"
#include "platform/core/Timer.h"
#include "session/ConnectionState.h"
#include "session/Server.h"
#include "shell/ChatControllerInterface.h"
#include "shell/LastChatKey.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>

#include <algorithm>

namespace {

// Moves accounts, contacts, chat lists and the connection state between the user registry and
// named archives under Util::docPath(). Reads and writes go through loadFromArchive and
// saveToArchive, which share a set of archives that must not be written over. Accounts and
// contacts load separately, and a loaded flag for each stops a save from replacing a file whose
// contents have not been read yet. Changes to them set a dirty flag and wait for a timer, while
// the connection state has its own throttled save. After accounts or bookmarks are written,
// keyring items that the new archive no longer refers to are removed.
const QString kAccounts = QStringLiteral("pelluneIMAccounts");
const QString kBuddies = QStringLiteral("pelluneIMBuddies");
const QString kFavorites = QStringLiteral("pelluneIMFavorites");
const QString kPounces = QStringLiteral("pelluneIMPounces");
const QString kBookmarks = QStringLiteral("pelluneIMGCBookmarks");
const QString kCollapsedGroups = QStringLiteral("pelluneIMCollapsedGroups");
const QString kOpenInvitations = QStringLiteral("pelluneOpenInvitations");
const QString kLastChat = QStringLiteral("pelluneLastChat");
const QString kNetwork = QStringLiteral("pelluneIMNetwork");

// Six fixed decimals: 0.0123 becomes 0.012300, and short times do not turn into exponent form in
// the log.
QString seconds(double value)
{
    return QString::number(value, 'f', 6);
}

// Converts nanoseconds, so 1,500,000 give 0.0015. The timer must have been started before, as an
// unstarted QElapsedTimer has no defined reading.
double elapsedSeconds(const QElapsedTimer& timer)
{
    return static_cast<double>(timer.nsecsElapsed()) / 1e9;
}

// The contacts of the keys, in order; a key without a contact is logged and dropped.
QList<std::shared_ptr<BuddyAccount>> contactsForKeys(const QStringList& keys, const char* missingText)
{
    QList<std::shared_ptr<BuddyAccount>> contacts;
    contacts.reserve(keys.size());
    for (const QString& key : keys) {
        if (auto contact = user().buddyAccountFromKey(key))
            contacts.append(std::move(contact));
        else
            Log::error([&] { return QLatin1String(missingText).arg(key); });
    }
    return contacts;
}

// How many passwords read from an archive's own field move into the keyring now: none unless a
// keyring answers.
template <class Records, class PasswordOf>
qsizetype passwordsToMove(const Records& records, PasswordOf passwordOf)
{
    const qsizetype count = std::count_if(records.cbegin(), records.cend(), [&](const auto& record) {
        return passwordOf(record).isInArchive();
    });
    KeyringPort* keyring = KeyringPort::current();
    // The count is tested first, so the keyring is not asked whether it is available when nothing
    // waits to move. Three passwords in the field and no answering keyring give 0, and the callers
    // then skip their extra save.
    return count > 0 && keyring && keyring->isAvailable() ? count : 0;
}

// Turns the attributes into one text that can serve as a hash key: a=1 and b=2 become "a=1", a
// null character, "b=2". Comparing these names is how forgetKeyringItems finds items that have
// dropped out of an archive.
QString itemName(const KeyringPort::Attributes& attributes)
{
    QStringList parts;
    for (auto it = attributes.cbegin(); it != attributes.cend(); ++it)
        parts.append(it.key() + QLatin1Char('=') + it.value());
    return parts.join(QChar(0));
}

// The hash maps the itemName of an item to its attributes, which are what the keyring needs later
// to remove it.
struct KeyringItemsSeen {
    QHash<QString, KeyringPort::Attributes> items;
    // Some password the archive says the keyring has could not be read from it this run.
    bool someUnread = false;
};

// The items of the records whose archive says the keyring has their password.
template <class Records, class ItemOf>
KeyringItemsSeen keyringItemsOf(const Records& records, ItemOf itemOf)
{
    KeyringItemsSeen seen;
    for (const auto& record : records) {
        const auto [attributes, password] = itemOf(record);
        // A record without the mark has no keyring item to follow, and its password does not count
        // towards someUnread either.
        if (!password->isInKeyringMark())
            continue;
        // One unread password among many is enough to set the flag, and forgetKeyringItems then
        // holds back the removals for the whole set.
        seen.someUnread |= password->place() == KeptPassword::Place::KeyringUnread;
        seen.items.insert(itemName(attributes), attributes);
    }
    return seen;
}

// The pointer leads into the account itself, so the account has to outlive the pair.
// keyringItemsOf uses it within one step of its loop, while the list still holds the account.
std::pair<KeyringPort::Attributes, const KeptPassword*> accountItem(const std::shared_ptr<UserAccount>& account)
{
    return {KeptPassword::accountAttributes(account->key()), &account->keptPassword()};
}

// Account key and room together name the item, so the same room under two accounts gives two
// items. The check lets a bookmark without an account pass without a null access. The pointer
// leads into the given key, which must therefore not be a temporary.
std::pair<KeyringPort::Attributes, const KeptPassword*> roomItem(const GroupChatKey& key)
{
    return {KeptPassword::roomAttributes(key.userAccount() ? key.userAccount()->key() : QString(), key.room()),
            &key.keptPassword()};
}

// Null contacts are left out, so the counts logged for favorites and pounces are those of the keys
// really written.
QStringList keysOf(const QList<std::shared_ptr<BuddyAccount>>& contacts)
{
    QStringList keys;
    keys.reserve(contacts.size());
    for (const auto& contact : contacts) {
        if (contact)
            keys.append(contact->key());
    }
    return keys;
}

} // namespace

QString PelluneDelegate::path(const QString& name)
{
    return QDir(Util::docPath()).filePath(name);
}

// Refuses an archive that loadFromArchive has marked as unreadable: the file still holds the old
// data, and a write would destroy it. A refusal returns false without a word to fileAlerts_, which
// hears about the writes that were attempted.
bool PelluneDelegate::saveToArchive(const QString& name, const ArchiveValue& rootObject)
{
    if (unreadableArchives_.contains(name)) {
        Log::error([&] {
            return QStringLiteral("%1 holds data that could not be read; not written over").arg(name);
        });
        return false;
    }
    const bool saved = KeyedArchiver::archiveRootObject(rootObject, path(name));
    if (saved)
        fileAlerts_.saveSucceeded(path(name));
    else
        fileAlerts_.saveFailed(path(name));
    return saved;
}

// keptInPlace comes back true when a bad file is still at its path. Remembering the name here is
// what makes saveToArchive refuse it later. A file that was moved aside needs no entry, since a
// new one can take its place.
std::optional<ArchiveValue> PelluneDelegate::loadFromArchive(const QString& name)
{
    bool keptInPlace = false;
    std::optional<ArchiveValue> root = KeyedUnarchiver::unarchiveObjectWithFile(path(name), &keptInPlace);
    if (keptInPlace) {
        unreadableArchives_.insert(name);
        Log::error([&] {
            return QStringLiteral("%1 could not be read nor set aside; it will not be saved over").arg(name);
        });
    }
    return root;
}

// ---- reading -----------------------------------------------------------------------------------

void PelluneDelegate::loadUserAccounts()
{
    QElapsedTimer timer;
    timer.start();
    const QList<std::shared_ptr<UserAccount>> accounts =
        loadFromArchive(kAccounts).value_or(ArchiveValue()).toObjectList<UserAccount>();
    for (const auto& account : accounts)
        user().addUserAccount(account);
    Log::info([&] {
        return QStringLiteral("loaded user accounts %1, time=%2")
            .arg(accounts.size())
            .arg(seconds(elapsedSeconds(timer)));
    });
    // Set even when the archive gave no accounts, so that a first launch can save. It has to come
    // before the saveUserAccounts call below, which cancels itself while the flag is false.
    userAcctsLoadedFromPersistence_ = true;
    // The starting point for forgetKeyringItems. Without it the first save could not tell which
    // keyring items belong to accounts that went away since launch.
    accountKeyringItems_ = keyringItemsOf(accounts, accountItem).items;
    const auto passwordOf = [](const std::shared_ptr<UserAccount>& account) -> const KeptPassword& {
        return account->keptPassword();
    };
    // A password the keyring does not take stays in the field, and is logged as such.
    if (const qsizetype moving = passwordsToMove(accounts, passwordOf); moving > 0) {
        Log::info([&] { return QStringLiteral("moving %1 account passwords into the keyring").arg(moving); });
        saveUserAccounts();
    }
}

// The order matters: the contacts enter the registry first, because favorites, pounces and the
// last chat are stored as keys and looked up there. logStep restarts the timer after its line, so
// the times are those of single steps and not running totals.
void PelluneDelegate::loadBuddyAccounts()
{
    Clock::instance().logElapsed(QStringLiteral("before loading buddies"));
    QElapsedTimer timer;
    const auto logStep = [&timer](const QString& text, qsizetype count) {
        Log::info([&] { return text.arg(count).arg(seconds(elapsedSeconds(timer))); });
        timer.restart();
    };

    timer.start();
    const int persons = ABPersonObject::parseAddressBookForContacts();
    logStep(QStringLiteral("parsed addressbook contacts %1, time=%2"), persons);

    // Asked before the load, because the load may move a bad file aside, and that would then look
    // like a first launch. With no file beforehand contactsLost_ stays false, since there was
    // nothing to lose.
    const bool buddiesExisted = QFileInfo::exists(path(kBuddies));
    const std::optional<ArchiveValue> buddies = loadFromArchive(kBuddies);
    // A file that was there and gave nothing readable (broken, empty, unreadable, set aside):
    // the roster has to come from the server again.
    contactsLost_ = buddiesExisted && (!buddies || !QFileInfo::exists(path(kBuddies)) ||
                                       unreadableArchives_.contains(kBuddies));
    if (contactsLost_)
        Log::error([&] {
            return QStringLiteral("%1 could not be loaded; the contacts come from the server again")
                .arg(kBuddies);
        });
    const QList<std::shared_ptr<BuddyAccount>> contacts =
        buddies.value_or(ArchiveValue()).toObjectList<BuddyAccount>();
    for (const auto& contact : contacts)
        user().updateBuddyAccountForKey(contact->key(), contact);
    logStep(QStringLiteral("loaded buddyAccounts accounts %1, time=%2"), contacts.size());

    const QList<std::shared_ptr<BuddyAccount>> favorites = contactsForKeys(
        loadFromArchive(kFavorites).value_or(ArchiveValue()).toStringList(), "FAVORITE NOT FOUND!!!! %1");
    user().setFavorites(favorites);
    logStep(QStringLiteral("loaded favorites %1, time=%2"), favorites.size());

    loadPounces();
    // loadPounces logs its own time; the restart keeps that time out of the figure for the
    // bookmarks.
    timer.restart();

    QList<GroupChatKey> bookmarks;
    for (const auto& key : loadFromArchive(kBookmarks).value_or(ArchiveValue()).toObjectList<GroupChatKey>())
        bookmarks.append(*key);
    // Has to come before the possible saveBookmarks below, which takes the bookmarks from the
    // registry and would otherwise write a list without those just read.
    user().setBookmarkedGroupChatKeys(bookmarks);
    logStep(QStringLiteral("loaded bookmarked gc %1, time=%2"), bookmarks.size());
    roomKeyringItems_ = keyringItemsOf(bookmarks, roomItem).items;
    const auto bookmarkPassword = [](const GroupChatKey& key) -> const KeptPassword& {
        return key.keptPassword();
    };
    if (const qsizetype moving = passwordsToMove(bookmarks, bookmarkPassword); moving > 0) {
        Log::info([&] { return QStringLiteral("moving %1 room passwords into the keyring").arg(moving); });
        // Calls saveBookmarks directly, as saveBuddyAccounts would still cancel here: its loaded
        // flag goes up at the end of this method.
        saveBookmarks();
    }

    const QStringList collapsed = loadFromArchive(kCollapsedGroups).value_or(ArchiveValue()).toStringList();
    user().setCollapsedGroups(QSet<QString>(collapsed.cbegin(), collapsed.cend()));
    logStep(QStringLiteral("loaded collapsed groups %1, time=%2"), collapsed.size());

    const QList<std::shared_ptr<ChatRoomInvite>> invitations =
        loadFromArchive(kOpenInvitations).value_or(ArchiveValue()).toObjectList<ChatRoomInvite>();
    user().setOpenInvitations(invitations);
    logStep(QStringLiteral("loaded open invitations %1, time=%2"), invitations.size());

    // A list already held is kept, even an empty one, so the chat to open at launch does not
    // change if the archive has been rewritten in the meantime.
    if (!launchChatFromArchive_)
        launchChatFromArchive_ = loadFromArchive(kLastChat).value_or(ArchiveValue()).toStringList();
    const QStringList& lastChat = *launchChatFromArchive_;
    // Fewer than two entries make no request, two leave inputText unset, and three fill it with
    // the third. A request that is already waiting is not replaced by the archived chat.
    if (lastChat.size() > 1 && !launchChatOnLoad_) {
        // A placeholder contact is made for an unknown key of a known account; a key whose
        // account is gone makes no request.
        if (auto contact = user().buddyAccountFromKey(lastChat.at(0), true)) {
            LaunchChat request{contact, lastChat.at(1), std::nullopt};
            if (lastChat.size() >= 3)
                request.inputText = lastChat.at(2);
            launchChatOnLoad_ = request;
        }
    }
    Log::info(
        [&] { return QStringLiteral("loaded Last chat keys, time=%1").arg(seconds(elapsedSeconds(timer))); });

    // Raised after the last registry update, so that saveBuddyAccounts cannot write a half-loaded
    // registry, and before the notification, so that a save asked for by its observers finds the
    // load complete.
    buddiesLoadedFromPersistence_ = true;
    postBuddyListChangeNotification();
    Clock::instance().logElapsed(QStringLiteral("after loading buddies"));
}

// The contacts must be in the registry before this runs. A key looked up too early would be logged
// and dropped, and the next save would then write the shorter list.
void PelluneDelegate::loadPounces()
{
    QElapsedTimer timer;
    timer.start();
    const QList<std::shared_ptr<BuddyAccount>> pounces = contactsForKeys(
        loadFromArchive(kPounces).value_or(ArchiveValue()).toStringList(), "POUNCE NOT FOUND!!!! %1");
    user().setPounces(pounces);
    Log::info([&] {
        return QStringLiteral("loaded pounces %1, time=%2")
            .arg(pounces.size())
            .arg(seconds(elapsedSeconds(timer)));
    });
}

std::shared_ptr<ConnectionState> PelluneDelegate::loadConnectionState()
{
    return loadFromArchive(kNetwork).value_or(ArchiveValue()).toObject<ConnectionState>();
}

// ---- writing -----------------------------------------------------------------------------------

void PelluneDelegate::queueSaveBL()
{
    // Set before the check for a waiting timer, so a change that arrives meanwhile is covered by
    // that timer. The wait is not extended: ten changes in quick succession lead to one save,
    // timed from the first.
    blDirty_ = true;
    if (isSavePending())
        return;
    saveBLTimer_ =
        Timer::schedule(saveDelay(), false, lifetime_, [this](Timer& timer) { checkSaveBL(&timer); });
}

// saveBLTimer_ does not own the timer. A timer that is gone and one that is no longer valid both
// count as nothing pending.
bool PelluneDelegate::isSavePending() const
{
    const auto pending = saveBLTimer_.lock();
    return pending && pending->isValid();
}

// Works from the timer or from a direct call with null. If another path has saved in the meantime
// and cleared blDirty_, the timer finds nothing to do and just logs that.
void PelluneDelegate::checkSaveBL(Timer* timer)
{
    if (blDirty_) {
        const Clock clock = Clock::start();
        saveBL();
        Log::info(
            [&] { return QStringLiteral("saved BL from timer %1 secs").arg(seconds(clock.elapsed())); });
    } else {
        Log::info(QStringLiteral("skipped BL save, not dirty"));
    }
    // The field is cleared for the timer it records and no other. queueSaveBL can then schedule a
    // new one, also after a failed save that left blDirty_ set.
    if (timer != nullptr && saveBLTimer_.lock().get() == timer)
        saveBLTimer_.reset();
}

void PelluneDelegate::saveBL()
{
    // Both results are taken before they are combined. Calling the two inside one && expression
    // would skip the accounts whenever the contacts failed.
    const bool contactsSaved = saveBuddyAccounts();
    const bool accountsSaved = saveUserAccounts();
    // What could not be written stays to be saved with the next change or at quit.
    blDirty_ = !(contactsSaved && accountsSaved);
}

// Saves at once, whether or not blDirty_ is set. A queued timer stays scheduled and skips its save
// if nothing has changed since.
void PelluneDelegate::saveState()
{
    saveBL();
    saveConnectionState();
}

bool PelluneDelegate::saveUserAccounts()
{
    // Before the load the registry may lack the stored accounts, and writing it would wipe them
    // from the file. The false result keeps blDirty_ set in saveBL.
    if (!userAcctsLoadedFromPersistence_) {
        Log::error(QStringLiteral("user accounts were NOT loaded from persistence, cancelling save"));
        return false;
    }
    QElapsedTimer timer;
    timer.start();
    const auto accounts = user().allUserAccountsIncludingHoxa();
    const bool saved = saveToArchive(kAccounts, ArchiveValue::fromObjects(accounts));
    const QString time = seconds(elapsedSeconds(timer));
    // Keyring items may go only after the new archive is written. If they went first and the write
    // failed, the old archive would still point to passwords that no longer exist.
    if (saved) {
        KeyringItemsSeen now = keyringItemsOf(accounts, accountItem);
        forgetKeyringItems(accountKeyringItems_, std::move(now.items), now.someUnread);
    }
    if (saved) {
        Log::info([&] { return QStringLiteral("SAVE ACCOUNTS, time=%1").arg(time); });
    } else {
        Log::error([&] { return QStringLiteral("SAVE ACCOUNTS FAILED!!!, time=%1").arg(time); });
    }
    return saved;
}

bool PelluneDelegate::saveTimed(const QString& name, const ArchiveValue& root, const QString& what, int count)
{
    QElapsedTimer timer;
    timer.start();
    const bool saved = saveToArchive(name, root);
    const QString time = seconds(elapsedSeconds(timer));
    // The last chat's lines carry no count.
    const QString tail = count < 0 ? QString() : QStringLiteral(", count=%1").arg(count);
    if (saved) {
        // The three texts are filled in by one arg call, so a percent sign inside one of them is
        // not taken for a further placeholder.
        Log::info([&] { return QStringLiteral("SAVE %1, time=%2%3").arg(what, time, tail); });
    } else {
        Log::error([&] {
            return QStringLiteral("SAVE %1 FAILED!!!, time=%2%3")
                .arg(what == QLatin1String("CURRENT CHAT KEY") ? QStringLiteral("CURRENT CHAT") : what, time,
                     tail);
        });
    }
    return saved;
}

// One call covers seven archives. The &= operator runs its right side even when saved is already
// false, so a failed contact list does not keep the rest from being written, and a single failure
// still makes the result false.
bool PelluneDelegate::saveBuddyAccounts()
{
    if (!buddiesLoadedFromPersistence_) {
        Log::error(QStringLiteral("buddies were NOT originally loaded from persistence, cancelling save"));
        return true;
    }
    User& registry = user();
    const QList<std::shared_ptr<BuddyAccount>> contacts = registry.buddyAccounts();
    bool saved =
        saveTimed(kBuddies, ArchiveValue::fromObjects(contacts), QStringLiteral("BUDDIES"), int(contacts.size()));

    // Favorites and pounces are written as keys, while the contacts themselves live in the
    // kBuddies archive. A list that the registry has not set is written as an empty one.
    const QStringList favorites =
        keysOf(registry.favorites().value_or(QList<std::shared_ptr<BuddyAccount>>()));
    saved &= saveTimed(kFavorites, ArchiveValue(favorites), QStringLiteral("FAVORITES"), int(favorites.size()));

    const QStringList pounces = keysOf(registry.pounces().value_or(QList<std::shared_ptr<BuddyAccount>>()));
    saved &= saveTimed(kPounces, ArchiveValue(pounces), QStringLiteral("POUNCES"), int(pounces.size()));

    saved &= saveBookmarks();

    const QSet<QString> collapsed = registry.collapsedGroups().value_or(QSet<QString>());
    QStringList collapsedNames(collapsed.cbegin(), collapsed.cend());
    // A QSet has no fixed order; sorting makes the same set of groups give the same list at each
    // save.
    collapsedNames.sort();
    saved &= saveTimed(kCollapsedGroups, ArchiveValue(collapsedNames), QStringLiteral("COLLAPSED GROUPS"),
              int(collapsedNames.size()));

    const QList<std::shared_ptr<ChatRoomInvite>> invitations =
        registry.allOpenInvitations().value_or(QList<std::shared_ptr<ChatRoomInvite>>());
    saved &= saveTimed(kOpenInvitations, ArchiveValue::fromObjects(invitations), QStringLiteral("OPEN INVITES"),
              int(invitations.size()));

    const std::shared_ptr<ChatControllerInterface> visible = visibleChatController();
    const QStringList lastChat = visible ? visible->currentChatKeyAsArray() : QStringList();
    saved &= saveTimed(kLastChat, ArchiveValue(LastChatKey::forSaving(lastChat)), QStringLiteral("CURRENT CHAT KEY"),
              -1);
    return saved;
}

bool PelluneDelegate::saveBookmarks()
{
    QList<std::shared_ptr<GroupChatKey>> bookmarks;
    // The registry holds plain keys, while the archive is built from shared objects, so the save
    // works on copies.
    for (const GroupChatKey& key : user().bookmarkedGroupChatKeys().value_or(QList<GroupChatKey>()))
        bookmarks.append(std::make_shared<GroupChatKey>(key));
    const bool saved = saveTimed(kBookmarks, ArchiveValue::fromObjects(bookmarks),
                                 QStringLiteral("BOOKMARKED GC"), int(bookmarks.size()));
    if (saved) {
        KeyringItemsSeen now =
            keyringItemsOf(bookmarks, [](const std::shared_ptr<GroupChatKey>& key) { return roomItem(*key); });
        forgetKeyringItems(roomKeyringItems_, std::move(now.items), now.someUnread);
    }
    return saved;
}

// Compares the items of the last save (kept) with those of the new one (now) and removes what has
// dropped out. With kept {A, B} and now {B, C}, A is removed and kept becomes {B, C}; if the
// removal of A fails, kept becomes {A, B, C}. When someUnread is set or there is no keyring,
// nothing is removed and kept grows to {A, B, C}, so A can still go after a later save.
void PelluneDelegate::forgetKeyringItems(KeyringItems& kept, KeyringItems now, bool someUnread)
{
    KeyringPort* keyring = KeyringPort::current();
    // A password the keyring did not give this run may be held only by the old item (a renamed
    // account): nothing goes until it can be read.
    if (someUnread || keyring == nullptr) {
        kept.insert(now);
        return;
    }
    int removed = 0;
    for (auto it = kept.cbegin(); it != kept.cend(); ++it) {
        if (now.contains(it.key()))
            continue;
        const KeyringPort::Answer answer = keyring->remove(it.value());
        // NotFound needs no branch of its own: the item is already gone, so it is neither counted
        // nor tried again.
        if (answer == KeyringPort::Answer::Done)
            ++removed;
        else if (answer != KeyringPort::Answer::NotFound)
            now.insert(it.key(), it.value()); // tried again after the next save
    }
    if (removed > 0)
        Log::info([&] {
            return QStringLiteral("took %1 passwords no longer saved out of the keyring").arg(removed);
        });
    kept = std::move(now);
}

namespace {

// Tells one session from another for saveConnectionStateSoon. A new token, host or port changes
// the text; a new timeout does not, and can wait for the throttled save.
QString sessionOf(const ConnectionState& state)
{
    return state.sessionToken() + QLatin1Char(' ') + state.host() + QLatin1Char(':') +
           QString::number(state.port());
}

} // namespace

void PelluneDelegate::saveConnectionStateSoon()
{
    const ConnectionState* state = server_ ? server_->connectionState() : nullptr;
    if (state == nullptr)
        return;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const double since = savedSessionAt_.isValid() ? double(savedSessionAt_.msecsTo(now)) / 1000.0 : -1;
    // Saves at once for a changed session, or when the interval has passed. A negative value means
    // that nothing was saved yet in this run, or that the system clock was set back, where waiting
    // could take far too long.
    if (sessionOf(*state) != savedSession_ || since < 0 || since >= kConnectionStateSaveInterval) {
        saveConnectionState();
        return;
    }
    const auto pending = saveSessionTimer_.lock();
    if (pending && pending->isValid())
        return;
    // Waits for the rest of the interval: if it were 60 seconds and the last save 20 seconds ago,
    // the timer would get 40. Further calls find this timer waiting and return, so many calls make
    // one save.
    saveSessionTimer_ = Timer::schedule(kConnectionStateSaveInterval - since, false, lifetime_,
                                        [this](Timer&) { saveConnectionState(); });
}

void PelluneDelegate::saveConnectionState()
{
    const ConnectionState* state = server_ ? server_->connectionState() : nullptr;
    if (state == nullptr)
        return;
    // This save covers what the waiting timer would have written, so the timer is dropped. The
    // same lines run when the timer itself made the call.
    if (const auto pending = saveSessionTimer_.lock())
        pending->invalidate();
    saveSessionTimer_.reset();
    // Archives a copy, because the server keeps the original and lends it here as a plain pointer.
    const bool saved = saveToArchive(kNetwork, ArchiveValue(std::make_shared<ConnectionState>(*state)));
    // Recorded on success alone. After a failed write of a new session the old text still differs,
    // so the next saveConnectionStateSoon tries again without waiting.
    if (saved) {
        savedSession_ = sessionOf(*state);
        savedSessionAt_ = QDateTime::currentDateTimeUtc();
    }
    Log::info([&] {
        return QStringLiteral("save connection state, timeoutTs=%1, %2")
            .arg(state->timeoutTime().toString(Qt::ISODate),
                 saved ? QStringLiteral("SUCCESS") : QStringLiteral("FAILED"));
    });
}
