#pragma once

#include <QCoreApplication>
#include <QObject>

#include <memory>

// Screens are views: the controllers an installed set of screens made (releaseControllers) go
// when the application quits, while the application still exists.
template <class Screens> void releaseControllersOnQuit(const std::shared_ptr<Screens>& screens)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr || screens == nullptr)
        return;
    const std::weak_ptr<Screens> weak = screens;
    QObject::connect(app, &QCoreApplication::aboutToQuit, app, [weak] {
        if (auto shown = weak.lock())
            shown->releaseControllers();
    });
}
