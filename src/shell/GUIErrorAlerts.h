#pragma once

#include "model/ErrorAlertPort.h"

// The model's error alerts shown by the interface kit.
class GUIErrorAlerts : public ErrorAlertPort {
public:
    // The application calls it at start-up.
    static void install();

    void showError(const QString& message) override;
    void showError(const QString& title, const QString& message) override;
};
