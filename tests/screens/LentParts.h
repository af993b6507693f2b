#pragma once

#include "chat/ScreenNavigator.h"
#include "shell/ProfileArchives.h"
#include "shell/ScreenParts.h"

#include <QString>
#include <QStringList>

#include <memory>

namespace screenstest {

// The application's parts as a screen test lends them without the application: the session a
// test gives (none by default), archives of their own, and a spinner that keeps what it was told
// ("start <text>", "stop <text>", "stop").
class RecordingParts : public ScreenParts {
public:
    Server* server() const override { return session; }
    ProfileArchives& archives() override { return archives_; }
    bool isLoaded() const override { return loaded; }
    bool areUserAccountsLoaded() const override { return accountsLoaded; }
    void startGlobalSpinner(const QString& text) override { spinner << QStringLiteral("start ") + text; }
    void stopGlobalSpinner(const QString& text) override { spinner << QStringLiteral("stop ") + text; }
    void stopGlobalSpinner() override { spinner << QStringLiteral("stop"); }

    Server* session = nullptr;
    bool loaded = true;
    bool accountsLoaded = true;
    QStringList spinner;

private:
    ProfileArchives archives_;
};

// A navigator that lends the parts and opens nothing of the application's.
inline std::shared_ptr<ScreenNavigator> lending(ScreenParts& parts)
{
    auto navigator = std::make_shared<ScreenNavigator>();
    navigator->setParts(&parts);
    return navigator;
}

} // namespace screenstest
