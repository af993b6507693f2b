#pragma once

#include <QCoreApplication>
#include <QObject>

#include <memory>

// Screens are views: the controllers an installed set of screens made go (release) when the
// application quits, while the application still exists.
template <class Screens>
void releaseOnQuit(const std::shared_ptr<Screens>& screens, void (Screens::*release)())
{
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr || screens == nullptr)
        return;
    const std::weak_ptr<Screens> weak = screens;
    QObject::connect(app, &QCoreApplication::aboutToQuit, app, [weak, release] {
        if (auto shown = weak.lock())
            (shown.get()->*release)();
    });
}
