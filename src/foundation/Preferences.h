#pragma once

#include <QHash>
#include <QString>
#include <QVariant>

// The one reader of the user's settings. Most getters cache their value until invalidate(),
// which the application calls on every change of the defaults store.
class Preferences {
public:
    static void invalidate();

    static bool getBOOLProperty(const QString& key, bool defaultValue);
    static int getIntegerProperty(const QString& key, int defaultValue);
    // `slot` names the text slot that caches the key's value.
    static QString getOrInitStringProperty(const QString& key, const QString& slot, const QString& defaultValue);
    static QHash<QString, QVariant>& cache();

    static bool isAlertOnBackgroundSend();
    static int subsequentMessageLoadCount();
    static int initialMessageLoadCount();
    static bool isShowBuddyIconInChat();
    static bool isMetaChatEnabled();
    static bool isPopupOnEveryPushMessage();
    static QString statusIconTheme();
    static bool isUsingShapesForStatus();
    static bool isUsingExchangeWorkaroundForMeta();
    static QString colorScheme();
    static QString ringerSound();
    static QString soundForBackgroundNotificationFor(const QVariant& unused = QVariant());
    static bool isPreviewEnabledForPushAlerts();
    static bool isMetaView();
    static bool isSaveCameraPicToPhotoRoll();
    static QString outgoingBubbleColor();
    static QString incomingBubbleColor();
    static double shakeSensitivity();
    static bool isAttemptNativeSendFileFirst();
    static QString soundThemePrefix();
    static bool isEnableEmoticons();
    static bool isExcludeDisconnectsOnPush();
    static bool isKeyboardAutocapitalization();
    static bool isKeyboardAutocorrect();
    static QString pushEmailNotificationAddress();
    static QString pushAlertType();
    static bool isPushByPNS();
    static bool isPushByEmail();
    static bool isNoPush();
    static QString autoAwayMessage();
    static int autoAwayMinutes();
    static bool isAutoAway();
    static QString chatScreenBackground();
    static void setChatScreenBackground(const QString& name);
    static bool isUsingFlipForChatTransition();
    static int sessionTimeoutMinutes();
    static double sessionTimeout();
    static bool isLogoutOnExit();
    static int maxUnreadMessageCountInChatList();
    static QString tableCellDividerStyleName();
    static bool isUsingAlternatingColors();
    static int logLevel();
    static QString sortBy();
    static QString skinName();
    static QString bootstrapUrl();
    static bool isAllowLandscape();
    static bool isVibrateOn();
    static bool isSoundOnReceive();
    static bool isSoundOnSend();
    static bool isHideOfflineBuddies();
    static bool isBuddyListGrouped();
    // Outside host names of the room forms: the example room server their placeholder shows,
    // and the group-chat server a Google Talk account's room forms start with.
    static QString exampleChatRoomServer();
    static QString googleTalkGroupChatServer();

    // Fixed answers: switches of the program's behaviour kept in one place.
    static bool isLoginWithLastKnownStatusEnabled() { return true; }
    static bool isEncryptionOff() { return false; }
    static bool isCompressionOn() { return true; }
    static QString failoverUrl();
    static bool isTextOnlyBL() { return false; }
    static bool isShakeSwitchEnabled() { return false; }
    static bool isVibrateForStartStopRecording() { return true; }
    static float imageTransferCompressionQuality() { return 0.75f; }

    // The built-in relay address and the placeholder the push e-mail row shows.
    static QString defaultBootstrapUrl();
    static QString samplePushEmailAddress();
};

// Sign-on bookkeeping hook; it records nothing.
class DataCounter {
public:
    static void logSessionInitiated(const QVariant&) {}
};
