#pragma once

#include "model/AddressBookPerson.h"
#include "platform/contacts/InstantMessageHandle.h"
#include "platform/contacts/LabeledValue.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <map>
#include <memory>
#include <utility>

class AddressBook;
class AddressBookRecord;
class BuddyAccount;

// A person of the user's address book as a meta-contact: the contacts whose handles the person's
// card lists, in the card's order, answering the Account questions on their behalf. The order
// the user gives the contacts is the client's own (kept in the address book's index); the user's
// cards change only when the user links a contact to a card or unlinks it.
//
// The class keeps the shared address book and two maps: record id to person (which owns the
// persons) and handle key to person. Contacts point at their person weakly, and the person at
// its contacts weakly, so neither keeps the other alive. Main thread only.
class ABPersonObject : public AddressBookPerson, public std::enable_shared_from_this<ABPersonObject> {
public:
    // An empty person (no record).
    ABPersonObject();
    ABPersonObject(const std::shared_ptr<AddressBook>& addressBook,
                   const std::shared_ptr<AddressBookRecord>& record);
    ~ABPersonObject() override;
    ABPersonObject(const ABPersonObject&) = delete;
    ABPersonObject& operator=(const ABPersonObject&) = delete;

    // Class operations
    // The shared address book, opened on first use from addressBookFolder(); installs the
    // address-book port the model's contacts use.
    static AddressBook& addressBook();
    // The same, for screens that keep it while they show.
    static std::shared_ptr<AddressBook> sharedAddressBook();
    // The "addressBookFolder" setting; relative paths and "~/" are taken from the documents and
    // home folders. Default: the "AddressBook" folder in the documents folder.
    static QString addressBookFolder();
    // Reads every card and files its handles; answers the number of cards.
    static int parseAddressBookForContacts();
    static std::shared_ptr<ABPersonObject> lookupPersonByID(std::int32_t personID);
    static std::shared_ptr<ABPersonObject> lookupPerson(const BuddyAccount& contact);
    static void addPerson(const std::shared_ptr<ABPersonObject>& person, std::int32_t service,
                          const QString& username);
    static void removePerson(std::int32_t personID, std::int32_t service, const QString& username);
    // The card's picture when it has at least 64 bytes of image data.
    static Image iconForABPerson(const AddressBookRecord& record);
    // The picture made at the size it is shown (points, at the screen's scale).
    static Image iconForABPerson(const AddressBookRecord& record, const QSizeF& size);
    // The address book's name of the service; null for services it has none for (9 to 11).
    static QString abServiceFromService(std::int32_t service);
    static std::int32_t serviceFromABService(const QString& abService);
    static void onApplicationShutdown();

    // The user's card links (contact details screen).
    // Links the contact to the person of the card and writes the contact's handle into the card
    // when the card lacks it, and the contact's icon when the card has no picture. Null, with
    // the reason in `error`, when the address book has no such card or the card cannot be
    // written: then nothing is linked and the card is as it was.
    static std::shared_ptr<ABPersonObject> linkBuddyAccount(const std::shared_ptr<BuddyAccount>& contact,
                                                            std::int32_t personID, QString* error = nullptr);
    // Removes the contact's handle from its person's card and clears the link. A card that
    // cannot be written keeps its handle and the contact its link (false, the reason in
    // `error`); a card deleted meanwhile is not brought back and the link goes.
    static bool unlinkBuddyAccount(const std::shared_ptr<BuddyAccount>& contact, QString* error = nullptr);

    // Account
    std::shared_ptr<Icon> iconObject() override { return nullptr; }
    void clearIconCache() override {}
    std::shared_ptr<AddressBookPerson> ABPerson() const override;
    std::shared_ptr<BuddyAccount> buddyAccountForChat() override { return preferredBuddyAccount(); }
    bool isAddressBookObject() const override { return true; }
    bool isBlocked() const override { return false; }
    bool isMobile() const override;
    bool isIdle() const override;
    QString statusMessage() const override;
    std::int32_t mode() const override;
    bool pelluneUser() const override;
    bool online() const override;
    Image iconForDisplay(float width, float height) override;
    Image iconForDisplay() override;
    QString display() const override { return displayName_; }
    QString usernameForDisplay() const override { return displayName_; }
    QString username() const override { return username_; }
    std::int32_t service() const override;
    QString key() const override { return key_; }
    QString description() const { return displayName_; }

    // Contacts of the person
    // In order; empty before the first link.
    QList<std::shared_ptr<BuddyAccount>> allExistingBuddyAccounts() const;
    QList<std::shared_ptr<BuddyAccount>> allOnlineBuddyAccounts() const;
    // The first contact unless a later one comes first by status; null without contacts.
    std::shared_ptr<BuddyAccount> preferredBuddyAccount() const;
    void buddyAccountAdded(const std::shared_ptr<BuddyAccount>& contact) override;
    void buddyAccountRemoved(const std::shared_ptr<BuddyAccount>& contact) override;
    // Moves a linked contact (appends when the position is not below the count) and keeps the
    // new order of the handles in the client's own index.
    void setBuddyAccount(const std::shared_ptr<BuddyAccount>& contact, int position);

    // Pictures
    Image displayPicture() override;
    // Made from the record's data at that size and kept per size.
    Image displayPicture(float width, float height) override;
    Image preferredBuddyAccountDisplayPicture();
    Image preferredBuddyAccountDisplayPicture(float width, float height);

    // Card data for the contact information screen; null texts out of range.
    int emailCount() const { return static_cast<int>(emails_.size()); }
    int phoneNumberCount() const { return static_cast<int>(phoneNumbers_.size()); }
    QString emailAtIndex(int index) const;
    QString phoneNumberAtIndex(int index) const;
    QString emailLocalizedLabelAtIndex(int index) const;
    QString phoneLocalizedLabelAtIndex(int index) const;

    // Other
    std::int32_t personID() const override { return personID_; }
    QString displayName() const override { return displayName_; }
    const QString& firstName() const { return firstName_; }
    const QString& lastName() const { return lastName_; }
    const std::shared_ptr<AddressBookRecord>& personRecord() const { return personRecord_; }
    // The card's handles, ranked as the user ranked the contacts; cached.
    QList<InstantMessageHandle> imAccountsFromAddressBook();
    void clearIMAccountsCache();
    bool isEqual(const ABPersonObject& other) const;
    size_t hash() const { return static_cast<size_t>(personID_); }
    int compareDisplayCaseInsensitive(const Account& other) const;
    int compareStatus(const Account& other) const;
    int compareByServiceNameThenUsername(const Account& other) const;

    // The position of the contact's handle from `first` on, or -1.
    static int indexForBuddyAccount(const BuddyAccount& contact, const QList<InstantMessageHandle>& handles,
                                    int first);

private:
    QList<std::shared_ptr<BuddyAccount>> linked() const;
    void setLinked(const QList<std::shared_ptr<BuddyAccount>>& contacts);
    int compareBuddyAccountsByOrderInPersonObject(const BuddyAccount& a, const BuddyAccount& b,
                                                  const QList<InstantMessageHandle>& handles) const;
    // Keeps the order of the handles that the contacts' order gives.
    void checkABRecordForIMData();

    std::int32_t personID_ = 0;
    std::shared_ptr<AddressBookRecord> personRecord_;
    std::weak_ptr<AddressBook> addressBook_;
    QString username_;
    QString key_;
    QString firstName_;
    QString lastName_;
    QString displayName_;
    QList<std::weak_ptr<BuddyAccount>> buddyAccounts_;
    bool displayPictureLoaded_ = false;
    Image displayPicture_;
    QList<LabeledValue> emails_;
    QList<LabeledValue> phoneNumbers_;
    bool imAccountsLoaded_ = false;
    QList<InstantMessageHandle> imAccounts_;
    std::map<std::pair<float, float>, Image> iconThumbnails_;
};
