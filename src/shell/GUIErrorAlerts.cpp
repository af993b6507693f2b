#include "shell/GUIErrorAlerts.h"

#include "shell/GUIUtil.h"

void GUIErrorAlerts::install()
{
    ErrorAlertPort::install(std::make_shared<GUIErrorAlerts>());
}

void GUIErrorAlerts::showError(const QString& message)
{
    GUIUtil::showError(message);
}

void GUIErrorAlerts::showError(const QString& title, const QString& message)
{
    GUIUtil::showError(title, message);
}
