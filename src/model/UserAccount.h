#pragma once

#include "model/Account.h"
#include "model/KeptPassword.h"
#include "platform/core/Archivable.h"

#include <QHash>
#include <QString>

#include <cstdint>
#include <memory>

class KeyedArchiver;
class KeyedUnarchiver;

// One of the user's own messaging accounts. Accounts are made by the registry (User), shared,
// and archived as a list into "pelluneIMAccounts".
class UserAccount : public Account, public Archivable, public std::enable_shared_from_this<UserAccount> {
public:
    UserAccount();
    // The user name is stored in lower case (spaces kept).
    UserAccount(std::int32_t service, const QString& username);
    ~UserAccount() override;
    UserAccount(const UserAccount&) = delete;
    UserAccount& operator=(const UserAccount&) = delete;

    // The relay server as the sender of system messages; never registered.
    static std::shared_ptr<UserAccount> zwAccount();

    std::int32_t service() const override { return service_; }
    QString username() const override { return username_; }
    // Stores lower case and forgets the key.
    void setUsername(const QString& username);
    const QString& password() const { return password_.text(); }
    void setPassword(const QString& password)
    {
        password_.setText(password);
        edited();
    }
    // Where the archive keeps it.
    const KeptPassword& keptPassword() const { return password_; }
    // Where the archive keeps the Facebook access token (the "fbAccessToken" property).
    const KeptPassword& keptFacebookToken() const { return facebookToken_; }
    const QString& nickname() const { return nickname_; }
    void setNickname(const QString& nickname)
    {
        nickname_ = nickname;
        edited();
    }
    const QString& resourceName() const { return resourceName_; }
    void setResourceName(const QString& name)
    {
        resourceName_ = name;
        edited();
    }
    std::int32_t priority() const { return priority_; }
    void setPriority(std::int32_t priority)
    {
        priority_ = priority;
        edited();
    }
    const QString& host() const { return host_; }
    void setHost(const QString& host)
    {
        host_ = host;
        edited();
    }
    std::uint16_t port() const { return port_; }
    void setPort(std::uint16_t port)
    {
        port_ = port;
        edited();
    }
    bool isLegacySSL() const { return legacySSL_; }
    void setLegacySSL(bool legacySSL)
    {
        legacySSL_ = legacySSL;
        edited();
    }
    bool isEditable() const { return editable_; }
    void setEditable(bool editable)
    {
        editable_ = editable;
        edited();
    }
    std::int32_t mode() const override { return mode_; }
    QString statusMessage() const override { return statusMessage_; }
    std::int32_t lastOnlineMode() const { return lastOnlineMode_; }
    const QString& lastOnlineStatusMessage() const { return lastOnlineStatusMessage_; }
    const QString& iconHashRequestPending() const { return iconHashRequestPending_; }
    void setIconHashRequestPending(const QString& hash) { iconHashRequestPending_ = hash; }

    bool online() const override { return mode_ != 0; }
    bool isIdle() const override { return false; }
    bool isMobile() const override { return false; }
    bool isBlocked() const override { return false; }
    bool isAddressBookObject() const override { return false; }
    std::shared_ptr<AddressBookPerson> ABPerson() const override { return nullptr; }
    std::shared_ptr<BuddyAccount> buddyAccountForChat() override { return nullptr; }

    // Short service identifier, ":", user name; built once, dropped when the user name changes.
    QString key() const override;
    // The registry has filed the account: a change of what its archive keeps is announced.
    bool isFiled() const { return filed_; }
    void setFiled(bool filed) { filed_ = filed; }
    QString description() const { return key(); }
    // Same service number and user name.
    bool isEqual(const UserAccount& other) const;
    size_t hash() const;
    // By service number, then by user name (case counts): -1, 0 or 1.
    int compareByServiceAndUsername(const UserAccount& other) const;

    bool isSettingBuddyIconSupported() const;
    bool isSMSOutSupported() const;
    bool isChatRoomCapable() const;
    bool isChatRoomCapableAndOnline() const;
    bool isGroupChatSupported() const;

    // Null when absent.
    QString extendedProperty(const QString& name) const;
    // A null value removes the entry.
    void setExtendedProperty(const QString& value, const QString& name);
    const QHash<QString, QString>& extendedProperties() const { return extendedProperties_; }
    bool pelluneUser() const override;

    QString display() const override;
    QString usernameForDisplay() const override;

    // Loaded from the account's icon file on first use (an empty icon when there is none).
    std::shared_ptr<Icon> iconObject() override;
    QString iconHash();
    Image iconForDisplay() override;
    Image iconForDisplay(float width, float height) override;
    // Also clears the pending icon request.
    void setIcon(const std::shared_ptr<Icon>& icon);
    void clearIconCache() override;

    // Sets mode and status; an account coming online or going offline tells its rooms.
    void updateStatus(std::int32_t mode, const QString& statusMessage);
    void setLastOnlineMode(std::int32_t mode, const QString& statusMessage);

    // Extended properties that are credentials: archived enciphered like the password.
    static bool isSecretProperty(const QString& name);

    static constexpr const char* kClassName = "UserAccount";
    QString archiveClassName() const override;
    void encodeWithCoder(KeyedArchiver& coder) const override;
    static std::shared_ptr<UserAccount> initWithCoder(KeyedUnarchiver& coder);

protected:
    UserAccount(const char* className, std::int32_t service, const QString& username);
    // Reads the keys written by encodeWithCoder. A secret that cannot be deciphered is left out
    // and reported to the coder; everything else still loads.
    void decodeFields(KeyedUnarchiver& coder);

    // A field its archive keeps changed.
    void edited() const;

private:
    const char* className_;
    std::int32_t service_ = 0;
    QString username_;
    KeptPassword password_;
    QString nickname_;
    mutable QString key_;
    std::shared_ptr<Icon> icon_;
    QString iconHashRequestPending_;
    std::int32_t mode_ = 0;
    QString statusMessage_;
    std::int32_t lastOnlineMode_ = 4;
    QString lastOnlineStatusMessage_;
    QString resourceName_;
    std::int32_t priority_ = 0;
    QString host_;
    std::uint16_t port_ = 0;
    bool legacySSL_ = false;
    bool editable_ = false;
    bool filed_ = false;
    QHash<QString, QString> extendedProperties_;
    // The place of the "fbAccessToken" property, whose text it follows.
    KeptPassword facebookToken_;
};
