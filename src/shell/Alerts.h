#pragma once

#include "session/ZWError.h"

#include <QString>

#include <exception>

class PelluneException;

// The error and info alerts every screen shows alike. The standard error alert is titled
// "Unable to complete request" and shows what failed, through formattedMessage.
class Alerts {
public:
    static void showError(const PelluneException& exception);
    static void showError(const std::exception& exception);
    static void showError(const ZWError& error);
    static void showError(const ZWError::PlatformError& error);
    // Whatever is in flight (for catch (...)).
    static void showError(const std::exception_ptr& failure);
    // Anything else, by its description.
    static void showError(const QString& description);
    static QString formattedMessage(const QString& message);
    // No delegate, one "OK" button.
    static void showError(const QString& title, const QString& message);
    static void showInfo(const QString& title, const QString& message);
    static void comingSoon();

private:
    static void showStandardError(const QString& message);
};
