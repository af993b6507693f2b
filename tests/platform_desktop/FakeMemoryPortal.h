#pragma once

#include <QDBusConnection>
#include <QObject>

// The desktop portal's memory monitor on a connection of its own: it owns the portal's name and
// sends LowMemoryWarning on demand.
class FakeMemoryPortal : public QObject {
    Q_OBJECT
public:
    FakeMemoryPortal();
    ~FakeMemoryPortal() override;

    void emitLowMemoryWarning(uchar level);

    // The same signal from a connection that does not own the portal's name.
    static void emitFromImpostor(uchar level);

private:
    QDBusConnection bus_;
};
