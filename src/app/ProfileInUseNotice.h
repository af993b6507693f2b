#pragma once

#include <QString>

class ProfileLock;

// What a start shows when another client holds its profile and cannot be reached to hand over
// to: who has the profile, in a small window of its own, until the user dismisses it. The start
// then ends without opening anything in the profile.
class ProfileInUseNotice {
public:
    static constexpr int kExitCode = 1;

    static QString title() { return QStringLiteral("Profile In Use"); }
    static QString message(const ProfileLock& lock);
    // Shows the notice (and writes it to standard error) until it is dismissed or its window
    // closed; answers kExitCode.
    static int run(const ProfileLock& lock);
};
