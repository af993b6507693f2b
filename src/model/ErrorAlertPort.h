#pragma once

#include "model/InstalledPort.h"

#include <QString>

#include <memory>

// The interface kit's error alerts, for model records that tell the user of a failure. The
// application installs it at start-up; without one the failure is only logged.
class ErrorAlertPort : public InstalledPort<ErrorAlertPort> {
public:
    virtual ~ErrorAlertPort();

    // The standard error alert ("Unable to complete request") with the text.
    virtual void showError(const QString& message) = 0;
    // An alert with that title and message and one "OK" button.
    virtual void showError(const QString& title, const QString& message) = 0;
};
