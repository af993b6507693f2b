#pragma once

#include <QString>

class ProfileArchives;
class Server;

// The application's parts that screens work with, lent to them through their navigator: the
// session, the profile's archives, how far launch has read and the window's spinner.
class ScreenParts {
public:
    virtual ~ScreenParts();

    // Null before the session starts.
    virtual Server* server() const = 0;
    virtual ProfileArchives& archives() = 0;
    // The saved chats are in.
    virtual bool isLoaded() const = 0;
    // The account archive has been read, early in the launch.
    virtual bool areUserAccountsLoaded() const = 0;
    // The spinner over the window with its text; stopped with a text, a checkmark shows it a moment.
    virtual void startGlobalSpinner(const QString& text) = 0;
    virtual void stopGlobalSpinner(const QString& text) = 0;
    virtual void stopGlobalSpinner() = 0;
};
