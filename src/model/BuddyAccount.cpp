/*
 * Implements a contact of one user account: its identity keys, presence, properties, icon, link to
 * an address-book person and archiving. Presence is read from the resource with the highest
 * priority, which is cached until the resource list changes. Names and pictures fall back through
 * several sources, the linked person among them. Icons load later on the run loop and are
 * announced by notification, so a first request may answer null. Changes to a filed contact are
 * reported through edited(). Linking, notifications and icon loading rely on self(), which is null
 * unless a shared_ptr owns the contact.
 */
#include "model/BuddyAccount.h"

#include "foundation/DataCodecs.h"
#include "foundation/Log.h"
#include "foundation/Util.h"
#include "model/AddressBookPerson.h"
#include "model/AddressBookPort.h"
#include "model/Icon.h"
#include "model/ImageFit.h"
#include "model/ModelKeys.h"
#include "model/Resource.h"
#include "model/ServerClockPort.h"
#include "model/User.h"
#include "model/UserAccount.h"
#include "platform/core/KeyedArchiver.h"
#include "platform/core/KeyedUnarchiver.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/RunLoop.h"

#include <algorithm>

namespace {

// Property names are compared exactly, case included, so these spellings must match the stored
// ones.
const QString kFacebookStatus = QStringLiteral("facebookStatus");
const QString kEmail = QStringLiteral("Email");
const QString kIdle = QStringLiteral("idle");
const QString kOnSince = QStringLiteral("onSince");
const QString kMobile = QStringLiteral("mobile");

// Brings a comparison result to -1, 0 or 1, since QString::compare may answer other magnitudes: -7
// becomes -1.
int sign(int order)
{
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

} // namespace

BuddyAccount::BuddyAccount(const std::shared_ptr<UserAccount>& account, const QString& username)
    : userAccount_(account)
{
    // No shared_ptr owns the object yet, so self() is null here and nothing called from the
    // constructor may depend on it.
    setUsername(username);
    InstanceCount::created(kClassName);
}

BuddyAccount::~BuddyAccount()
{
    InstanceCount::destroyed(kClassName);
}

std::shared_ptr<BuddyAccount> BuddyAccount::self()
{
    return weak_from_this().lock();
}

void BuddyAccount::setUserAccount(const std::shared_ptr<UserAccount>& account)
{
    userAccount_ = account;
    // The contact key contains the account's key, so it is dropped and built again on demand;
    // userKey_ depends on the name alone and stays.
    key_ = QString();
}

void BuddyAccount::setUsername(const QString& username)
{
    // The name is kept in lower case, while userKey_ is made from the text as given. The two
    // cached texts below derive from the name, and null marks them as not yet computed.
    username_ = username.toLower();
    userKey_ = ModelKeys::userKey(username);
    key_ = QString();
    displayForGroupChat_ = QString();
    edited();
}

void BuddyAccount::edited() const
{
    // Contacts not yet filed, such as one being unarchived, change without a registry notice.
    if (filed_)
        user().postRegistryChange();
}

QString BuddyAccount::key() const
{
    if (key_.isNull())
        key_ = ModelKeys::contact(userAccount_ ? userAccount_->key() : QString(), username_);
    return key_;
}

QString BuddyAccount::keyForPounce() const
{
    return ModelKeys::pounce(userAccount_ ? userAccount_->key() : QString(), username_);
}

// Compares account and user key, not the resources or the nickname. Two contacts without an
// account count as having the same one. hash() uses the same two parts, so the two methods must
// change together.
bool BuddyAccount::isEqual(const BuddyAccount& other) const
{
    if (this == &other)
        return true;
    const bool sameAccount =
        userAccount_ == other.userAccount_ ||
        (userAccount_ && other.userAccount_ && userAccount_->isEqual(*other.userAccount_));
    return sameAccount && userKey_ == other.userKey_;
}

size_t BuddyAccount::hash() const
{
    return 29 * (userAccount_ ? userAccount_->hash() : 0) + (userKey_.isNull() ? 0 : qHash(userKey_));
}

std::int32_t BuddyAccount::service() const
{
    return userAccount_ ? userAccount_->service() : ServiceZW;
}

bool BuddyAccount::isMyself() const
{
    // Both sides go through ModelKeys::userKey, so the comparison does not depend on how either
    // name was written.
    return userAccount_ && userKey_ == ModelKeys::userKey(userAccount_->username());
}

std::shared_ptr<Account> BuddyAccount::metaBuddy()
{
    if (auto person = ABPerson())
        return person;
    return self();
}

std::shared_ptr<BuddyAccount> BuddyAccount::buddyAccountForChat()
{
    return self();
}

void BuddyAccount::setNickname(const QString& nickname)
{
    nickname_ = nickname;
    displayForGroupChat_ = QString();
    edited();
}

bool BuddyAccount::isSubscribed() const
{
    return subscription_ == QLatin1String("both") || subscription_ == QLatin1String("to");
}

bool BuddyAccount::isUnsubscribed() const
{
    // Not the opposite of isSubscribed(): with a null or unknown subscription text both answer
    // false.
    return subscription_ == QLatin1String("none") || subscription_ == QLatin1String("from");
}

bool BuddyAccount::isSubscribePending() const
{
    return pending_ == QLatin1String("subscribe");
}

bool BuddyAccount::isUnauthorized() const
{
    return isXMPP() && !isSubscribed();
}

void BuddyAccount::addGroup(const QString& name)
{
    if (groups_.isEmpty())
        groups_.reserve(3);
    groups_.append(name);
    edited();
}

// Replaces an equal name held in another buffer with the caller's string, so that contacts in the
// same group share one text. The buffer check skips names already shared, and edited() is not
// called because the text stays the same.
void BuddyAccount::shareGroupName(const QString& name)
{
    for (qsizetype i = 0; i < groups_.size(); ++i) {
        if (groups_.at(i).constData() != name.constData() && groups_.at(i) == name)
            groups_[i] = name;
    }
}

void BuddyAccount::setSubscription(const QString& subscription)
{
    // A handful of values for every contact: each is kept once.
    static const QString known[] = {QStringLiteral("both"), QStringLiteral("to"), QStringLiteral("from"),
                                    QStringLiteral("none")};
    const auto kept = std::find(std::cbegin(known), std::cend(known), subscription);
    // Other values are kept as given, so an unexpected subscription text is not lost.
    subscription_ = kept != std::cend(known) ? *kept : subscription;
    edited();
}

bool BuddyAccount::hasGroupNamed(const QString& name) const
{
    return groups_.contains(name);
}

QString BuddyAccount::extendedProperty(const QString& name) const
{
    for (const auto& [key, value] : properties_) {
        if (key == name)
            return value;
    }
    return QString();
}

// A null value removes the property; an empty but non-null one is stored. This matches
// extendedProperty(), where null means that the property is absent.
void BuddyAccount::setExtendedProperty(const QString& name, const QString& value)
{
    // A list, not a hash: thousands of contacts with one or two properties each.
    const auto found = std::find_if(properties_.begin(), properties_.end(),
                                    [&name](const auto& property) { return property.first == name; });
    if (value.isNull()) {
        if (found != properties_.end())
            properties_.erase(found);
    } else if (found != properties_.end()) {
        found->second = value;
    } else {
        properties_.append({name, value});
    }
    edited();
}

bool BuddyAccount::boolProperty(const QString& name) const
{
    return extendedProperty(name) == QLatin1String("true");
}

std::int32_t BuddyAccount::intProperty(const QString& name) const
{
    return Util::toInt(extendedProperty(name), -1);
}

std::int64_t BuddyAccount::longProperty(const QString& name) const
{
    return Util::toLong(extendedProperty(name), -1);
}

std::int32_t BuddyAccount::mode() const
{
    if (!online_)
        return ModeOffline;
    const auto best = highestPriorityResource();
    // An online contact without resources still answers ModeOffline, as there is no resource to
    // take a mode from.
    return best ? best->mode() : ModeOffline;
}

QString BuddyAccount::statusMessage() const
{
    // Facebook status texts come from a property, so they are answered even while the contact is
    // offline.
    if (isFBIM())
        return extendedProperty(kFacebookStatus);
    if (!online_)
        return QString();
    const auto best = highestPriorityResource();
    return best ? best->statusMessage() : QString();
}

// Picks the resource with the highest priority and, between equals, the higher mode number. With
// priorities 0, 5, 5 and modes 3, 1, 2 the third wins. On a full tie the earlier one stays,
// because both comparisons are strict.
std::shared_ptr<Resource> BuddyAccount::highestPriorityResource() const
{
    if (resources_.isEmpty())
        return nullptr;
    if (bestKnown_)
        return highestPriorityResource_;
    std::shared_ptr<Resource> best;
    for (const auto& r : resources_) {
        if (!best || r->priority() > best->priority() ||
            (r->priority() == best->priority() && r->mode() > best->mode()))
            best = r;
    }
    // The result is kept until dropBestResource(), so code that changes the resource list must
    // call it.
    highestPriorityResource_ = best;
    bestKnown_ = true;
    return best;
}

std::shared_ptr<Resource> BuddyAccount::resourceByName(const QString& name) const
{
    for (const auto& r : resources_) {
        if (r->name() == name)
            return r;
    }
    return nullptr;
}

std::shared_ptr<Resource> BuddyAccount::addResource(const QString& name, std::int32_t mode)
{
    return doAddResource(std::make_shared<Resource>(self(), name, mode));
}

std::shared_ptr<Resource> BuddyAccount::addResourceAllFields(const QString& name, std::int32_t mode,
                                                             const QString& statusMessage,
                                                             std::int32_t priority)
{
    return doAddResource(std::make_shared<Resource>(self(), name, mode, statusMessage, priority));
}

std::shared_ptr<Resource> BuddyAccount::doAddResource(const std::shared_ptr<Resource>& resource)
{
    if (resources_.isEmpty())
        resources_.reserve(1);
    resources_.append(resource);
    // The new resource may outrank the cached best one.
    dropBestResource();
    return resource;
}

void BuddyAccount::setOffline()
{
    online_ = false;
    resources_.clear();
    // The cache holds its own shared_ptr, which would keep the old resource alive after the list
    // is cleared.
    highestPriorityResource_.reset();
    dropBestResource();
    edited();
}

// Makes a contact outside the buddy list look available for a chat. Real buddies and contacts
// already online are left alone, so their reported presence is not overwritten.
void BuddyAccount::setAvailableIfOfflineNonBuddyForChat()
{
    if (!nonBuddy_ || online_)
        return;
    resources_.clear();
    dropBestResource();
    online_ = true;
    // An unnamed resource is needed because mode() reads a resource's mode; the online flag alone
    // would still give ModeOffline.
    addResource(QLatin1String(""), ModeAvailable);
    edited();
}

// Takes over the state of a freshly received contact while this object, and with it the pointers
// others hold, stays the same. With `matched` true the caller vouches for the match and the
// isEqual() check is skipped; otherwise a mismatch is logged and nothing changes.
void BuddyAccount::updateState(const std::shared_ptr<BuddyAccount>& state, bool matched)
{
    if (state == nullptr || (!matched && !isEqual(*state))) {
        Log::error([&] {
            return QStringLiteral("\n\nERROR!!!!!\ntrying to set update state with invalid buddyAccount "
                                  "match, expected: %1, actual %2\n\n")
                .arg(description(), state ? state->description() : QStringLiteral("(null)"));
        });
        return;
    }
    // Texts that did not change are kept: a large roster's updates then read the old ones
    // instead of freeing them, and the new state's copies go with the state.
    const auto take = [](auto& mine, const auto& theirs) {
        if (mine != theirs)
            mine = theirs;
    };
    nonBuddy_ = state->nonBuddy_;
    if (nickname_ != state->nickname_)
        setNickname(state->nickname_);
    // Must be worked out before online_ is overwritten, or the change from offline to online could
    // no longer be seen.
    const bool comesOnline = !online_ && state->online_;
    online_ = state->online_;
    blocked_ = state->blocked_;
    take(subscription_, state->subscription_);
    take(pending_, state->pending_);
    pelluneUser_ = state->pelluneUser_;

    const auto person = state->ABPerson();
    // A state without a person leaves the existing link in place. The same person is not linked
    // again, which avoids a needless removal and addition in its contact list.
    if (person != nullptr && person != ABPerson()) {
        _setABPerson(person);
        clearIconCache();
    }

    // For example, {a: 1, b: 2} updated with {b: 3} becomes {a: 1, b: 3} on Facebook, but just {b:
    // 3} on other services.
    if (isFBIM() && !properties_.isEmpty()) {
        // Facebook sends some properties only once; keep what the new state lacks.
        for (const auto& [name, value] : state->properties_)
            setExtendedProperty(name, value);
    } else {
        take(properties_, state->properties_);
    }

    // The Resource objects are shared with the state, not copied, so they must be told that they
    // now belong to this contact.
    resources_ = state->resources_;
    const auto me = self();
    for (const auto& r : resources_)
        r->movedToNewBuddyAccountInstance(me);
    highestPriorityResource_.reset();
    dropBestResource();

    take(groups_, state->groups_);

    // Posted last, so that observers find the new resources, properties and groups already in
    // place.
    if (comesOnline)
        BuddyPounceNotification.post(asNotificationObject());
}

double BuddyAccount::idleDuration() const
{
    const std::int32_t minutes = intProperty(kIdle);
    // The property counts minutes and the result is in seconds: 5 gives 300.0. The fallback of -1
    // and a value of 0 both give 0.0.
    return minutes > 0 ? minutes * 60.0 : 0.0;
}

QDateTime BuddyAccount::onlineTime() const
{
    const std::int64_t since = longProperty(kOnSince);
    // Zero, negative and missing values mean that the time is unknown; onlineDuration() turns the
    // invalid date into 0.
    if (since <= 0)
        return QDateTime();
    return ServerClockPort::localTimeFromServerTime(static_cast<double>(since));
}

double BuddyAccount::onlineDuration() const
{
    const QDateTime since = onlineTime();
    if (!since.isValid())
        return 0;
    return static_cast<double>(since.msecsTo(QDateTime::currentDateTimeUtc())) / 1000.0;
}

QString BuddyAccount::smsGatewayDomain()
{
    return QStringLiteral("sms.talk.google.com");
}

bool BuddyAccount::isMobile() const
{
    if (boolProperty(kMobile))
        return true;
    // Without the property, an XMPP name is mobile when it contains the gateway domain right after
    // an @.
    return isXMPP() && username_.toLower().contains(QLatin1Char('@') + smsGatewayDomain());
}

// The person's name comes first, then the nickname, then the username; an empty name passes the
// choice on to the next source.
QString BuddyAccount::display() const
{
    if (const auto person = ABPerson()) {
        const QString name = person->displayName();
        if (!name.isEmpty())
            return name;
    }
    return nickname_.isEmpty() ? username_ : nickname_;
}

QString BuddyAccount::usernameForDisplay() const
{
    return isFBIM() ? nickname_ : username_;
}

QString BuddyAccount::displayForGroupChat() const
{
    if (const auto person = ABPerson()) {
        const QString name = person->displayName();
        if (!name.isEmpty())
            return name;
    }
    if (!nickname_.isEmpty())
        return nickname_;
    // Null means not computed, empty means that the name has no @. For "anna@chat" the @ is at 4
    // and left(4) gives "anna"; for "anna" the empty text is cached and the whole username is
    // answered below.
    if (displayForGroupChat_.isNull()) {
        const qsizetype at = username_.indexOf(QLatin1Char('@'));
        displayForGroupChat_ = at >= 0 ? username_.left(at) : QString(QLatin1String(""));
    }
    return displayForGroupChat_.isEmpty() ? username_ : displayForGroupChat_;
}

Image BuddyAccount::facebookEmailImage() const
{
    if (!isFBIM())
        return Image();
    if (fbEmailImage_.isNull()) {
        const QByteArray data = DataCodecs::dataWithBase64EncodedString(extendedProperty(kEmail));
        // Data of 10 bytes or less is not taken for a picture. While the image stays null, the
        // next call decodes the property again.
        if (data.size() > 10)
            fbEmailImage_ = Image::fromData(data);
    }
    return fbEmailImage_;
}

int BuddyAccount::compareDisplayCaseInsensitive(const BuddyAccount& other) const
{
    return sign(display().compare(other.display(), Qt::CaseInsensitive));
}

int BuddyAccount::compareStatus(const BuddyAccount& other) const
{
    // The modes decide first; equal modes are ordered by the shown name, without regard to case.
    const int order = Resource::compareModes(mode(), other.mode());
    return order != 0 ? order : compareDisplayCaseInsensitive(other);
}

int BuddyAccount::compareByServiceNameThenUsername(const BuddyAccount& other) const
{
    const int order =
        StringFromService(service()).compare(StringFromService(other.service()), Qt::CaseInsensitive);
    if (order != 0)
        return sign(order);
    return sign(usernameForDisplay().compare(other.usernameForDisplay(), Qt::CaseInsensitive));
}

// Does not wait for the load: it queues one and answers null until loadIcon() has run and
// postBuddyIconChange() tells the observers.
std::shared_ptr<Icon> BuddyAccount::iconObject()
{
    if (icon_ == nullptr && !loadIconPending_) {
        if (auto me = self())
            tryQueueLoad(me);
    }
    return icon_;
}

void BuddyAccount::tryQueueLoad(const std::shared_ptr<BuddyAccount>& contact)
{
    if (contact == nullptr || contact->loadIconPending_)
        return;
    // Set before queueing, so that repeated requests from a list being drawn queue a single load.
    contact->loadIconPending_ = true;
    // The queued call captures a raw pointer and so does not keep the contact alive; it is filed
    // under the contact's lifetime_, which setIcon() also uses to cancel it.
    BuddyAccount* target = contact.get();
    RunLoop::performLater(contact->lifetime_, QStringLiteral("loadIcon"), 0,
                          [target] { target->loadIcon(); });
}

void BuddyAccount::loadIcon()
{
    icon_ = Icon::iconForBuddyAccount(*this);
    iconHash_ = icon_->hash();
    loadIconPending_ = false;
    // Thumbnails made before the load may show the person's picture instead of the icon.
    iconThumbnails_.clear();
    RunLoop::performLater(lifetime_, QStringLiteral("iconChange"), 0, [this] { postBuddyIconChange(); });
}

void BuddyAccount::forceLoadIcon()
{
    if (icon_ == nullptr)
        loadIcon();
}

// Loads the icon at once, not through the run loop, when no hash is known. An unarchived hash is
// answered without loading the picture.
QString BuddyAccount::iconHash()
{
    if (iconHash_.isNull())
        forceLoadIcon();
    return iconHash_;
}

void BuddyAccount::setIcon(const std::shared_ptr<Icon>& icon)
{
    icon_ = icon;
    iconHash_ = icon ? icon->hash() : QString();
    loadIconPending_ = false;
    // A load still queued would otherwise replace the icon just set.
    RunLoop::cancel(lifetime_, QStringLiteral("loadIcon"));
    iconThumbnails_.clear();
    postBuddyIconChange();
    if (icon)
        icon->storeForBuddyAccount(*this);
    edited();
}

// The hash stays, so iconHash() can still answer; the next iconObject() queues a new load.
void BuddyAccount::clearIconCache()
{
    icon_.reset();
    iconThumbnails_.clear();
}

Image BuddyAccount::iconForDisplay()
{
    if (const auto icon = iconObject()) {
        const Image image = icon->image();
        if (!image.isNull())
            return image;
    }
    // The user's own AIM entry may show the account's picture when the contact has none; the
    // person's picture comes last.
    if (service() == ServiceAIM && isMyself() && userAccount_) {
        const Image own = userAccount_->iconForDisplay();
        if (!own.isNull())
            return own;
    }
    if (const auto person = ABPerson())
        return person->displayPicture();
    return Image();
}

Image BuddyAccount::iconForDisplay(float width, float height)
{
    const auto size = std::make_pair(width, height);
    const auto found = iconThumbnails_.find(size);
    if (found != iconThumbnails_.end())
        return found->second;
    // Made at the size shown, from the icon's data: never through the full picture.
    Image image;
    if (const auto icon = iconObject())
        image = icon->image(QSizeF(width, height));
    if (image.isNull() && service() == ServiceAIM && isMyself() && userAccount_)
        image = userAccount_->iconForDisplay(width, height);
    if (image.isNull()) {
        if (const auto person = ABPerson())
            image = person->displayPicture(width, height);
    }
    // A missing picture is not cached, so a later call tries again once the icon has loaded.
    if (image.isNull())
        return Image();
    return iconThumbnails_.emplace(size, image).first->second;
}

// Links or, with null, unlinks the person and tells observers. _setABPerson() does the same
// without notices, which updateState() and initWithCoder() use.
void BuddyAccount::setABPerson(const std::shared_ptr<AddressBookPerson>& person)
{
    _setABPerson(person);
    iconThumbnails_.clear();
    postBuddyIconChange();
    postBuddyStateChange();
    edited();
}

void BuddyAccount::_setABPerson(const std::shared_ptr<AddressBookPerson>& person)
{
    const auto me = self();
    // The old person must be told before the link is overwritten, as ABPerson() reads that link.
    // The new one is told afterwards, when the contact already points at it.
    if (const auto old = ABPerson(); old && me)
        old->buddyAccountRemoved(me);
    addressBookPerson_ = person;
    displayForGroupChat_ = QString();
    if (person && me)
        person->buddyAccountAdded(me);
}

NotificationObject BuddyAccount::asNotificationObject()
{
    if (auto me = self())
        return NotificationObject(me);
    // A contact that no shared_ptr owns can only be passed as a plain pointer.
    return NotificationObject(this);
}

void BuddyAccount::postBuddyStateChange()
{
    BuddyStateChangeNotification.post(asNotificationObject());
}

void BuddyAccount::postBuddyIconChange()
{
    BuddyIconChangeNotification.post(asNotificationObject());
}

QString BuddyAccount::archiveClassName() const
{
    return QString::fromLatin1(kClassName);
}

// The account and the person are written as key and record id, not as objects, and the icon only
// as its hash; initWithCoder() looks them up again. The keys here must match the ones read there.
void BuddyAccount::encodeWithCoder(KeyedArchiver& coder) const
{
    coder.encodeString(userAccount_ ? userAccount_->key() : QString(), QStringLiteral("userAccount"));
    coder.encodeString(username_, QStringLiteral("username"));
    coder.encodeString(nickname_, QStringLiteral("nickname"));
    coder.encodeBool(online_, QStringLiteral("online"));
    coder.encodeBool(blocked_, QStringLiteral("blocked"));
    coder.encodeString(subscription_, QStringLiteral("subscription"));
    coder.encodeString(pending_, QStringLiteral("pending"));
    coder.encodeStringList(groups_, QStringLiteral("groups"));
    QHash<QString, QString> properties;
    for (const auto& [name, value] : properties_)
        properties.insert(name, value);
    coder.encodeStringMap(properties, QStringLiteral("properties"));
    coder.encodeObjectList(resources_, QStringLiteral("resources"));
    coder.encodeBool(nonBuddy_, QStringLiteral("nonBuddy"));
    coder.encodeString(iconHash_, QStringLiteral("hash"));
    coder.encodeBool(pelluneUser_, QStringLiteral("pelluneUser"));
    if (const auto person = ABPerson())
        coder.encodeInt32(person->personID(), QStringLiteral("ABPersonID"));
}

// Answers null when the archived account is no longer registered, so callers must expect gaps. The
// fields are read into a contact already owned by a shared_ptr, which the resources and the person
// link need.
std::shared_ptr<BuddyAccount> BuddyAccount::initWithCoder(KeyedUnarchiver& coder)
{
    const QString accountKey = coder.decodeString(QStringLiteral("userAccount"));
    const QString username = coder.decodeString(QStringLiteral("username"));
    const auto account = user().userAccountForArchivedKey(accountKey);
    if (account == nullptr) {
        Log::info([&] {
            return QStringLiteral("dropped archived contact %1 of account %2, which is not registered")
                .arg(username, accountKey);
        });
        return nullptr;
    }
    auto contact = std::make_shared<BuddyAccount>(account, username);
    contact->nickname_ = coder.decodeString(QStringLiteral("nickname"));
    contact->online_ = coder.decodeBool(QStringLiteral("online"));
    contact->blocked_ = coder.decodeBool(QStringLiteral("blocked"));
    // Goes through the setter so that the usual values share one text instead of each contact
    // keeping its own decoded copy.
    contact->setSubscription(coder.decodeString(QStringLiteral("subscription")));
    contact->pending_ = coder.decodeString(QStringLiteral("pending"));
    contact->groups_ = coder.decodeStringList(QStringLiteral("groups"));
    const QHash<QString, QString> properties = coder.decodeStringMap(QStringLiteral("properties"));
    for (auto it = properties.cbegin(); it != properties.cend(); ++it)
        contact->setExtendedProperty(it.key(), it.value());
    contact->resources_ = coder.decodeObjectList<Resource>(QStringLiteral("resources"));
    for (const auto& r : contact->resources_)
        r->movedToNewBuddyAccountInstance(contact);
    contact->nonBuddy_ = coder.decodeBool(QStringLiteral("nonBuddy"));
    contact->iconHash_ = coder.decodeString(QStringLiteral("hash"));
    contact->pelluneUser_ = coder.decodeBool(QStringLiteral("pelluneUser"));
    const QString personKey = QStringLiteral("ABPersonID");
    if (coder.containsValueForKey(personKey)) {
        const std::int32_t personID = coder.decodeInt32(personKey);
        AddressBookPort* addressBook = AddressBookPort::current();
        // Ids 0 and -1 are treated as no person. A lookup that finds nothing passes null, which
        // leaves the contact unlinked.
        if (personID != 0 && personID != -1 && addressBook != nullptr)
            contact->_setABPerson(addressBook->lookupPersonByID(personID));
    }
    return contact;
}
