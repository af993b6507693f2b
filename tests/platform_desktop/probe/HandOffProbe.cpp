// A later start of the client, as far as the one-client check goes: exits 0 when it handed its
// launch to the running client, 3 when it became the one client, 4 when it runs without the check.
#include "platform/desktop/SingleInstance.h"

#include <QCoreApplication>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const auto instance = SingleInstance::claim(QCoreApplication::arguments());
    if (!instance)
        return 0;
    return instance->isListening() ? 3 : 4;
}
