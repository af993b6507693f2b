#pragma once

#include <QString>

#include <functional>

class Navigator;
class Server;

// The account screens' way to the session their navigator lends: a call that raises (not signed
// on, no coverage, no socket) is logged and shown as the standard error alert, and the screen
// stays as it was.
class AccountServerCall {
public:
    // The session; raises "not.logged.in" while there is none (and without a navigator or an
    // application).
    static Server& server(Navigator* navigator);
    // Answers whether the call went through without raising.
    static bool run(Navigator* navigator, const QString& what, const std::function<void(Server&)>& call);
};
