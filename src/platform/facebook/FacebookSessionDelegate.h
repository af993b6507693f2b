#pragma once

// Hears how a Facebook sign-in ended. Every call has a default.
class FacebookSessionDelegate {
public:
    virtual ~FacebookSessionDelegate() = default;
    virtual void fbDidLogin() {}
    // Cancelled: the user closed the dialog or declined; otherwise the sign-in failed.
    virtual void fbDidNotLogin(bool cancelled) {}
    virtual void fbDidLogout() {}
};
