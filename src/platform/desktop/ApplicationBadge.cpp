#include "platform/desktop/ApplicationBadge.h"

#include "platform/core/DispatchGuard.h"
#include "platform/core/Paths.h"
#include "platform/core/PlatformLog.h"
#include "platform/ui/ActivityIndicator.h"

#include <QDBusMessage>
#include <QFont>
#include <QIcon>
#include <QPainter>
#include <QSystemTrayIcon>
#include <QWidget>

#include <algorithm>

namespace {
constexpr int kTraySide = 64;
const QColor kBadgeRed(220, 40, 40);
const QColor kBusyBlue(40, 110, 220);

QString prefixed(int number, const QString& title)
{
    return number > 0 ? QStringLiteral("(%1) %2").arg(number).arg(title) : title;
}
} // namespace

QString ApplicationBadge::launcherUri()
{
    return QStringLiteral("application://pellune.desktop");
}

QString ApplicationBadge::launcherPath()
{
    return QStringLiteral("/com/canonical/unity/launcherentry/pellune");
}

ApplicationBadge::ApplicationBadge(QDBusConnection sessionBus, QObject* parent)
    : QObject(parent), bus_(std::move(sessionBus))
{
    usable_ = DesktopBus::isUsable(bus_, QStringLiteral("the launcher count (session bus)"));
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        platformLog(PlatformLogLevel::Info,
                    QStringLiteral("no system tray: the unread count shows in the title"));
        return;
    }
    tray_ = new QSystemTrayIcon(this);
    connect(tray_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        guarded("tray icon", [&] {
            if (!window_ || reason == QSystemTrayIcon::Context)
                return;
            window_->showNormal();
            window_->raise();
            window_->activateWindow();
        });
    });
    showInTray();
    tray_->show();
}

ApplicationBadge::~ApplicationBadge()
{
    if (mark_)
        mark_->stopAnimating();
}

void ApplicationBadge::setNumber(int number)
{
    number = std::max(0, number);
    if (number == number_)
        return;
    number_ = number;
    showInTitle();
    showInTray();
    sendLauncherCount();
}

void ApplicationBadge::setWindow(QWidget* window)
{
    if (window_)
        disconnect(window_, nullptr, this, nullptr);
    window_ = window;
    if (!window_)
        return;
    baseTitle_ = window_->windowTitle();
    connect(window_, &QWidget::windowTitleChanged, this,
            [this](const QString& title) { guarded("window title", [&] { onTitleChanged(title); }); });
    showInTitle();
}

void ApplicationBadge::onTitleChanged(const QString& title)
{
    if (title == prefixed(number_, baseTitle_))
        return; // our own change
    baseTitle_ = title;
    showInTitle();
}

void ApplicationBadge::showInTitle()
{
    if (window_)
        window_->setWindowTitle(prefixed(number_, baseTitle_));
}

void ApplicationBadge::setNetworkActivityIndicatorVisible(bool visible)
{
    if (visible == busy_)
        return;
    busy_ = visible;
    if (mark_) {
        if (busy_)
            mark_->startAnimating();
        else
            mark_->stopAnimating();
    }
    showInTray();
}

std::shared_ptr<ActivityIndicator> ApplicationBadge::activityMark()
{
    if (!mark_) {
        mark_ = std::make_shared<ActivityIndicator>(ActivityIndicatorStyle::Gray);
        if (busy_)
            mark_->startAnimating();
    }
    return mark_;
}

QString ApplicationBadge::toolTip() const
{
    QString text = QStringLiteral("Pellune IM");
    if (number_ > 0)
        text += QStringLiteral("\n%1 unread").arg(number_);
    if (busy_)
        text += QStringLiteral("\nnetwork activity");
    return text;
}

QImage ApplicationBadge::trayImage() const
{
    QImage image(kTraySide, kTraySide, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QImage base(Paths::resourcePath(QStringLiteral("big_zw@2x.png")));
    if (base.isNull()) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(40, 150, 140));
        p.drawRoundedRect(QRectF(2, 2, kTraySide - 4, kTraySide - 4), 12, 12);
    } else {
        p.drawImage(QRect(0, 0, kTraySide, kTraySide), base);
    }
    if (number_ > 0) {
        const QString text = number_ > 99 ? QStringLiteral("99+") : QString::number(number_);
        const QRectF disc(kTraySide - 38, 0, 38, 38);
        p.setPen(QPen(Qt::white, 2.5));
        p.setBrush(kBadgeRed);
        p.drawEllipse(disc.adjusted(1.5, 1.5, -1.5, -1.5));
        QFont font;
        font.setBold(true);
        font.setPixelSize(text.size() > 2 ? 14 : 20);
        p.setFont(font);
        p.setPen(Qt::white);
        p.drawText(disc, Qt::AlignCenter, text);
    }
    if (busy_) {
        // A quarter-open ring in the lower left corner, like a spinner caught mid-turn.
        const QRectF ring(4, kTraySide - 26, 22, 22);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawEllipse(ring);
        p.setPen(QPen(kBusyBlue, 4, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        p.drawArc(ring.adjusted(5, 5, -5, -5), 90 * 16, 270 * 16);
    }
    return image;
}

void ApplicationBadge::showInTray()
{
    if (!tray_)
        return;
    tray_->setIcon(QIcon(QPixmap::fromImage(trayImage())));
    tray_->setToolTip(toolTip());
}

void ApplicationBadge::sendLauncherCount()
{
    if (!usable_)
        return;
    QDBusMessage signal = QDBusMessage::createSignal(
        launcherPath(), QStringLiteral("com.canonical.Unity.LauncherEntry"), QStringLiteral("Update"));
    QVariantMap properties;
    properties.insert(QStringLiteral("count"), qint64(number_));
    properties.insert(QStringLiteral("count-visible"), number_ > 0);
    signal << launcherUri() << properties;
    if (!bus_.send(signal))
        platformLog(PlatformLogLevel::Error,
                    QStringLiteral("launcher count not sent: %1").arg(bus_.lastError().message()));
}
