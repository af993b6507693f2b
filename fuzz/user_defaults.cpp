// Arbitrary bytes as the user's settings file, read through the settings store and every
// setting the client reads from it. Whatever the file holds, every value reads as every type,
// and once written back the settings read back as they were written.
#include "FuzzSupport.h"

#include "foundation/Preferences.h"
#include "platform/core/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// Writes the input as the settings file, reads it through Preferences and then key by key through
// the standard store, and finally rewrites it twice through stores of its own. The standard store
// is shared by the whole process, so it is reset once the new file is in place and again before
// the rewriting. The values read are discarded, as only a failure while reading counts; the two
// rewrites must agree on everything but their marker.
void readEverySetting()
{
    // Many inputs run in one process, so what was read for the previous one must be dropped first.
    Preferences::invalidate();
    (void)Preferences::isAlertOnBackgroundSend();
    (void)Preferences::subsequentMessageLoadCount();
    (void)Preferences::initialMessageLoadCount();
    (void)Preferences::isShowBuddyIconInChat();
    (void)Preferences::isMetaChatEnabled();
    (void)Preferences::isPopupOnEveryPushMessage();
    (void)Preferences::statusIconTheme();
    (void)Preferences::isUsingShapesForStatus();
    (void)Preferences::isUsingExchangeWorkaroundForMeta();
    (void)Preferences::colorScheme();
    (void)Preferences::ringerSound();
    (void)Preferences::soundForBackgroundNotificationFor();
    (void)Preferences::isPreviewEnabledForPushAlerts();
    (void)Preferences::isMetaView();
    (void)Preferences::isSaveCameraPicToPhotoRoll();
    (void)Preferences::outgoingBubbleColor();
    (void)Preferences::incomingBubbleColor();
    (void)Preferences::shakeSensitivity();
    (void)Preferences::isAttemptNativeSendFileFirst();
    (void)Preferences::soundThemePrefix();
    (void)Preferences::isEnableEmoticons();
    (void)Preferences::isExcludeDisconnectsOnPush();
    (void)Preferences::isKeyboardAutocapitalization();
    (void)Preferences::isKeyboardAutocorrect();
    (void)Preferences::pushEmailNotificationAddress();
    (void)Preferences::pushAlertType();
    (void)Preferences::isPushByPNS();
    (void)Preferences::isPushByEmail();
    (void)Preferences::isNoPush();
    (void)Preferences::autoAwayMessage();
    (void)Preferences::autoAwayMinutes();
    (void)Preferences::isAutoAway();
    (void)Preferences::chatScreenBackground();
    (void)Preferences::isUsingFlipForChatTransition();
    (void)Preferences::sessionTimeoutMinutes();
    (void)Preferences::sessionTimeout();
    (void)Preferences::isLogoutOnExit();
    (void)Preferences::maxUnreadMessageCountInChatList();
    (void)Preferences::tableCellDividerStyleName();
    (void)Preferences::isUsingAlternatingColors();
    (void)Preferences::logLevel();
    (void)Preferences::sortBy();
    (void)Preferences::skinName();
    (void)Preferences::bootstrapUrl();
    (void)Preferences::isAllowLandscape();
    (void)Preferences::isVibrateOn();
    (void)Preferences::isSoundOnReceive();
    (void)Preferences::isSoundOnSend();
    (void)Preferences::isHideOfflineBuddies();
    (void)Preferences::isBuddyListGrouped();
    (void)Preferences::failoverUrl();
}

// The settings after one more change has made the store write them all.
QVariantMap writtenBack(const QString& path, const QString& marker)
{
    const QString key = QStringLiteral("fuzz.written");
    {
        // This store is gone before the file is opened again, so the values returned below come
        // from the disk and not from its memory.
        UserDefaults store(path);
        store.setString(marker, key);
        fuzzCheck(store.synchronize());
    }
    QVariantMap values = UserDefaults(path).dictionaryRepresentation();
    // Taking the marker out proves that the change reached the file and leaves a map that can be
    // compared between calls with different markers. A key of this name in the input itself is
    // overwritten and removed too, already in the first call.
    fuzzCheck(values.take(key) == marker);
    return values;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzSetUpApplication();
    const QString path = UserDefaults::standardFilePath();
    // The whole folder goes, not just the file, so nothing an earlier input left beside it can
    // affect this one.
    QDir(QFileInfo(path).absolutePath()).removeRecursively();
    QDir().mkpath(QFileInfo(path).absolutePath());
    {
        QFile file(path);
        // A short write fails here, and the enclosing block closes the file, so the store opened
        // next sees all the bytes.
        fuzzCheck(file.open(QIODevice::WriteOnly) && file.write(fuzzBytes(data, size)) == qint64(size));
    }

    UserDefaults::resetStandardUserDefaults();
    readEverySetting();
    const UserDefaults& store = UserDefaults::standardUserDefaults();
    const QVariantMap values = store.dictionaryRepresentation();
    // The keys come from the input, so they reach values that no Preferences getter asks for.
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        (void)store.objectForKey(it.key());
        (void)store.stringForKey(it.key());
        (void)store.boolForKey(it.key());
        (void)store.integerForKey(it.key());
        (void)store.doubleForKey(it.key());
    }
    // The reference to the standard store must not be used past this point; values is a separate
    // map.
    UserDefaults::resetStandardUserDefaults();

    // A file that could not be read was set aside, so these write a fresh one.
    const QVariantMap once = writtenBack(path, QStringLiteral("first"));
    // Only the marker differs between the two rewrites, so a setting that is lost or changes its
    // form on the way through the file shows up as a difference here.
    fuzzCheck(writtenBack(path, QStringLiteral("second")) == once);
    return 0;
}
