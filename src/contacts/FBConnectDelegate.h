#pragma once

#include <QString>

// Hears how a Facebook sign-in ended: the account's id, display name, token and its expiry
// (seconds since 1 January 2001, six decimals), or that it did not happen.
class FBConnectDelegate {
public:
    virtual ~FBConnectDelegate() = default;
    virtual void onFBConnectionFailed() = 0;
    virtual void onFBConnectionSuccessfulWithUID(const QString& uid, const QString& userName,
                                                 const QString& accessToken, const QString& expireDate) = 0;
};
