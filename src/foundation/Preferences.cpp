/*
 * Reads settings from the defaults store and supplies a default where a key is absent. Flags and
 * numbers go through one cache of variants, texts through a second cache of slots, and two
 * yes-or-no answers derived from texts have caches of their own; invalidate empties all of them
 * together. A few getters skip the caches and ask the store on each call. Some add a rule on top
 * of the stored value, such as a lower limit or a fallback for an empty address.
 */
#include "foundation/Preferences.h"

#include "foundation/Log.h"
#include "foundation/StringUtil.h"
#include "foundation/Util.h"
#include "platform/core/Tunable.h"
#include "platform/core/UserDefaults.h"

#include <climits>
#include <optional>

#ifndef PELLUNE_RELAY_URL
#error "PELLUNE_RELAY_URL is a build setting"
#endif
#ifndef PELLUNE_FAILOVER_URL
#error "PELLUNE_FAILOVER_URL is a build setting"
#endif

namespace {

// The values hold flags and numbers by key, the slots hold texts by slot name, and the two
// optionals hold results of text comparisons, empty until first asked for.
struct PreferenceCaches {
    QHash<QString, QVariant> values;
    QHash<QString, QString> slots;
    std::optional<bool> shapes;
    std::optional<bool> alternating;
};

PreferenceCaches& caches()
{
    // Allocated once and never deleted, so a getter that runs while static objects are being
    // destroyed still finds its caches. Being local to the function, it is also ready for code
    // that runs during static initialization.
    static auto* c = new PreferenceCaches;
    return *c;
}

UserDefaults& store()
{
    return UserDefaults::standardUserDefaults();
}

// Turns 0 or a negative count into INT_MAX, so callers can compare against it without a special
// case: 0 gives INT_MAX, 50 stays 50.
int noLimitWhenNotPositive(int value)
{
    return value <= 0 ? INT_MAX : value;
}

// Each text setting has a slot of the same name.
QString text(const char* key, const char* defaultValue)
{
    const QString k = QString::fromLatin1(key);
    return Preferences::getOrInitStringProperty(k, k, defaultValue ? QString::fromUtf8(defaultValue) : QString());
}

// Some flags are read for every incoming message: the key wraps its literal, uncopied.
bool flag(QStringView key, bool defaultValue)
{
    // The cache may keep this key, which still points at the caller's characters. They must
    // therefore live as long as the program, as the u"" literals passed here do; a view of a
    // temporary string would leave a dangling key.
    return Preferences::getBOOLProperty(QString::fromRawData(key.data(), key.size()), defaultValue);
}

// Whatever a test bench puts back, the values cached from the settings are read again.
[[maybe_unused]] const bool cachesTracked = [] {
    // Registered during static initialization. The first function has no state to save and returns
    // an action that calls invalidate(); the second calls it directly.
    TunableRegistry::entries().push_back(
        {[] { return std::function<void()>([] { Preferences::invalidate(); }); },
         [] { Preferences::invalidate(); }});
    return true;
}();

} // namespace

// The derived answers must go together with the texts they were computed from, or
// isUsingShapesForStatus() and isUsingAlternatingColors() would keep answering for the old
// setting. The containers are cleared in place, so a reference from cache() stays valid.
void Preferences::invalidate()
{

    PreferenceCaches& c = caches();
    c.values.clear();
    c.slots.clear();
    c.shapes.reset();
    c.alternating.reset();
}

QHash<QString, QVariant>& Preferences::cache()
{
    return caches().values;
}

bool Preferences::getBOOLProperty(const QString& key, bool defaultValue)
{
    QHash<QString, QVariant>& values = cache();
    const auto found = values.constFind(key);
    if (found != values.constEnd())
        return found->toBool();
    // An absent key takes the caller's default, and that default is cached too: until
    // invalidate(), a later call with another default still gets the first one.
    const bool value = store().stringForKey(key).isNull() ? defaultValue : store().boolForKey(key);
    values.insert(key, value);
    return value;
}

// Shares its cache with getBOOLProperty, so a key read through both is converted from whichever
// type was cached first: a cached 2 reads as true, a cached true reads as 1. The number is cached
// as stored, and callers apply their limits afterwards.
int Preferences::getIntegerProperty(const QString& key, int defaultValue)
{
    QHash<QString, QVariant>& values = cache();
    const auto found = values.constFind(key);
    if (found != values.constEnd())
        return found->toInt();
    const int value =
        store().stringForKey(key).isNull() ? defaultValue : static_cast<int>(store().integerForKey(key));
    values.insert(key, value);
    return value;
}

QString Preferences::getOrInitStringProperty(const QString& key, const QString& slot, const QString& defaultValue)
{
    QHash<QString, QString>& slots = caches().slots;
    auto found = slots.constFind(slot);
    if (found == slots.constEnd()) {
        const QString value = store().stringForKey(key);
        Log::trace([&] {
            return QStringLiteral("VALUE FOR KEY, KEY=%1, VALUE=%2")
                .arg(key, value.isNull() ? QStringLiteral("(null)") : value);
        });
        // An absent key stays unfilled and is read again next time.
        if (value.isNull())
            return defaultValue;
        // insert returns an iterator to the new entry, so both paths end at the same return.
        found = slots.insert(slot, value);
    }
    return *found;
}

bool Preferences::isAlertOnBackgroundSend() { return flag(u"alertOnBackgroundSend", false); }

int Preferences::subsequentMessageLoadCount()
{
    return noLimitWhenNotPositive(getIntegerProperty(QStringLiteral("subsequentMessageLoadCount"), 50));
}

int Preferences::initialMessageLoadCount()
{
    return noLimitWhenNotPositive(getIntegerProperty(QStringLiteral("initialMessageLoadCount"), 25));
}

bool Preferences::isShowBuddyIconInChat() { return flag(u"chatShowIcon", true); }
bool Preferences::isMetaChatEnabled() { return flag(u"metaChat", true); }
bool Preferences::isPopupOnEveryPushMessage() { return flag(u"popupEveryMsg", true); }

// Asks the store each time; isUsingShapesForStatus() keeps only the outcome of the comparison.
QString Preferences::statusIconTheme()
{
    const QString value = store().stringForKey(QStringLiteral("statusIcons"));
    return value.isNull() ? QStringLiteral("shapes") : value;
}

bool Preferences::isUsingShapesForStatus()
{
    std::optional<bool>& shapes = caches().shapes;
    if (!shapes)
        shapes = statusIconTheme() == QLatin1String("shapes");
    return *shapes;
}

bool Preferences::isUsingExchangeWorkaroundForMeta() { return flag(u"exchangeWorkaround", false); }
QString Preferences::colorScheme() { return text("colorScheme", "default"); }
QString Preferences::ringerSound() { return text("ringerWhenInactive", "theme"); }

// The argument has no influence. "theme" builds a file name from the prefix,
// "default_received.caf" with the default prefix; "off" gives a null text; any other setting is
// returned as it is.
QString Preferences::soundForBackgroundNotificationFor(const QVariant&)
{
    const QString ringer = ringerSound();
    if (ringer == QLatin1String("theme"))
        return QStringLiteral("%1_received.caf").arg(soundThemePrefix());
    if (ringer == QLatin1String("off"))
        return QString();
    return ringer;
}

bool Preferences::isPreviewEnabledForPushAlerts() { return flag(u"previewEnabled", true); }
bool Preferences::isMetaView() { return flag(u"metaContact", true); }
bool Preferences::isSaveCameraPicToPhotoRoll() { return flag(u"savePhotos", true); }
QString Preferences::outgoingBubbleColor() { return text("outgoingBubbleColor", "green"); }
QString Preferences::incomingBubbleColor() { return text("incomingBubbleColor", "gray"); }

double Preferences::shakeSensitivity()
{
    const double value = store().doubleForKey(QStringLiteral("shakeSensitivity"));
    // Values below 1.0 are replaced, not raised to the limit: 0.5 gives 2.0, while 1.0 stays 1.0.
    return value < 1.0 ? 2.0 : value;
}

bool Preferences::isAttemptNativeSendFileFirst()
{
    return text("sendFilePreference", "postlink") == QLatin1String("directpreferred");
}

QString Preferences::soundThemePrefix() { return text("soundThemePrefix", "default"); }
bool Preferences::isEnableEmoticons() { return flag(u"enableEmoticons", true); }
bool Preferences::isExcludeDisconnectsOnPush() { return flag(u"excludeDisconnects", false); }
bool Preferences::isKeyboardAutocapitalization() { return flag(u"keyboardAutocapitalization", true); }
bool Preferences::isKeyboardAutocorrect() { return flag(u"keyboardAutocorrect", true); }

QString Preferences::samplePushEmailAddress()
{
    return QStringLiteral("you@example.com");
}

// Gives a null text unless alerts go by e-mail and an address other than the placeholder has been
// entered, so callers need to test only the result.
QString Preferences::pushEmailNotificationAddress()
{
    if (!isPushByEmail())
        return QString();
    const QString address = trim(text("pushEmailAddress", nullptr));
    if (address.isEmpty() || address == samplePushEmailAddress())
        return QString();
    return address;
}

// The three tests below compare this text exactly, so at most one of them holds, and with an
// unlisted value none does.
QString Preferences::pushAlertType() { return text("notification", "pns"); }
bool Preferences::isPushByPNS() { return pushAlertType() == QLatin1String("pns"); }
bool Preferences::isPushByEmail() { return pushAlertType() == QLatin1String("email"); }
bool Preferences::isNoPush() { return pushAlertType() == QLatin1String("none"); }
QString Preferences::autoAwayMessage() { return text("autoAwayMessage", "Away from the computer..."); }

int Preferences::autoAwayMinutes()
{
    return static_cast<int>(store().integerForKey(QStringLiteral("autoAwayMinutes")));
}

// Zero or a negative number of minutes means off.
bool Preferences::isAutoAway() { return autoAwayMinutes() > 0; }
QString Preferences::chatScreenBackground() { return text("chatBackground", "wallpaper_honeycomb.jpg"); }

void Preferences::setChatScreenBackground(const QString& name)
{
    // Filling the slot directly lets chatScreenBackground() return the new name at once, even if
    // an older one was cached.
    caches().slots.insert(QStringLiteral("chatBackground"), name);
    store().setObject(name, QStringLiteral("chatBackground"));
    store().synchronize();
}

bool Preferences::isUsingFlipForChatTransition() { return flag(u"useFlip", false); }

int Preferences::sessionTimeoutMinutes()
{
    const int minutes = static_cast<int>(store().integerForKey(QStringLiteral("sessionTimeout")));
    // Zero is treated as not set and becomes 120. Negative values pass through unchanged, and
    // isLogoutOnExit() depends on that.
    if (minutes == 0) {
        Log::error(
            [&] { return QStringLiteral("sessionTimeout setting not found, using default %1!!!").arg(120); });
        return 120;
    }
    Log::info([&] { return QStringLiteral("sessionTimeout setting set to %1").arg(minutes); });
    return minutes;
}

double Preferences::sessionTimeout()
{
    // Minutes to seconds: the default 120 gives 7200.0.
    return static_cast<double>(sessionTimeoutMinutes()) * 60.0;
}

bool Preferences::isLogoutOnExit()
{
    // Since zero has already become 120 minutes, only a negative setting makes this true: -1 gives
    // -60.0.
    return sessionTimeout() <= 0;
}

int Preferences::maxUnreadMessageCountInChatList()
{
    return getIntegerProperty(QStringLiteral("maxUnreadInMulti"), 1);
}

QString Preferences::tableCellDividerStyleName() { return text("tableCellDividerStyle", "Lines"); }

bool Preferences::isUsingAlternatingColors()
{
    // Keeps the outcome of the comparison, so repeated calls do no text lookup until invalidate().
    std::optional<bool>& alternating = caches().alternating;
    if (!alternating)
        alternating = tableCellDividerStyleName() == QLatin1String("Alternating Colors");
    return *alternating;
}

// Not cached here, so each call sees the stored level. Without one the answer is 3, Log::Error; a
// stored text is converted by Util::toInt, which is handed 2, Log::Info.
int Preferences::logLevel()
{
    const QString value = store().stringForKey(QStringLiteral("logLevel"));
    if (value.isNull())
        return 3;
    return Util::toInt(value, 2);
}

QString Preferences::sortBy() { return text("sortBy", "displayName"); }
QString Preferences::skinName() { return text("skin", "Zol2"); }

QString Preferences::defaultBootstrapUrl()
{
    return QStringLiteral(PELLUNE_RELAY_URL);
}

QString Preferences::exampleChatRoomServer()
{
    return trim(text("exampleChatRoomServer", "conference.jabber.org"));
}

QString Preferences::googleTalkGroupChatServer()
{
    return trim(text("googleTalkGroupChatServer", "groupchat.google.com"));
}

QString Preferences::failoverUrl()
{
    return QStringLiteral(PELLUNE_FAILOVER_URL);
}

QString Preferences::bootstrapUrl()
{
    QString url = trim(text("bootstrapUrl", PELLUNE_RELAY_URL));
    // Removes trailing slashes one at a time and trims after each cut, so a slash followed by
    // blanks is found as well: "host/ /" becomes "host/" and then "host".
    while (url.endsWith(QLatin1Char('/'))) {
        url.chop(1);
        url = trim(url);
    }
    // A setting made up only of slashes ends up empty here and gives way to the built-in address.
    return url.isEmpty() ? defaultBootstrapUrl() : url;
}

bool Preferences::isAllowLandscape() { return flag(u"allowLandscape", true); }
bool Preferences::isVibrateOn() { return flag(u"vibrateOn", false); }
bool Preferences::isSoundOnReceive() { return flag(u"soundOnReceive", true); }
bool Preferences::isSoundOnSend() { return flag(u"soundOnSend", true); }
bool Preferences::isHideOfflineBuddies() { return flag(u"hideOfflineBuddies", false); }
bool Preferences::isBuddyListGrouped() { return flag(u"buddyListGrouped", true); }
