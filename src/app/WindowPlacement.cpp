/*
 * Carries the main window's geometry between runs as base64 text under one user-defaults key,
 * which restore reads and save writes.
 */
#include "app/WindowPlacement.h"

#include "platform/core/UserDefaults.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace {

const QString kGeometryKey = QStringLiteral("mainWindowGeometry");

} // namespace

void WindowPlacement::restore(QWidget& window)
{
    window.setMinimumSize(kMinimumWidth, kMinimumHeight);
    const QByteArray stored =
        QByteArray::fromBase64(UserDefaults::standardUserDefaults().stringForKey(kGeometryKey).toLatin1());
    // A missing value, or one Qt cannot restore, falls through to the first-start size.
    if (!stored.isEmpty() && window.restoreGeometry(stored))
        return;
    const QScreen* screen = window.screen() != nullptr ? window.screen() : QGuiApplication::primaryScreen();
    if (screen == nullptr)
        return;
    const QRect room = screen->availableGeometry();
    // The inner max keeps clamp's upper bound from falling below its lower one. A free area of
    // 1366 by 728 gives 1024 by 728; one of 640 by 480 still gives 800 by 600.
    const QSize size(std::clamp(kFirstWidth, kMinimumWidth, std::max(kMinimumWidth, room.width())),
                     std::clamp(kFirstHeight, kMinimumHeight, std::max(kMinimumHeight, room.height())));
    window.resize(size.boundedTo(room.size()).expandedTo(QSize(kMinimumWidth, kMinimumHeight)));
}

void WindowPlacement::save(const QWidget& window)
{
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    defaults.setString(QString::fromLatin1(window.saveGeometry().toBase64()), kGeometryKey);
    defaults.synchronize();
}
