/*
 * Defines the abstract interface through which a contact, an address-book person or another peer
 * is asked for its service, status, names and pictures. Subclasses supply the answers; only the
 * service-family tests are built here, on top of service(). ABPerson() and buddyAccountForChat()
 * lead from one kind of peer to another.
 */
#pragma once

#include "model/Service.h"
#include "platform/graphics/Image.h"

#include <QString>

#include <cstdint>
#include <memory>

class AddressBookPerson;
class BuddyAccount;
class Icon;

// What every peer-like object answers: own accounts, contacts, address-book persons, room
// invitations and rooms. A null text stands for "no text", a null Image for "no picture".
class Account {
public:
    virtual ~Account();

    virtual std::shared_ptr<Icon> iconObject() = 0;
    virtual void clearIconCache() = 0;
    virtual std::shared_ptr<AddressBookPerson> ABPerson() const = 0;
    // May be null: a person without contacts has no one to chat with, while a contact answers with
    // itself.
    virtual std::shared_ptr<BuddyAccount> buddyAccountForChat() = 0;
    virtual bool isAddressBookObject() const = 0;
    // These tests follow service(), so a subclass whose service changes with its account needs no
    // override.
    virtual bool isGTalk() const { return isGTalkService(service()); }
    virtual bool isFBIM() const { return isFBIMService(service()); }
    virtual bool isOSCAR() const { return isOSCARService(service()); }
    virtual bool isJabber() const { return isJabberService(service()); }
    virtual bool isXMPP() const { return isXMPPService(service()); }
    virtual bool isBlocked() const = 0;
    virtual bool isMobile() const = 0;
    virtual bool isIdle() const = 0;
    virtual QString statusMessage() const = 0;
    virtual std::int32_t mode() const = 0;
    virtual bool pelluneUser() const = 0;
    virtual bool online() const = 0;
    virtual Image iconForDisplay(float width, float height) = 0;
    virtual Image iconForDisplay() = 0;
    virtual QString display() const = 0;
    virtual QString usernameForDisplay() const = 0;
    virtual QString username() const = 0;
    virtual std::int32_t service() const = 0;
    virtual QString key() const = 0;
};
