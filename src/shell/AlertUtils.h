#pragma once

#include "platform/media/SystemSounds.h"

#include <functional>

// The one player of short sounds and vibrations: message sounds of the chosen sound theme, the
// sound for messages that arrive in the background, and the interface sounds of pulling a list.
// Message sounds keep a minimum gap (1 s sent, 5 s received) so a burst plays once.
class AlertUtils {
public:
    using ActiveQuery = std::function<bool()>;

    static void onApplicationLaunched();
    static void refreshAlertSounds();
    static void onApplicationShutdown();

    static void playSentAlert();
    static void playReceivedAlert();
    static void playErrorAlert();
    static void playStartRecordingAlert();
    static void playStopRecordingAlert();
    static void testVibrate();
    static void testSendSound();
    static void testReceiveSound();
    static void testBackgroundSound();
    static void playScrollPullArmedSound();
    static void playScrollPullDisarmedSound();
    static void playScrollRefreshSound();
    static void playMailSentSound();

    // Whether the application is active; the delegate installs its answer (active until then).
    static void setApplicationActiveQuery(ActiveQuery query);

    // The handles, for tests.
    static SystemSoundID sentId();
    static SystemSoundID receivedId();
    static SystemSoundID receivedInactiveId();
    static SystemSoundID scrollUpId();
    static SystemSoundID scrollDownId();
    static SystemSoundID scrollRefreshId();
    static SystemSoundID mailSentId();
};
