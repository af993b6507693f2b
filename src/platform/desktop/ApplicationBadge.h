#pragma once

#include "platform/desktop/DesktopBus.h"

#include <QDBusConnection>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

class ActivityIndicator;
class QSystemTrayIcon;
class QWidget;

// The application's badge number (the unread total) and its network-activity mark, shown where
// a desktop looks: on the tray icon when there is a tray, as "(N) " before the window's title,
// and as the launcher count docks read (com.canonical.Unity.LauncherEntry on the session bus).
// The activity mark goes on the tray icon and its tool tip, and on a small spinner the window
// places itself (activityMark()). Clicking the tray icon brings the window forward.
class ApplicationBadge : public QObject {
    Q_OBJECT
public:
    // The launcher entry docks match the count to: the installed desktop file.
    static QString launcherUri();
    static QString launcherPath();

    explicit ApplicationBadge(QDBusConnection sessionBus = DesktopBus::session(), QObject* parent = nullptr);
    ~ApplicationBadge() override;

    int number() const { return number_; }
    // Below 0 counts as 0.
    void setNumber(int number);

    // The window whose title carries the number; the title it has, or is given later, is kept
    // as the part after the number.
    void setWindow(QWidget* window);

    bool isNetworkActivityIndicatorVisible() const { return busy_; }
    void setNetworkActivityIndicatorVisible(bool visible);
    // A small spinner that turns while there is network activity and hides otherwise; the
    // window adds it where it likes. Made on first use.
    std::shared_ptr<ActivityIndicator> activityMark();

    bool hasTray() const { return tray_ != nullptr; }
    // What the tray shows, also when there is no tray.
    QImage trayImage() const;
    QString toolTip() const;

private:
    void showInTitle();
    void showInTray();
    void sendLauncherCount();
    void onTitleChanged(const QString& title);

    QDBusConnection bus_;
    bool usable_ = false;
    int number_ = 0;
    bool busy_ = false;
    QPointer<QWidget> window_;
    QString baseTitle_;
    QSystemTrayIcon* tray_ = nullptr;
    std::shared_ptr<ActivityIndicator> mark_;
};
