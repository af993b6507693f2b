// Writes the keyed archives the client keeps, each made by the archiver from real model objects,
// as seeds for the archive fuzz target: pellune-fuzzseeds <folder>.
#include "foundation/Log.h"
#include "model/BuddyAccount.h"
#include "model/ChatRoomInvite.h"
#include "model/GroupChatKey.h"
#include "model/HoxaAccount.h"
#include "model/Icon.h"
#include "model/IconHistory.h"
#include "model/Resource.h"
#include "model/Service.h"
#include "model/User.h"
#include "model/UserAccount.h"
#include "platform/core/KeyedArchiver.h"
#include "platform/core/Paths.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// Encodes through a QBuffer straight into memory, so no image file is involved. The same bytes
// come back from each call: the two icons made in main() share their picture and differ only in
// the identifier given with them.
QByteArray pngIcon()
{
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(QColor(40, 120, 200));
    for (int i = 0; i < 16; ++i)
        image.setPixelColor(i, i, QColor(250, 250, 250));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Shared ownership lets makeContacts() and main() hang contacts, history, invite and bookmarks on
// the very account objects that are archived, instead of on copies of them.
struct Accounts {
    std::shared_ptr<UserAccount> alice;
    std::shared_ptr<UserAccount> carol;
    std::shared_ptr<UserAccount> frank;
    std::shared_ptr<HoxaAccount> dana;
};

// Three accounts are made here and then handed to user(); dana comes out of user() itself and so
// is not added again. Each account fills in a different set of fields: a status on alice, server
// settings on carol, a property on frank.
Accounts makeAccounts()
{
    Accounts a;
    a.alice = std::make_shared<UserAccount>(ServiceAIM, QStringLiteral("alice"));
    a.alice->setPassword(QStringLiteral("secret"));
    a.alice->setNickname(QStringLiteral("Alice"));
    // The present status is away while the last online mode is available, so the two pairs hold
    // different values and a mix-up between them would show.
    a.alice->updateStatus(ModeAway, QStringLiteral("at lunch"));
    a.alice->setLastOnlineMode(ModeAvailable, QStringLiteral("here"));
    a.alice->setExtendedProperty(QStringLiteral("friends"), QStringLiteral("privacy"));
    user().addUserAccount(a.alice);
    a.carol = std::make_shared<UserAccount>(ServiceJabber, QStringLiteral("carol@pellune.example"));
    a.carol->setPassword(QStringLiteral("hunter2"));
    a.carol->setResourceName(QStringLiteral("desk"));
    a.carol->setPriority(5);
    a.carol->setHost(QStringLiteral("xmpp.pellune.example"));
    a.carol->setPort(5223);
    a.carol->setLegacySSL(true);
    user().addUserAccount(a.carol);
    a.frank = std::make_shared<UserAccount>(ServiceFacebook, QStringLiteral("frank@pellune.example"));
    a.frank->setExtendedProperty(QStringLiteral("fb-token-1"), QStringLiteral("fbAccessToken"));
    user().addUserAccount(a.frank);
    a.dana = user().hoxaAccountFromUsername(QStringLiteral("dana@pellune.example"), 5001, 6001);
    a.dana->setVerified(true);
    a.dana->setPassword(QStringLiteral("threads"));
    return a;
}

// The order of the returned list matters: main() takes the first two (bob, eve) as favorites, the
// rest (fay) as pounces, and the first one's key for the last chat. A contact inserted here shifts
// those picks.
QList<std::shared_ptr<BuddyAccount>> makeContacts(const Accounts& a)
{
    auto bob = std::make_shared<BuddyAccount>(a.alice, QStringLiteral("Bob Smith"));
    bob->setNickname(QStringLiteral("Bobby"));
    bob->setSubscription(QStringLiteral("both"));
    bob->addGroup(QStringLiteral("Friends"));
    bob->addGroup(QStringLiteral("Work"));
    bob->setExtendedProperty(QStringLiteral("location"), QStringLiteral("Lisbon"));
    // One resource has a status text and the other a null string, so both cases are set up on the
    // same contact.
    bob->addResourceAllFields(QStringLiteral("home"), ModeAvailable, QStringLiteral("reading"), 1);
    bob->addResourceAllFields(QStringLiteral("phone"), ModeAway, QString(), 0);
    bob->setOnline(true);
    // This contact hangs on carol's account while the other two hang on alice's, so the list spans
    // two accounts and two services.
    auto eve = std::make_shared<BuddyAccount>(a.carol, QStringLiteral("eve@pellune.example"));
    eve->setBlocked(true);
    eve->setPending(QStringLiteral("subscribe"));
    auto fay = std::make_shared<BuddyAccount>(a.alice, QStringLiteral("fay"));
    fay->setNonBuddy(true);
    fay->setPelluneUser(true);
    return {bob, eve, fay};
}

// Archives first and opens the file afterwards. WriteOnly truncates, so a file of that name from
// an earlier run is replaced.
bool write(const QString& folder, const QString& name, const ArchiveValue& root)
{
    const QByteArray data = KeyedArchiver::archivedDataWithRootObject(root);
    QFile file(folder + QLatin1Char('/') + name);
    // A short count, or the -1 of a failed write, differs from the size and is reported just as a
    // failed open is.
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(file.fileName()));
        return false;
    }
    return true;
}

// Keeps the order of the contacts and drops no duplicates; an empty list gives an empty list.
QStringList keysOf(const QList<std::shared_ptr<BuddyAccount>>& contacts)
{
    QStringList keys;
    for (const auto& contact : contacts)
        keys.append(contact->key());
    return keys;
}

} // namespace

// Exits with 2 for a wrong number of arguments, 1 when a file could not be written and 0 when
// every file was.
int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: pellune-fuzzseeds <folder>\n");
        return 2;
    }
    // Icons and histories are written as files: into a folder that goes with the program.
    QTemporaryDir documents;
    // Set before the application and the model objects exist, so whatever looks up the documents
    // folder from here on finds the temporary one. The folder object is declared ahead of them and
    // is therefore destroyed after them.
    qputenv("PELLUNE_DOCUMENTS_DIR", documents.path().toUtf8());
    QCoreApplication app(argc, argv);
    Log::setLevel(Log::Silent);
    const QString folder = QString::fromLocal8Bit(argv[1]);
    // Succeeds when the folder is already there. One that cannot be made shows up as the first
    // write() failing to open its file.
    QDir().mkpath(folder);

    // The accounts come first because the contacts, the history, the invite and the bookmarks are
    // all built on them.
    const Accounts a = makeAccounts();
    const QList<std::shared_ptr<BuddyAccount>> contacts = makeContacts(a);
    const auto icon = std::make_shared<Icon>(QStringLiteral("3f2a9c"), pngIcon());
    auto history = std::make_shared<IconHistory>(a.alice);
    history->addToHistory(*icon);
    history->addToHistory(Icon(QStringLiteral("77b1e0"), pngIcon()));
    auto invite =
        std::make_shared<ChatRoomInvite>(a.alice, QStringLiteral("Bob Smith"), QStringLiteral("lounge"),
                                         QStringLiteral("come chat"), QStringLiteral("tok-1"));

    // The chain stops at the first failed write, leaving the files before it in the folder and the
    // later ones unwritten. The roots vary in form: lists of objects, lists of strings (one with a
    // null string in the middle) and, for the last two, a single object.
    const bool ok =
        write(folder, QStringLiteral("pelluneIMAccounts"),
              ArchiveValue::fromObjects(
                  QList<std::shared_ptr<UserAccount>>{a.alice, a.carol, a.frank, a.dana})) &&
        write(folder, QStringLiteral("pelluneIMBuddies"), ArchiveValue::fromObjects(contacts)) &&
        write(folder, QStringLiteral("pelluneIMFavorites"), ArchiveValue(keysOf(contacts.mid(0, 2)))) &&
        write(folder, QStringLiteral("pelluneIMPounces"), ArchiveValue(keysOf(contacts.mid(2)))) &&
        write(folder, QStringLiteral("pelluneIMGCBookmarks"),
              ArchiveValue::fromObjects(QList<std::shared_ptr<GroupChatKey>>{
                  std::make_shared<GroupChatKey>(a.alice, QStringLiteral("lounge")),
                  std::make_shared<GroupChatKey>(a.carol,
                                                 QStringLiteral("dev@conference.pellune.example"))})) &&
        write(folder, QStringLiteral("pelluneIMCollapsedGroups"),
              ArchiveValue(QStringList{QStringLiteral("Work"), QStringLiteral("Offline")})) &&
        write(folder, QStringLiteral("pelluneOpenInvitations"),
              ArchiveValue::fromObjects(QList<std::shared_ptr<ChatRoomInvite>>{invite})) &&
        write(folder, QStringLiteral("pelluneLastChat"),
              ArchiveValue(QStringList{contacts.first()->key(), QString(), QStringLiteral("see you at")})) &&
        write(folder, QStringLiteral("icon"), ArchiveValue(icon)) &&
        write(folder, QStringLiteral("iconHistory"), ArchiveValue(history));
    return ok ? 0 : 1;
}
