#pragma once

#include "model/KeyringPort.h"
#include "platform/desktop/SecretServiceKeyring.h"

// The archives' keyring on the desktop: the user's Secret Service.
class DesktopKeyring : public KeyringPort {
public:
    DesktopKeyring() = default;
    // On that bus (a test's own).
    explicit DesktopKeyring(const QDBusConnection& bus) : service_(bus) {}

    bool isAvailable() override { return service_.isAvailable(); }
    Answer store(const QString& label, const Attributes& attributes, const QString& secret) override;
    Answer lookup(const Attributes& attributes, QString* secret) override;
    Answer remove(const Attributes& attributes) override;

private:
    SecretServiceKeyring service_;
};
