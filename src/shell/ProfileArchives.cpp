/*
 * Keeps the registry's accounts, contacts, lists, last chat and session state in archive files,
 * and reads them back at launch. Changes seen while nothing is being read mark the data dirty and
 * start a timer, whose save orders and encodes the contacts in slices before the smaller files are
 * written. Contacts must be read before the lists that name them and before the session state, and
 * the loaded flags hold back saves of what was not read yet. Writes pass through writeArchive, and
 * passwords no longer in use leave the keyring only after a successful save.
 */
#include "shell/ProfileArchives.h"

#include "foundation/Clock.h"
#include "foundation/Log.h"
#include "foundation/Util.h"
#include "model/ABPersonObject.h"
#include "model/BuddyAccount.h"
#include "model/ChatRoomInvite.h"
#include "model/GroupChatKey.h"
#include "model/KeyringPort.h"
#include "model/Resource.h"
#include "model/User.h"
#include "model/UserAccount.h"
#include "platform/core/DurableFile.h"
#include "platform/core/KeyedArchiver.h"
#include "platform/core/KeyedUnarchiver.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/RunLoop.h"
#include "platform/core/Timer.h"
#include "platform/core/Tunable.h"
#include "session/ConnectionState.h"
#include "shell/LastChatKey.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QScopedValueRollback>

#include <algorithm>

namespace {

// These are the names of the files on disk: with one of them changed, the data already saved under
// the old name would no longer be found.
const QString kAccounts = QStringLiteral("pelluneIMAccounts");
const QString kBuddies = QStringLiteral("pelluneIMBuddies");
const QString kFavorites = QStringLiteral("pelluneIMFavorites");
const QString kPounces = QStringLiteral("pelluneIMPounces");
const QString kBookmarks = QStringLiteral("pelluneIMGCBookmarks");
const QString kCollapsedGroups = QStringLiteral("pelluneIMCollapsedGroups");
const QString kOpenInvitations = QStringLiteral("pelluneOpenInvitations");
const QString kLastChat = QStringLiteral("pelluneLastChat");
const QString kNetwork = QStringLiteral("pelluneIMNetwork");

QString seconds(double value)
{
    return QString::number(value, 'f', 6);
}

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
    // Counts the passwords still lying in the archive's own field. The callers save when the
    // answer is above zero, and that save is what moves them; without a keyring the answer is
    // zero, so no launch rewrites the file for nothing.
    const qsizetype count = std::count_if(records.cbegin(), records.cend(), [&](const auto& record) {
        return passwordOf(record).isInArchive();
    });
    KeyringPort* keyring = KeyringPort::current();
    return count > 0 && keyring && keyring->isAvailable() ? count : 0;
}

// Turns attributes into one text that can be a hash key, so that the items of two saves can be
// compared. Attributes a=1 and b=2 give "a=1", a null character and "b=2"; the null keeps a value
// with spaces or equals signs from running into the next part.
QString itemName(const KeyringPort::Attributes& attributes)
{
    QStringList parts;
    for (auto it = attributes.cbegin(); it != attributes.cend(); ++it)
        parts.append(it.key() + QLatin1Char('=') + it.value());
    return parts.join(QChar(0));
}

// The items are held by name for comparing, with their attributes beside them because removing one
// from the keyring takes the attributes.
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
        if (!password->isInKeyringMark())
            continue;
        // One unread password is enough to raise the flag for the whole set, and
        // forgetKeyringItems then removes nothing.
        seen.someUnread |= password->place() == KeptPassword::Place::KeyringUnread;
        seen.items.insert(itemName(attributes), attributes);
    }
    return seen;
}

// The password is returned as a pointer into the account, so the account has to outlive the pair.
// The same goes for tokenItem and roomItem.
std::pair<KeyringPort::Attributes, const KeptPassword*> accountItem(const std::shared_ptr<UserAccount>& account)
{
    return {KeptPassword::accountAttributes(account->key()), &account->keptPassword()};
}

std::pair<KeyringPort::Attributes, const KeptPassword*> tokenItem(const std::shared_ptr<UserAccount>& account)
{
    return {KeptPassword::facebookTokenAttributes(account->key()), &account->keptFacebookToken()};
}

// The keyring items of the accounts: their passwords and Facebook tokens.
KeyringItemsSeen accountKeyringItemsOf(const QList<std::shared_ptr<UserAccount>>& accounts)
{
    KeyringItemsSeen seen = keyringItemsOf(accounts, accountItem);
    const KeyringItemsSeen tokens = keyringItemsOf(accounts, tokenItem);
    // Passwords and tokens share one set, so a single unread token also holds back the removal of
    // old passwords.
    seen.items.insert(tokens.items);
    seen.someUnread |= tokens.someUnread;
    return seen;
}

std::pair<KeyringPort::Attributes, const KeptPassword*> roomItem(const GroupChatKey& key)
{
    // A room key without an account is filed under an empty account key.
    return {KeptPassword::roomAttributes(key.userAccount() ? key.userAccount()->key() : QString(), key.room()),
            &key.keptPassword()};
}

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

// One value for the whole program, not one for each ProfileArchives.
double saveDelaySeconds = ProfileArchives::kSaveDelay;
[[maybe_unused]] const bool saveDelaySecondsTracked = TunableRegistry::track(saveDelaySeconds);

void logTimerSave(const Clock& clock)
{
    Log::info([&] { return QStringLiteral("saved BL from timer %1 secs").arg(seconds(clock.elapsed())); });
}

// A contact's place in the contacts archive: by status as the registry lists them, the key
// making the order whole, so that an order put together a part at a time is the same.
struct SavedPlace {
    std::int32_t mode = 0;
    QString display;
    QString key;
    std::shared_ptr<BuddyAccount> contact;

    static SavedPlace of(std::shared_ptr<BuddyAccount> contact)
    {
        // The parts of a braced list are evaluated from left to right, so the contact is moved
        // away only after its mode, display and key were read. In a call with round brackets that
        // order would not be certain.
        return SavedPlace{contact->mode(), contact->display(), contact->key(), std::move(contact)};
    }
    // Compares the copied values and not the contact, so a status that changes between two turns
    // cannot upset an order half made. Contacts shown as "Ann" and "ann" with the same mode tie on
    // the display, and the key decides.
    bool operator<(const SavedPlace& other) const
    {
        if (const int order = Resource::compareModes(mode, other.mode); order != 0)
            return order < 0;
        if (const int order = display.compare(other.display, Qt::CaseInsensitive); order != 0)
            return order < 0;
        return key < other.key;
    }
};

// Moves the contacts out and empties the places, which are of no use without them.
QList<std::shared_ptr<BuddyAccount>> contactsOf(std::vector<SavedPlace>& places)
{
    QList<std::shared_ptr<BuddyAccount>> contacts;
    contacts.reserve(qsizetype(places.size()));
    for (SavedPlace& place : places)
        contacts.append(std::move(place.contact));
    places.clear();
    return contacts;
}

// The whole order in one go, for a save that cannot wait for further turns. It uses the comparison
// SavedOrder uses, so both ways give the same list for the same values.
QList<std::shared_ptr<BuddyAccount>> contactsInSavedOrder()
{
    std::vector<SavedPlace> places;
    for (auto& contact : user().unorderedBuddyAccounts())
        places.push_back(SavedPlace::of(std::move(contact)));
    std::sort(places.begin(), places.end());
    return contactsOf(places);
}

// The contacts put in their saved order a little at a time: each one's place, then runs sorted
// and merged pairwise.
class SavedOrder {
public:
    SavedOrder() : contacts_(user().unorderedBuddyAccounts()) { places_.reserve(size_t(contacts_.size())); }

    bool done() const { return done_; }
    // Does one small piece of work: takes one place, sorts one run or merges one pair of runs.
    // With 2500 contacts it takes 2500 places, sorts runs of 1024, 1024 and 452, merges them into
    // 2048 and 452, and then into one. With 1024 or fewer the single run is already the result,
    // and with none the first call finishes.
    void step()
    {
        const size_t count = size_t(contacts_.size());
        if (places_.size() < count) {
            // The number of places taken so far is also the index of the next contact to take.
            places_.push_back(SavedPlace::of(std::move(contacts_[qsizetype(places_.size())])));
            return;
        }
        if (width_ == 0) {
            if (next_ < count) {
                const size_t end = std::min(count, next_ + kRun);
                std::sort(places_.begin() + qsizetype(next_), places_.begin() + qsizetype(end));
                next_ = end;
                return;
            }
            // Every run is sorted. The same call goes on to the first merge, or finishes when one
            // run held everything.
            width_ = kRun;
            next_ = 0;
            merged_.resize(count);
        }
        // A sorted stretch as wide as the whole list means that the list is in order.
        if (width_ >= count) {
            contacts_.clear();
            merged_.clear();
            done_ = true;
            return;
        }
        // Both ends are cut at the count. A last run without a partner gets middle equal to end,
        // and the merge just moves it across: with 2500 places and a width of 1024 the pass ends
        // with 2048 to 2500 on its own.
        const size_t middle = std::min(count, next_ + width_);
        const size_t end = std::min(count, next_ + 2 * width_);
        const auto at = [this](size_t i) { return places_.begin() + qsizetype(i); };
        std::merge(std::make_move_iterator(at(next_)), std::make_move_iterator(at(middle)),
                   std::make_move_iterator(at(middle)), std::make_move_iterator(at(end)),
                   merged_.begin() + qsizetype(next_));
        next_ = end;
        if (next_ >= count) {
            // After the swap places_ holds the result of the pass again, which is where the next
            // pass and take() read. What is left in merged_ was moved from and gets overwritten.
            places_.swap(merged_);
            width_ *= 2;
            next_ = 0;
        }
    }
    // Only for use once done() is true: in the middle of a merge pass some places have already
    // been moved into merged_.
    QList<std::shared_ptr<BuddyAccount>> take() { return contactsOf(places_); }

private:
    static constexpr size_t kRun = 1024;
    QList<std::shared_ptr<BuddyAccount>> contacts_;
    std::vector<SavedPlace> places_;
    std::vector<SavedPlace> merged_;
    size_t width_ = 0; // 0 while runs are sorted
    size_t next_ = 0;
    bool done_ = false;
};


} // namespace

// The contacts' save from the timer: put in order, then encoded, a part at a time.
class ProfileArchives::ContactsSave {
public:
    // Fixes the set of contacts and the rosters when the save begins. Rosters that arrive while it
    // is under way are not among those reported as saved afterwards.
    explicit ContactsSave(SavedRosters::Held rosters)
        : count_(int(user().buddyAccountCount())), clock_(Clock::start()), rosters_(std::move(rosters))
    {
    }

    int count() const { return count_; }
    const SavedRosters::Held& rosters() const { return rosters_; }
    const Clock& clock() const { return clock_; }
    // Works for about the time given (nothing above zero: to the end); true once nothing is left.
    bool advance(std::chrono::nanoseconds budget)
    {
        const auto until = std::chrono::steady_clock::now() + budget;
        // Under a budget the time left never falls to zero, because zero stands for working to the
        // end. With 5 ms given and 6 ms gone the answer is 1 ns, not minus 1 ms.
        const auto timeLeft = [&] {
            return budget.count() <= 0 ? std::chrono::nanoseconds(0)
                                       : std::max(std::chrono::nanoseconds(1),
                                                  std::chrono::nanoseconds(until - std::chrono::steady_clock::now()));
        };
        while (!slices_) {
            order_.step();
            if (order_.done()) {
                slices_.emplace(ArchiveValue::fromObjects(order_.take()));
                // Written as it is made: a large roster's bytes are not held whole.
                slices_->streamTo(ProfileArchives::path(kBuddies));
                if (budget.count() > 0)
                    return false; // the list of a large roster takes a turn's time
            } else if (budget.count() > 0 && std::chrono::steady_clock::now() >= until) {
                // The clock is read after a step, so each call makes some headway however small
                // its budget is.
                return false;
            }
        }
        encoded_ = slices_->advance(timeLeft());
        return encoded_;
    }
    bool encoded() const { return encoded_; }
    bool write(const QString& path)
    {
        // Finishes whatever is left, so a save cut short by saveBuddyAccounts can be written at
        // any stage. It also makes sure that slices_ is there for the next line.
        advance(std::chrono::nanoseconds(0));
        return slices_->write(path);
    }

private:
    int count_;
    Clock clock_;
    SavedRosters::Held rosters_;
    SavedOrder order_;
    std::optional<KeyedArchiver::Slices> slices_;
    bool encoded_ = false;
};

// What a slice of the contacts' reading leaves for the next turn.
struct ProfileArchives::BuddiesLoad {
    // Held while the file is being decoded and null afterwards, which tells loadBuddiesSlice
    // whether it is still decoding or already filling the registry.
    std::unique_ptr<KeyedUnarchiver::Slices> archive;
    QList<std::shared_ptr<BuddyAccount>> contacts;
    // Index of the next contact to hand to the registry.
    qsizetype applied = 0;
    std::function<void()> done;
};

ProfileArchives::ProfileArchives(Sources sources) : sources_(std::move(sources))
{
    // Whoever edits an account, a contact or a list of them, the change is saved a moment later.
    RegistryChangeNotification.observe(lifetime_, {}, [this] {
        // What a load puts into the registry came from disk and needs no save. The flag is down
        // between the slices of a load, so an edit made there does count.
        if (!reading_)
            queueSave();
    });
}

ProfileArchives::~ProfileArchives() = default;

void ProfileArchives::setSaveDelay(double seconds)
{
    // Zero or less brings back the default. The new delay holds from the next timer on; one
    // already running keeps its time.
    saveDelaySeconds = seconds > 0 ? seconds : kSaveDelay;
}

double ProfileArchives::saveDelay()
{
    return saveDelaySeconds;
}

void ProfileArchives::start()
{
    fileAlerts_.start();
}

QString ProfileArchives::path(const QString& name)
{
    return QDir(Util::docPath()).filePath(name);
}

bool ProfileArchives::saveToArchive(const QString& name, const ArchiveValue& rootObject)
{
    return writeArchive(name, [&rootObject](const QString& at) {
        return KeyedArchiver::archiveRootObject(rootObject, at);
    });
}

// The one way to the disk for whole archives and for contacts encoded in slices, so the check for
// unreadable files and the reports to fileAlerts_ cover both.
bool ProfileArchives::writeArchive(const QString& name, const std::function<bool(const QString& path)>& write)
{
    // The file may still hold the user's data, so it is left alone. No method here takes a name
    // out of the set again, and the refusal lasts as long as this object does.
    if (unreadableArchives_.contains(name)) {
        Log::error([&] {
            return QStringLiteral("%1 holds data that could not be read; not written over").arg(name);
        });
        return false;
    }
    const bool saved = write(path(name));
    if (saved)
        fileAlerts_.saveSucceeded(path(name));
    else
        fileAlerts_.saveFailed(path(name));
    return saved;
}

// Gives nothing when no root could be had; the callers turn that into an empty list. A file that
// could be neither read nor moved away is noted here, before some later save could replace it.
std::optional<ArchiveValue> ProfileArchives::loadFromArchive(const QString& name)
{
    bool keptInPlace = false;
    std::optional<ArchiveValue> root = KeyedUnarchiver::unarchiveObjectWithFile(path(name), &keptInPlace);
    if (keptInPlace)
        keptUnread(name);
    return root;
}

void ProfileArchives::keptUnread(const QString& name)
{
    unreadableArchives_.insert(name);
    Log::error([&] {
        return QStringLiteral("%1 could not be read nor set aside; it will not be saved over").arg(name);
    });
}

// ---- reading -----------------------------------------------------------------------------------

void ProfileArchives::loadUserAccounts()
{
    // Stays up to the end of the method, so the accounts going in queue no save.
    const QScopedValueRollback reading(reading_, true);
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
    // Must be set before the save at the end of this method, which saveUserAccounts would
    // otherwise refuse.
    userAcctsLoadedFromPersistence_ = true;
    // The items the archive spoke for at launch are what later saves compare with. Without them
    // the item of an account removed in this run would stay in the keyring.
    accountKeyringItems_ = accountKeyringItemsOf(accounts).items;
    const auto passwordOf = [](const std::shared_ptr<UserAccount>& account) -> const KeptPassword& {
        return account->keptPassword();
    };
    const auto tokenOf = [](const std::shared_ptr<UserAccount>& account) -> const KeptPassword& {
        return account->keptFacebookToken();
    };
    // A password the keyring does not take stays in the field, and is logged as such.
    const qsizetype moving = passwordsToMove(accounts, passwordOf);
    const qsizetype tokensMoving = passwordsToMove(accounts, tokenOf);
    if (moving > 0)
        Log::info([&] { return QStringLiteral("moving %1 account passwords into the keyring").arg(moving); });
    if (tokensMoving > 0)
        Log::info([&] {
            return QStringLiteral("moving %1 Facebook access tokens into the keyring").arg(tokensMoving);
        });
    // One save moves both kinds, since passwords and tokens are written with the same accounts.
    if (moving + tokensMoving > 0)
        saveUserAccounts();
}

void ProfileArchives::loadBuddyAccounts()
{
    const QScopedValueRollback reading(reading_, true);
    beginBuddiesLoad();
    const std::optional<ArchiveValue> buddies = loadFromArchive(kBuddies);
    const QList<std::shared_ptr<BuddyAccount>> contacts = takeContacts(buddies);
    for (const auto& contact : contacts)
        user().updateBuddyAccountForKey(contact->key(), contact);
    endBuddiesLoad(contacts.size());
}

void ProfileArchives::loadBuddyAccounts(std::function<void()> done)
{
    {
        // Covers the preparation only; each slice raises the flag for itself.
        const QScopedValueRollback reading(reading_, true);
        beginBuddiesLoad();
    }
    buddiesLoad_ = std::make_unique<BuddiesLoad>();
    buddiesLoad_->archive = KeyedUnarchiver::unarchiveObjectWithFileInSlices(path(kBuddies));
    buddiesLoad_->done = std::move(done);
    // The first slice runs at once, so with a small roster done can be called before this method
    // returns.
    loadBuddiesSlice();
}

// One turn of the reading: decodes until the deadline, then fills the registry with what was
// decoded, and asks for another turn whenever time runs out. The last turn also reads the lists
// that depend on the contacts.
void ProfileArchives::loadBuddiesSlice()
{
    // Declared outside the block so that done runs with reading_ down again and buddiesLoad_
    // empty: changes it makes are saved, and it may start another load.
    std::unique_ptr<BuddiesLoad> finished;
    {
        // The contacts going in are what is on disk already: no save for them.
        const QScopedValueRollback reading(reading_, true);
        BuddiesLoad& load = *buddiesLoad_;
        const QDeadlineTimer deadline(kLoadSlice);
        if (load.archive) {
            if (!load.archive->step(deadline)) {
                RunLoop::performLater(lifetime_, 0, [this] { loadBuddiesSlice(); });
                return;
            }
            // Noted before takeContacts, which looks in unreadableArchives_ to tell whether the
            // contacts were lost.
            if (load.archive->keptInPlace())
                keptUnread(kBuddies);
            load.contacts = takeContacts(load.archive->takeRoot());
            load.archive.reset();
        }
        while (load.applied < load.contacts.size()) {
            const auto& contact = load.contacts.at(load.applied++);
            user().updateBuddyAccountForKey(contact->key(), contact);
            // The clock is read after every 64th contact only, so a slice can run past its
            // deadline by up to 64 contacts. With 200 contacts it is read after 64, 128 and 192.
            if (load.applied % 64 == 0 && deadline.hasExpired()) {
                RunLoop::performLater(lifetime_, 0, [this] { loadBuddiesSlice(); });
                return;
            }
        }
        finished = std::move(buddiesLoad_);
        endBuddiesLoad(finished->contacts.size());
    }
    if (finished->done)
        finished->done();
}

void ProfileArchives::beginBuddiesLoad()
{
    buddiesTimer_.start();
    const int persons = ABPersonObject::parseAddressBookForContacts();
    logStep(QStringLiteral("parsed addressbook contacts %1, time=%2"), persons);
    // A save over several turns killed halfway leaves its temporary; the archive itself is whole.
    DurableFile::removeLeftovers(path(kBuddies));
    // Asked before the reading, because a broken file may be set aside by it. takeContacts needs
    // to tell a file that vanished that way from one that was never there.
    buddiesExisted_ = QFileInfo::exists(path(kBuddies));
}

QList<std::shared_ptr<BuddyAccount>> ProfileArchives::takeContacts(const std::optional<ArchiveValue>& buddies)
{
    // A file that was there and gave nothing readable (broken, empty, unreadable, set aside):
    // the roster has to come from the server again.
    contactsLost_ = buddiesExisted_ && (!buddies || !QFileInfo::exists(path(kBuddies)) ||
                                        unreadableArchives_.contains(kBuddies));
    if (contactsLost_)
        Log::error([&] {
            return QStringLiteral("%1 could not be loaded; the contacts come from the server again")
                .arg(kBuddies);
        });
    // The rosters the saved session names are in only when the file was there and read whole.
    contactsRead_ = buddiesExisted_ && !contactsLost_;
    return buddies.value_or(ArchiveValue()).toObjectList<BuddyAccount>();
}

void ProfileArchives::logStep(const QString& text, qsizetype count)
{
    Log::info([&] { return text.arg(count).arg(seconds(elapsedSeconds(buddiesTimer_))); });
    // Starts the clock afresh, so each line gives the time of its own step and not the total.
    buddiesTimer_.restart();
}

void ProfileArchives::endBuddiesLoad(qsizetype contacts)
{
    logStep(QStringLiteral("loaded buddyAccounts accounts %1, time=%2"), contacts);

    // Favorites and pounces are saved as keys and looked up in the registry, so the contacts have
    // to be in it by now; a key looked up too early would be dropped.
    const QList<std::shared_ptr<BuddyAccount>> favorites = contactsForKeys(
        loadFromArchive(kFavorites).value_or(ArchiveValue()).toStringList(), "FAVORITE NOT FOUND!!!! %1");
    user().setFavorites(favorites);
    logStep(QStringLiteral("loaded favorites %1, time=%2"), favorites.size());

    loadPounces();
    buddiesTimer_.restart();

    QList<GroupChatKey> bookmarks;
    for (const auto& key : loadFromArchive(kBookmarks).value_or(ArchiveValue()).toObjectList<GroupChatKey>())
        bookmarks.append(*key);
    user().setBookmarkedGroupChatKeys(bookmarks);
    logStep(QStringLiteral("loaded bookmarked gc %1, time=%2"), bookmarks.size());
    // Taken before the save below, which compares with it to find the room passwords to remove.
    roomKeyringItems_ = keyringItemsOf(bookmarks, roomItem).items;
    const auto bookmarkPassword = [](const GroupChatKey& key) -> const KeptPassword& {
        return key.keptPassword();
    };
    if (const qsizetype moving = passwordsToMove(bookmarks, bookmarkPassword); moving > 0) {
        Log::info([&] { return QStringLiteral("moving %1 room passwords into the keyring").arg(moving); });
        saveBookmarks();
    }

    const QStringList collapsed = loadFromArchive(kCollapsedGroups).value_or(ArchiveValue()).toStringList();
    user().setCollapsedGroups(QSet<QString>(collapsed.cbegin(), collapsed.cend()));
    logStep(QStringLiteral("loaded collapsed groups %1, time=%2"), collapsed.size());

    const QList<std::shared_ptr<ChatRoomInvite>> invitations =
        loadFromArchive(kOpenInvitations).value_or(ArchiveValue()).toObjectList<ChatRoomInvite>();
    user().setOpenInvitations(invitations);
    logStep(QStringLiteral("loaded open invitations %1, time=%2"), invitations.size());

    // Called for what it keeps: the saved chat is read now, before a save can write another one
    // over it.
    lastChat();
    Log::info([&] {
        return QStringLiteral("loaded Last chat keys, time=%1").arg(seconds(elapsedSeconds(buddiesTimer_)));
    });

    // Raised last. Until then saveBuddyAccounts and saveLastChat hold back, so lists read only in
    // part cannot replace the full ones on disk.
    buddiesLoadedFromPersistence_ = true;
}

// Reads the file once and then gives the same answer for the whole run: the chat of the last run,
// even after writeLastChat has saved a newer one.
const QStringList& ProfileArchives::lastChat()
{
    if (!lastChat_) {
        lastChat_ = loadFromArchive(kLastChat).value_or(ArchiveValue()).toStringList();
        // Brought into the form lastChatOnScreen gives, or saveLastChat would see a difference
        // where there is none.
        savedLastChat_ = LastChatKey::forSaving(*lastChat_);
    }
    return *lastChat_;
}

void ProfileArchives::loadPounces()
{
    // Puts back the value it found, so within a longer load the flag is still up after this
    // returns.
    const QScopedValueRollback reading(reading_, true);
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

std::shared_ptr<ConnectionState> ProfileArchives::loadConnectionState()
{
    std::shared_ptr<ConnectionState> state =
        loadFromArchive(kNetwork).value_or(ArchiveValue()).toObject<ConnectionState>();
    // Needs the contacts to have been loaded first. If they were missing or lost, the rosters
    // named in the session are not taken as present, even though the session itself is returned.
    if (state && contactsRead_)
        rosters_.restore(state->sessionToken(), state->savedRosters());
    return state;
}

// ---- writing -----------------------------------------------------------------------------------

void ProfileArchives::queueSave()
{
    // Marked even when a save is pending, so that one already encoding knows it needs a successor.
    dirty_ = true;
    // A running timer is not pushed back, so steady changes cannot put off the save. With a delay
    // of 10 seconds, changes at 0, 4 and 9 seconds share the save at 10.
    if (isSavePending())
        return;
    saveTimer_ =
        Timer::schedule(saveDelay(), false, lifetime_, [this](Timer& timer) { checkSave(&timer); });
}

bool ProfileArchives::isSavePending() const
{
    // A timer that was cancelled or has gone does not count. A save still in its slices does,
    // though its timer fired long ago.
    const auto pending = saveTimer_.lock();
    return (pending && pending->isValid()) || contactsSave_ != nullptr;
}

void ProfileArchives::checkSave(Timer* timer)
{
    // Forgets only the timer that fired; another one started since stays in saveTimer_.
    if (timer != nullptr && saveTimer_.lock().get() == timer)
        saveTimer_.reset();
    if (!dirty_) {
        Log::info(QStringLiteral("skipped BL save, not dirty"));
        return;
    }
    if (contactsSave_ != nullptr)
        return; // the save under way is followed by another
    // Before the contacts are loaded there is nothing of theirs to put in slices. save() still
    // writes the accounts if those were loaded.
    if (!buddiesLoadedFromPersistence_) {
        const Clock clock = Clock::start();
        save();
        logTimerSave(clock);
        return;
    }
    // What changes from here on is saved again after this save.
    dirty_ = false;
    contactsSave_ = std::make_unique<ContactsSave>(rosters_.heldNow());
    saveSlice();
}

// Runs once per turn until the contacts are encoded, then writes them and the other files in one
// last turn.
void ProfileArchives::saveSlice()
{
    // The file is written in a turn of its own.
    if (!contactsSave_->encoded()) {
        contactsSave_->advance(kSaveSlice);
        sliceTimer_ = Timer::schedule(0, false, lifetime_, [this](Timer&) { saveSlice(); });
        return;
    }
    // Read before the writing, to tell a change made during the slices from a write that fails
    // below.
    const bool changed = dirty_;
    // Taken out of the member first: while contactsSave_ is set, queueSave at the end would find a
    // save pending and start no timer.
    const std::unique_ptr<ContactsSave> done = std::move(contactsSave_);
    const bool contactsSaved = writeContacts(*done);
    const bool listsSaved = saveContactLists();
    const bool accountsSaved = saveUserAccounts();
    // A failed write leaves the data dirty but starts no timer by itself. It is tried again with
    // the next change, so a full disk is not written to over and over.
    dirty_ = changed || !(contactsSaved && listsSaved && accountsSaved);
    logTimerSave(done->clock());
    if (changed)
        queueSave();
}

bool ProfileArchives::writeContacts(ContactsSave& save)
{
    QElapsedTimer timer;
    timer.start();
    const bool saved = writeArchive(kBuddies, [&save](const QString& at) { return save.write(at); });
    logSave(saved, QStringLiteral("BUDDIES"), seconds(elapsedSeconds(timer)), save.count());
    // Reported only once the contacts are on disk. Otherwise the session archive could name
    // rosters that the contacts file does not hold.
    if (saved)
        rostersSaved(save.rosters());
    return saved;
}

void ProfileArchives::rostersSaved(const SavedRosters::Held& held)
{
    // The session archive says which rosters the contacts hold: written once they are on disk.
    if (rosters_.saved(held))
        saveConnectionState();
}

// Writes everything in the current turn. Both parts run before their results are combined, so a
// failure with the contacts does not keep the accounts from being saved.
void ProfileArchives::save()
{
    const bool contactsSaved = saveBuddyAccounts();
    const bool accountsSaved = saveUserAccounts();
    // What could not be written stays to be saved with the next change or at quit.
    dirty_ = !(contactsSaved && accountsSaved);
    // All of it is on disk: a save the timer would start has nothing left to write.
    if (const auto pending = saveTimer_.lock(); pending && !dirty_) {
        pending->invalidate();
        saveTimer_.reset();
    }
}

bool ProfileArchives::saveUserAccounts()
{
    // Before the accounts are loaded the registry may be empty, and saving it would wipe the
    // accounts on disk.
    if (!userAcctsLoadedFromPersistence_) {
        Log::error(QStringLiteral("user accounts were NOT loaded from persistence, cancelling save"));
        return false;
    }
    QElapsedTimer timer;
    timer.start();
    const auto accounts = user().allUserAccountsIncludingHoxa();
    const bool saved = saveToArchive(kAccounts, ArchiveValue::fromObjects(accounts));
    const QString time = seconds(elapsedSeconds(timer));
    // Old keyring items go only after the new archive is written. If the write failed, the archive
    // on disk still counts on them.
    if (saved) {
        KeyringItemsSeen now = accountKeyringItemsOf(accounts);
        forgetKeyringItems(accountKeyringItems_, std::move(now.items), now.someUnread);
    }
    if (saved) {
        Log::info([&] { return QStringLiteral("SAVE ACCOUNTS, time=%1").arg(time); });
    } else {
        Log::error([&] { return QStringLiteral("SAVE ACCOUNTS FAILED!!!, time=%1").arg(time); });
    }
    return saved;
}

bool ProfileArchives::saveTimed(const QString& name, const ArchiveValue& root, const QString& what, int count)
{
    QElapsedTimer timer;
    timer.start();
    const bool saved = saveToArchive(name, root);
    logSave(saved, what, seconds(elapsedSeconds(timer)), count);
    return saved;
}

// A failed save of the last chat is named "CURRENT CHAT" and a good one "CURRENT CHAT KEY"; the
// other names are the same in both lines. A negative count leaves the count out.
void ProfileArchives::logSave(bool saved, const QString& what, const QString& time, int count)
{
    // The last chat's lines carry no count.
    const QString tail = count < 0 ? QString() : QStringLiteral(", count=%1").arg(count);
    if (saved) {
        Log::info([&] { return QStringLiteral("SAVE %1, time=%2%3").arg(what, time, tail); });
    } else {
        Log::error([&] {
            return QStringLiteral("SAVE %1 FAILED!!!, time=%2%3")
                .arg(what == QLatin1String("CURRENT CHAT KEY") ? QStringLiteral("CURRENT CHAT") : what, time,
                     tail);
        });
    }
}

// Takes over from a save in slices if there is one: finishes it when nothing has changed since, or
// drops it and encodes the contacts anew.
bool ProfileArchives::saveBuddyAccounts()
{
    if (!buddiesLoadedFromPersistence_) {
        Log::error(QStringLiteral("buddies were NOT originally loaded from persistence, cancelling save"));
        return true;
    }
    const std::unique_ptr<ContactsSave> underWay = std::move(contactsSave_);
    // The next slice would otherwise run without the save it works on, which was just moved out of
    // contactsSave_.
    if (const auto next = sliceTimer_.lock())
        next->invalidate();
    bool saved = false;
    if (underWay && !dirty_) {
        saved = writeContacts(*underWay); // nothing changed since it began: what it encoded holds
    } else {
        const SavedRosters::Held held = rosters_.heldNow();
        const QList<std::shared_ptr<BuddyAccount>> contacts = contactsInSavedOrder();
        saved = saveTimed(kBuddies, ArchiveValue::fromObjects(contacts), QStringLiteral("BUDDIES"),
                          int(contacts.size()));
        if (saved)
            rostersSaved(held);
    }
    // The lists come first in the expression so that they are written even when the contacts were
    // not.
    return saveContactLists() && saved;
}

bool ProfileArchives::saveContactLists()
{
    User& registry = user();
    const QStringList favorites =
        keysOf(registry.favorites().value_or(QList<std::shared_ptr<BuddyAccount>>()));
    // A list the registry does not have is saved as an empty one. Each of the following saves is
    // tried whatever became of those before it, and one failure makes the answer false.
    bool saved = saveTimed(kFavorites, ArchiveValue(favorites), QStringLiteral("FAVORITES"), int(favorites.size()));

    const QStringList pounces = keysOf(registry.pounces().value_or(QList<std::shared_ptr<BuddyAccount>>()));
    saved &= saveTimed(kPounces, ArchiveValue(pounces), QStringLiteral("POUNCES"), int(pounces.size()));

    saved &= saveBookmarks();

    const QSet<QString> collapsed = registry.collapsedGroups().value_or(QSet<QString>());
    QStringList collapsedNames(collapsed.cbegin(), collapsed.cend());
    // A set has no fixed order; sorted, the same groups give the same list each time.
    collapsedNames.sort();
    saved &= saveTimed(kCollapsedGroups, ArchiveValue(collapsedNames), QStringLiteral("COLLAPSED GROUPS"),
              int(collapsedNames.size()));

    const QList<std::shared_ptr<ChatRoomInvite>> invitations =
        registry.allOpenInvitations().value_or(QList<std::shared_ptr<ChatRoomInvite>>());
    saved &= saveTimed(kOpenInvitations, ArchiveValue::fromObjects(invitations), QStringLiteral("OPEN INVITES"),
              int(invitations.size()));

    saved &= writeLastChat();
    return saved;
}

QStringList ProfileArchives::lastChatOnScreen() const
{
    // Without a source for the visible chat the answer is that of an empty key.
    return LastChatKey::forSaving(sources_.visibleChatKey ? sources_.visibleChatKey() : QStringList());
}

bool ProfileArchives::writeLastChat()
{
    // This write does what the waiting timer was for.
    if (const auto pending = saveLastChatTimer_.lock())
        pending->invalidate();
    saveLastChatTimer_.reset();
    const QStringList lastChat = lastChatOnScreen();
    const bool saved = saveTimed(kLastChat, ArchiveValue(lastChat), QStringLiteral("CURRENT CHAT KEY"), -1);
    // Kept only when the write succeeded, so that after a failure saveLastChat still sees a
    // difference and writes again.
    if (saved)
        savedLastChat_ = lastChat;
    return saved;
}

void ProfileArchives::saveLastChatSoon()
{
    if (!buddiesLoadedFromPersistence_)
        return;
    // The first call starts the timer and later ones rely on it. The chat is read when the timer
    // fires, so going through five chats in one interval saves just the last.
    const auto pending = saveLastChatTimer_.lock();
    if (pending && pending->isValid())
        return;
    saveLastChatTimer_ =
        Timer::schedule(kLastChatSaveInterval, false, lifetime_, [this](Timer&) { saveLastChat(); });
}

bool ProfileArchives::saveLastChat()
{
    if (!buddiesLoadedFromPersistence_)
        return false;
    // Someone who went to another chat and came back causes no write, and the timer is dropped as
    // well.
    if (savedLastChat_ == lastChatOnScreen()) {
        if (const auto pending = saveLastChatTimer_.lock())
            pending->invalidate();
        saveLastChatTimer_.reset();
        return true;
    }
    return writeLastChat();
}

bool ProfileArchives::saveBookmarks()
{
    QList<std::shared_ptr<GroupChatKey>> bookmarks;
    for (const GroupChatKey& key : user().bookmarkedGroupChatKeys().value_or(QList<GroupChatKey>()))
        bookmarks.append(std::make_shared<GroupChatKey>(key));
    const bool saved = saveTimed(kBookmarks, ArchiveValue::fromObjects(bookmarks),
                                 QStringLiteral("BOOKMARKED GC"), int(bookmarks.size()));
    if (saved) {
        // Read from the very copies that were archived. They live in the list to the end of the
        // method, as the pointers from roomItem need.
        KeyringItemsSeen now =
            keyringItemsOf(bookmarks, [](const std::shared_ptr<GroupChatKey>& key) { return roomItem(*key); });
        forgetKeyringItems(roomKeyringItems_, std::move(now.items), now.someUnread);
    }
    return saved;
}

// Removes the keyring items that the last save had and this one no longer has. With A and B kept
// and B and C now, A is removed and B and C are kept for next time; if removing A fails, A stays
// in the set as well.
void ProfileArchives::forgetKeyringItems(KeyringItems& kept, KeyringItems now, bool someUnread)
{
    KeyringPort* keyring = KeyringPort::current();
    // A password the keyring did not give this run may be held only by the old item (a renamed
    // account): nothing goes until it can be read.
    if (someUnread || keyring == nullptr) {
        // Old and new items are kept together, so those left over can still be removed after a
        // later save.
        kept.insert(now);
        return;
    }
    int removed = 0;
    for (auto it = kept.cbegin(); it != kept.cend(); ++it) {
        if (now.contains(it.key()))
            continue;
        const KeyringPort::Answer answer = keyring->remove(it.value());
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

// Names a session by token, host and port, so that a change in one of them shows: token abc on
// host h and port 443 gives "abc h:443".
QString sessionOf(const ConnectionState& state)
{
    return state.sessionToken() + QLatin1Char(' ') + state.host() + QLatin1Char(':') +
           QString::number(state.port());
}

} // namespace

// Limits how often the same session is written. A new session is saved at once, as is one whose
// last save is at least one interval old; otherwise a timer waits out the rest.
void ProfileArchives::saveConnectionStateSoon()
{
    const ConnectionState* state = sources_.connectionState ? sources_.connectionState() : nullptr;
    if (state == nullptr)
        return;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // Minus one stands for no save yet. A clock set back also gives a negative number, and both
    // cases save at once instead of waiting for a time that may be far off.
    const double since = savedSessionAt_.isValid() ? double(savedSessionAt_.msecsTo(now)) / 1000.0 : -1;
    if (sessionOf(*state) != savedSession_ || since < 0 || since >= kConnectionStateSaveInterval) {
        saveConnectionState();
        return;
    }
    const auto pending = saveSessionTimer_.lock();
    if (pending && pending->isValid())
        return;
    // With an interval of 60 seconds and the last save 45 seconds ago, the timer runs for 15. It
    // saves the state as it is by then, not as it is now.
    saveSessionTimer_ = Timer::schedule(kConnectionStateSaveInterval - since, false, lifetime_,
                                        [this](Timer&) { saveConnectionState(); });
}

void ProfileArchives::saveConnectionState()
{
    const ConnectionState* state = sources_.connectionState ? sources_.connectionState() : nullptr;
    if (state == nullptr)
        return;
    // A save made for another reason also stands in for the one the timer would have made.
    if (const auto pending = saveSessionTimer_.lock())
        pending->invalidate();
    saveSessionTimer_.reset();
    // The rosters are set on a copy, so the live state is not altered by being saved.
    auto written = std::make_shared<ConnectionState>(*state);
    written->setSavedRosters(rosters_.savedFor(state->sessionToken()));
    const bool saved = saveToArchive(kNetwork, ArchiveValue(written));
    // After a failed write the old session and time stay, so the next call does not take the new
    // state for one already on disk.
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
