#pragma once

#include <QString>

#include <functional>

class Server;

// The account screens' way to the application's session: a call that raises (not signed on, no
// coverage, no socket) is logged and shown as the standard error alert, and the screen stays as
// it was.
class AccountServerCall {
public:
    // The application's session; raises "not.logged.in" while there is none.
    static Server& server();
    // Answers whether the call went through without raising.
    static bool run(const QString& what, const std::function<void(Server&)>& call);
};
