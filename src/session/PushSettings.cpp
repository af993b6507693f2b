/*
 * Copies the push and auto-away preferences, together with the device token, into a call's
 * parameter map. Nothing is cached: addTo reads the current values each time, so a changed
 * preference shows in the next call that uses it.
 */
#include "session/PushSettings.h"

#include "foundation/DataCodecs.h"
#include "foundation/PelluneParams.h"
#include "foundation/Preferences.h"
#include "session/SessionApplicationPort.h"

bool PushSettings::hasDeviceToken()
{
    return !SessionApplicationPort::applicationDeviceToken().isEmpty();
}

void PushSettings::addTo(CallParameters& params)
{
    const QByteArray deviceToken = SessionApplicationPort::applicationDeviceToken();
    // One read of the token decides every token-dependent key below, so they agree with each other
    // within a call.
    const bool hasToken = !deviceToken.isEmpty();
    params.insert(QStringLiteral("pushtoken"),
                  hasToken ? DataCodecs::base64EncodedString(deviceToken) : QStringLiteral(""));
    params.insert(QStringLiteral("pushenv"), PelluneParams::pushEnvironment());
    if (!Preferences::isPreviewEnabledForPushAlerts())
        params.insert(QStringLiteral("pushnopreview"), QStringLiteral("true"));
    // The preference alone is not enough: with neither an e-mail address nor a device token the
    // key is left out.
    if ((!Preferences::pushEmailNotificationAddress().isEmpty() || hasToken) &&
        Preferences::isExcludeDisconnectsOnPush())
        params.insert(QStringLiteral("excludedisconnects"), QStringLiteral("true"));
    if (hasToken) {
        params.insert(QStringLiteral("pushsound"), Preferences::soundForBackgroundNotificationFor());
        // The value is the preference turned round: a popup on every message sends "false".
        params.insert(QStringLiteral("pushpopfirst"), Preferences::isPopupOnEveryPushMessage()
                                                          ? QStringLiteral("false")
                                                          : QStringLiteral("true"));
    }
    if (Preferences::isAutoAway()) {
        params.insert(QStringLiteral("autoawayminutes"), QString::number(Preferences::autoAwayMinutes()));
        const QString message = Preferences::autoAwayMessage();
        // An empty message goes out as "Away"; with auto-away off the key is absent.
        params.insert(QStringLiteral("autoawaymessage"),
                      message.isEmpty() ? QStringLiteral("Away") : message);
    } else {
        params.insert(QStringLiteral("autoawayminutes"), QStringLiteral("0"));
    }
}
