#pragma once

#include "platform/desktop/DesktopBus.h"

#include <QDBusConnection>
#include <QObject>

#include <functional>

// The desktop's low-memory warning: the memory monitor portal's LowMemoryWarning on the session
// bus. Only the portal's own signal counts (the sender is checked against the name's owner).
// Without a session bus this is logged and no warning ever comes.
class MemoryMonitor : public QObject {
    Q_OBJECT
public:
    using Callback = std::function<void(int level)>;

    explicit MemoryMonitor(Callback onWarning, QDBusConnection sessionBus = DesktopBus::session(),
                           QObject* parent = nullptr);
    ~MemoryMonitor() override;

    bool isWatching() const { return watching_; }

private Q_SLOTS:
    void onLowMemoryWarning(uchar level);

private:
    QDBusConnection bus_;
    Callback onWarning_;
    bool watching_ = false;
};
