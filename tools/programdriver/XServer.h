#pragma once

#include <QProcess>
#include <QString>

// A private X server (Xvfb) on a display number of its own choosing, for a run of the client on
// real X. It goes with the object.
class XServer {
public:
    XServer() = default;
    ~XServer();
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    // The display name (":N"), or empty when no server could be started (no Xvfb installed).
    QString start(const QString& screen = QStringLiteral("1280x800x24"));
    QString display() const { return display_; }

private:
    QProcess process_;
    QString display_;
};
