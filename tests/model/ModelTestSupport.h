#pragma once

#include "foundation/Log.h"
#include "foundation/Util.h"
#include "model/AddressBookPerson.h"
#include "model/AddressBookPort.h"
#include "model/BuddyAccount.h"
#include "model/ModelArchive.h"
#include "model/Resource.h"
#include "model/ServerClockPort.h"
#include "model/User.h"
#include "model/UserAccount.h"
#include "platform/core/NotificationCenter.h"

#include <QDir>
#include <QFileInfo>
#include <QList>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <memory>

namespace modeltest {

// Every case starts from an empty registry and an empty documents folder.
class ModelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The registry and the ports outlive a single case, so they are reset on both sides of it.
        // The documents folder is emptied only here, so a case's files remain after it ends.
        User::resetForTesting();
        registerModelArchiveClasses();
        AddressBookPort::install(nullptr);
        ServerClockPort::install(nullptr);
        clearDocuments();
    }
    void TearDown() override
    {
        AddressBookPort::install(nullptr);
        ServerClockPort::install(nullptr);
        User::resetForTesting();
    }

    static void clearDocuments()
    {
        // The log is one of the files: closed first, so what the case logs lands in a file it can read.
        Log::shutdown();
        QDir docs(Util::docPath());
        // Takes files only, hidden ones included; subfolders and what they hold stay.
        for (const QString& name : docs.entryList(QDir::Files | QDir::Hidden))
            docs.remove(name);
    }
    // The files the case made, without the log it wrote on the way.
    static QStringList documents()
    {
        // Sorted by name, so two listings taken at different times can be compared directly.
        QStringList names = QDir(Util::docPath()).entryList(QDir::Files, QDir::Name);
        names.removeAll(QFileInfo(Log::logFilePath()).fileName());
        return names;
    }

    // A registered account.
    static std::shared_ptr<UserAccount> account(std::int32_t service, const QString& name, bool online = true)
    {
        auto a = std::make_shared<UserAccount>(service, name);
        // The status is set before the account is registered, so the registry receives it already
        // online.
        if (online)
            a->updateStatus(ModeAvailable, QString());
        user().addUserAccount(a);
        return a;
    }

    // A detached roster state as the callback parser builds it.
    static std::shared_ptr<BuddyAccount> state(const std::shared_ptr<UserAccount>& owner, const QString& name,
                                               std::int32_t mode, const QStringList& groups = {})
    {
        auto s = std::make_shared<BuddyAccount>(owner, name);
        for (const QString& g : groups)
            s->addGroup(g);
        s->setSubscription(QStringLiteral("both"));
        // An offline contact gets no resource and is not marked online. Any other mode gives it
        // both, with the mode carried by one resource named home.
        if (mode != ModeOffline) {
            s->setOnline(true);
            s->addResource(QStringLiteral("home"), mode);
        }
        return s;
    }
};

// The notices of some names, in order, with their objects.
class NoticeRecorder {
public:
    explicit NoticeRecorder(const QStringList& names)
    {
        for (const QString& name : names) {
            // The callback keeps a pointer to this recorder, so the recorder has to stay where it
            // was built; notices reaching a copy's place would still go into the original.
            NotificationCenter::defaultCenter().addObserver(
                lifetime_, name, {}, [this](const Notification& n) {
                    notices.append({n.name(), n.object().identity()});
                });
        }
    }
    // A null object counts the notices of that name whatever they were about.
    int count(const QString& name, const void* object = nullptr) const
    {
        int n = 0;
        for (const auto& notice : notices) {
            if (notice.name == name && (object == nullptr || notice.object == object))
                ++n;
        }
        return n;
    }
    void clear() { notices.clear(); }

    // The object is kept as a bare address for comparing only. It does not keep the object alive,
    // so it must not be followed.
    struct Notice {
        QString name;
        const void* object;
    };
    QList<Notice> notices;

private:
    // Declared after notices and therefore destroyed first, while the list the callbacks append to
    // still exists.
    Lifetime lifetime_;
};

// An address-book person with a record id and a name; it records the contacts that link to it.
class FakePerson : public AddressBookPerson {
public:
    FakePerson(std::int32_t id, const QString& name) : id_(id), name_(name) {}

    std::int32_t personID() const override { return id_; }
    QString displayName() const override { return name_; }
    Image displayPicture() override { return Image(); }
    Image displayPicture(float, float) override { return Image(); }
    // A contact linked twice appears twice in the list, which lets a test notice a repeated link;
    // one removal takes out each occurrence.
    void buddyAccountAdded(const std::shared_ptr<BuddyAccount>& c) override { linked.append(c); }
    void buddyAccountRemoved(const std::shared_ptr<BuddyAccount>& c) override { linked.removeAll(c); }

    std::shared_ptr<Icon> iconObject() override { return nullptr; }
    void clearIconCache() override {}
    std::shared_ptr<AddressBookPerson> ABPerson() const override { return nullptr; }
    std::shared_ptr<BuddyAccount> buddyAccountForChat() override { return nullptr; }
    bool isAddressBookObject() const override { return true; }
    bool isBlocked() const override { return false; }
    bool isMobile() const override { return false; }
    bool isIdle() const override { return false; }
    QString statusMessage() const override { return QString(); }
    std::int32_t mode() const override { return 0; }
    bool pelluneUser() const override { return false; }
    bool online() const override { return false; }
    Image iconForDisplay(float, float) override { return Image(); }
    Image iconForDisplay() override { return Image(); }
    QString display() const override { return name_; }
    QString usernameForDisplay() const override { return name_; }
    QString username() const override { return QString::number(id_); }
    std::int32_t service() const override { return ServiceAddressBook; }
    // Built from the record id alone: id 7 gives the key 10:7, while username() gives just 7.
    QString key() const override { return QStringLiteral("10:%1").arg(id_); }

    QList<std::shared_ptr<BuddyAccount>> linked;

private:
    std::int32_t id_;
    QString name_;
};

// An address book of fake persons, each naming one handle (a user key).
class FakeAddressBook : public AddressBookPort {
public:
    std::shared_ptr<FakePerson> add(std::int32_t id, const QString& name, const QString& handle)
    {
        // The person is shared with the caller, who can look at its linked list after the model
        // has used it.
        auto p = std::make_shared<FakePerson>(id, name);
        persons.append({p, handle});
        return p;
    }
    std::shared_ptr<AddressBookPerson> lookupPerson(const BuddyAccount& contact) override
    {
        // The handle must equal the contact's userKey() exactly. If two persons were added with
        // one handle, the first added is found.
        for (const auto& [p, handle] : persons) {
            if (handle == contact.userKey())
                return p;
        }
        return nullptr;
    }
    std::shared_ptr<AddressBookPerson> lookupPersonByID(std::int32_t id) override
    {
        for (const auto& [p, handle] : persons) {
            if (p->personID() == id)
                return p;
        }
        return nullptr;
    }
    QList<std::pair<std::shared_ptr<FakePerson>, QString>> persons;
};

} // namespace modeltest
