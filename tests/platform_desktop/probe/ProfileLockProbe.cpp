// Another start on the profile, as far as its lock goes: takes the lock of the folder (first
// argument) naming the socket (second), prints "held" or "in use PID", and keeps a lock it holds
// until it is killed.
#include "platform/desktop/ProfileLock.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2)
        return 2;
    ProfileLock lock(QString::fromLocal8Bit(argv[1]));
    const ProfileLock::State state = lock.acquire(argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString());
    if (state == ProfileLock::State::Held) {
        std::printf("held\n");
        std::fflush(stdout);
        return QCoreApplication::exec();
    }
    if (state == ProfileLock::State::InUse) {
        std::printf("in use %lld\n", static_cast<long long>(lock.holder().processId));
        return 3;
    }
    std::printf("unlocked\n");
    return 4;
}
