#pragma once

#include "contacts/FBConnectDelegate.h"

#include <memory>

class FBConnectController;
class Navigator;

// Takes the renewed token of an own Facebook account and signs the account on again. One for
// the application, made on first use.
class ReconnectDelegate : public FBConnectDelegate {
public:
    static ReconnectDelegate& shared();
    // For tests: whether the shared one exists.
    static bool exists();
    ~ReconnectDelegate() override;

    const std::shared_ptr<FBConnectController>& fbconnect() const { return fbconnect_; }
    // Keeps the controller and becomes its delegate; the account signs on again through the
    // session the navigator lends.
    void setFBConnect(const std::shared_ptr<FBConnectController>& controller,
                      std::shared_ptr<Navigator> navigator);

    void onFBConnectionFailed() override;
    void onFBConnectionSuccessfulWithUID(const QString& uid, const QString& userName, const QString& accessToken,
                                         const QString& expireDate) override;

private:
    ReconnectDelegate() = default;
    void releaseController();

    std::shared_ptr<FBConnectController> fbconnect_;
    std::shared_ptr<Navigator> navigator_;
};
