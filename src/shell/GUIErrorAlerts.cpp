/*
 * Passes the model's error messages on to the interface's alerts, once install has registered an
 * instance.
 */
#include "shell/GUIErrorAlerts.h"

#include "shell/Alerts.h"

void GUIErrorAlerts::install()
{
    ErrorAlertPort::install(std::make_shared<GUIErrorAlerts>());
}

void GUIErrorAlerts::showError(const QString& message)
{
    Alerts::showError(message);
}

void GUIErrorAlerts::showError(const QString& title, const QString& message)
{
    Alerts::showError(title, message);
}
