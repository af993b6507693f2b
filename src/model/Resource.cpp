/*
 * Describes one signed-on client of a contact and turns presence modes into short words, display
 * texts and a sort order. Modes given by callers pass through normalizedMode() before they index a
 * table or are stored. The contact is held weakly, so each use locks it and has to cope with a
 * null owner. Unarchiving builds the resource without an owner and attaches one when the
 * unarchiver delivers it.
 */
#include "model/Resource.h"

#include "foundation/Log.h"
#include "foundation/Util.h"
#include "model/Account.h"
#include "model/BuddyAccount.h"
#include "platform/core/KeyedArchiver.h"
#include "platform/core/KeyedUnarchiver.h"

namespace {

struct ModeRow {
    const char* shortString;
    const char* displayKey;
    const char* displayDefault;
};

// The mode is the index, so row order must follow the Mode values: ModeAway is 3 and row 3 is
// "away". Two rows share the default text "available", so only the short strings can be mapped
// back to a mode.
constexpr std::array<ModeRow, kModeCount> kModes{{
    {"offline", "mode.offline", "offline"},
    {"invisible", "mode.invisible", "invisible"},
    {"xa", "mode.away.extended", "out (extended away)"},
    {"away", "mode.away", "away"},
    {"available", "mode.available", "available"},
    {"chat", "mode.in.chat", "available"},
    {"dnd", "mode.busy", "busy"},
}};

const ModeRow& rowFor(std::int32_t mode)
{
    return kModes[static_cast<size_t>(Resource::normalizedMode(mode))];
}

// Each word with a capital first letter and the rest in lower case; a word starts after white
// space or an opening bracket ("out (extended away)" gives "Out (Extended Away)").
QString capitalized(const QString& text)
{
    QString result = text;
    bool wordStart = true;
    for (QChar& c : result) {
        if (c.isLetter()) {
            c = wordStart ? c.toUpper() : c.toLower();
            wordStart = false;
        } else if (c.isSpace() || c == QLatin1Char('(') || c == QLatin1Char('-')) {
            // A hyphen starts a word too, while other characters leave the flag as it was:
            // "on-line" gives "On-Line", but "don't" gives "Don't".
            wordStart = true;
        }
    }
    return result;
}

QString firstLetterCapital(const QString& text)
{
    return text.isEmpty() ? text : text.left(1).toUpper() + text.mid(1);
}

} // namespace

std::int32_t Resource::normalizedMode(std::int64_t mode)
{
    // The range is tested on the 64-bit value before narrowing; cast first, 4294967300 would
    // typically become 4 and pass as available.
    return mode >= 0 && mode < kModeCount ? static_cast<std::int32_t>(mode) : ModeOffline;
}

QString Resource::stringFromMode(std::int32_t mode)
{
    return QString::fromLatin1(rowFor(mode).shortString);
}

// The match is exact and case-sensitive; an unknown or empty text gives offline.
std::int32_t Resource::modeFromString(const QString& text)
{
    for (std::int32_t m = 0; m < kModeCount; ++m) {
        if (text == QLatin1String(kModes[static_cast<size_t>(m)].shortString))
            return m;
    }
    return ModeOffline;
}

QString Resource::stringDisplayFromMode(std::int32_t mode)
{
    const ModeRow& row = rowFor(mode);
    return Util::localizedString(QString::fromLatin1(row.displayKey),
                                 QString::fromLatin1(row.displayDefault));
}

int Resource::compareModes(std::int32_t a, std::int32_t b)
{
    // The rank decides, not the mode number: available (4) has rank 1 and chat (5) rank 2, so
    // comparing them in that order gives -1. Modes out of range rank as offline.
    const std::int32_t x = MODE_ORDER_VALUE[static_cast<size_t>(normalizedMode(a))];
    const std::int32_t y = MODE_ORDER_VALUE[static_cast<size_t>(normalizedMode(b))];
    return x < y ? -1 : (x == y ? 0 : 1);
}

// The first matching state wins, so the order of the tests matters: a contact both mobile and
// blocked shows as mobile. The nilIfNoStatus flag silences the mobile text and the mode text, but
// not the blocked, pending or unauthorized ones.
QString Resource::formatedDisplayStatusForAccount(const Account& account, bool nilIfNoStatus)
{
    const QString status = account.statusMessage();
    if (const auto* contact = dynamic_cast<const BuddyAccount*>(&account)) {
        if (contact->isMobile())
            return nilIfNoStatus ? QString() : QStringLiteral("SMS");
        if (contact->isBlocked())
            return Util::localizedString(QStringLiteral("label.buddy.blocked"), QStringLiteral("Blocked"));
        if (contact->isSubscribePending())
            return Util::localizedString(QStringLiteral("label.buddy.pending.authorization"),
                                         QStringLiteral("Waiting for authorization"));
        if (contact->isUnauthorized() && !contact->isNonBuddy())
            return Util::localizedString(QStringLiteral("label.buddy.unauthorized"),
                                         QStringLiteral("Unauthorized"));
    }
    // With nilIfNoStatus the status goes back just as the account gave it; the mode text stands in
    // only when the flag is off and the status is empty.
    if (nilIfNoStatus || !status.isEmpty())
        return status;
    return capitalizedDisplayFromMode(account.mode());
}

QString Resource::capitalizedDisplayFromMode(std::int32_t mode)
{
    return capitalized(stringDisplayFromMode(mode));
}

Resource::Resource(const std::shared_ptr<BuddyAccount>& owner, const QString& name, std::int32_t mode,
                   const QString& statusMessage, std::int32_t priority)
    : buddyAccount_(owner), name_(name), mode_(normalizedMode(mode)), statusMessage_(statusMessage),
      priority_(priority)
{
    InstanceCount::created(kClassName);
}

Resource::~Resource() = default;

void Resource::movedToNewBuddyAccountInstance(const std::shared_ptr<BuddyAccount>& owner)
{
    buddyAccount_ = owner;
}

bool Resource::isEqual(const Resource& other) const
{
    if (this == &other)
        return true;
    const auto mine = buddyAccount();
    const auto theirs = other.buddyAccount();
    // Two resources without a living owner count as having the same one, so their names alone
    // decide.
    const bool sameOwner = mine == theirs || (mine && theirs && mine->isEqual(*theirs));
    return sameOwner && name_ == other.name_;
}

size_t Resource::hash() const
{
    const auto owner = buddyAccount();
    // Uses only the owner and name that isEqual() compares, so mode, status and priority may
    // differ between equal resources. The value changes when the owner is replaced or goes away.
    return 29 * (owner ? owner->hash() : 0) + qHash(name_);
}

QString Resource::description() const
{
    const auto owner = buddyAccount();
    const QString ownerText = owner ? owner->description() : QString();
    return name_.isEmpty() ? ownerText : ownerText + QLatin1Char('/') + name_;
}

QString Resource::formatedDisplayStatus() const
{
    if (!statusMessage_.isEmpty())
        return statusMessage_;
    return firstLetterCapital(stringFromMode(mode_));
}

QString Resource::archiveClassName() const
{
    return QString::fromLatin1(kClassName);
}

void Resource::encodeWithCoder(KeyedArchiver& coder) const
{
    // The key texts must stay the same as those read in initWithCoder().
    coder.encodeString(name_, QStringLiteral("name"));
    coder.encodeInt32(mode_, QStringLiteral("mode"));
    coder.encodeString(statusMessage_, QStringLiteral("status"));
    coder.encodeInt32(priority_, QStringLiteral("priority"));
    coder.encodeObject(buddyAccount(), QStringLiteral("owner"));
}

std::shared_ptr<Resource> Resource::initWithCoder(KeyedUnarchiver& coder)
{
    // An archive without this key gives -1, the constructor's default.
    const std::int32_t priority = coder.containsValueForKey(QStringLiteral("priority"))
                                      ? coder.decodeInt32(QStringLiteral("priority"))
                                      : -1;
    auto resource = std::make_shared<Resource>(nullptr, coder.decodeString(QStringLiteral("name")),
                                               coder.decodeInt32(QStringLiteral("mode")),
                                               coder.decodeString(QStringLiteral("status")), priority);
    std::weak_ptr<Resource> weak = resource;
    // The callback holds the resource weakly, so it neither keeps it alive nor touches one already
    // gone. An object that is not a BuddyAccount casts to null and leaves the resource without an
    // owner.
    coder.decodeWeakObject(QStringLiteral("owner"), [weak](const ArchivablePtr& object) {
        if (auto r = weak.lock())
            r->movedToNewBuddyAccountInstance(std::dynamic_pointer_cast<BuddyAccount>(object));
    });
    return resource;
}
