/*
 * Declares an account type that extends UserAccount with a user id and a credential id, which are
 * set together and archived together.
 */
#pragma once

#include "model/UserAccount.h"

#include <cstdint>

// An own account of the maker's threaded messaging service (service 11).
class HoxaAccount : public UserAccount {
public:
    HoxaAccount();
    HoxaAccount(const QString& username, std::int64_t hoxaUserId, std::int64_t credentialId);
    ~HoxaAccount() override;

    std::int64_t hoxaUserId() const { return hoxaUserId_; }
    std::int64_t credentialId() const { return credentialId_; }
    void setHoxaUserId(std::int64_t hoxaUserId, std::int64_t credentialId);
    // Zero is the "no id yet" value, so a default-constructed account counts as unregistered; a
    // negative id would count as registered.
    bool isRegistered() const { return hoxaUserId_ != 0; }
    // The extended property "verified" is "true".
    bool isVerified() const;
    // Stores "false" rather than removing the property.
    void setVerified(bool verified);

    static constexpr const char* kClassName = "HoxaAccount";
    QString archiveClassName() const override;
    void encodeWithCoder(KeyedArchiver& coder) const override;
    static std::shared_ptr<HoxaAccount> initWithCoder(KeyedUnarchiver& coder);

private:
    std::int64_t hoxaUserId_ = 0;
    std::int64_t credentialId_ = 0;
};
