// Saving accounts, contacts and interface state in keyed archives, and reading them back after a
// restart; the last chat reopened.
#include "DelegateTestSupport.h"

#include "model/Chat.h"
#include "model/ChatRoomInvite.h"
#include "model/GroupChatKey.h"
#include "model/Resource.h"
#include "session/AccountPropertyChangeEvent.h"

using namespace dtest;

namespace {

std::shared_ptr<BuddyAccount> contactState(const std::shared_ptr<UserAccount>& account, const QString& name,
                                           const QString& group, std::int32_t mode)
{
    // The nickname is the name in capitals, bob becoming BOB, so a test can tell a nickname that
    // was read back from one that fell back to the name. A mode of 0 adds no resource.
    auto state = std::make_shared<BuddyAccount>(account, name);
    state->addGroup(group);
    state->setNickname(name.toUpper());
    if (mode != 0)
        state->addResource(QStringLiteral("desk"), mode);
    return state;
}

int occurrences(const QString& text, const char* what)
{
    // Counts over the whole text passed in, so a caller interested in one stretch of the log
    // compares with a count taken earlier.
    return int(text.count(QLatin1String(what)));
}

bool ownerOnly(const QString& path)
{
    // Both owner bits must be set and no read or write bit for group or others: 0600 passes, 0644
    // fails on the group's read bit, and 0400 fails for want of the owner's write bit. Execute
    // bits are not looked at.
    const QFileDevice::Permissions p = QFileInfo(path).permissions();
    return (p & (QFileDevice::ReadOwner | QFileDevice::WriteOwner)) ==
               (QFileDevice::ReadOwner | QFileDevice::WriteOwner) &&
           (p & (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther |
                 QFileDevice::WriteOther)) == 0;
}

} // namespace

class DelegateSavingTest : public DelegateTest {
protected:
    std::shared_ptr<UserAccount> alice() const
    {
        // Looked up at each call, so after a restart it gives the account just read and not the
        // object of the former client.
        return user().existingUserAccountFromKey(QStringLiteral("aim:alice"));
    }
    void setProperty(const QString& name, const QString& value)
    {
        // Takes the way of a change reported by the server, so the save is queued by the client's
        // own handling and not by the test.
        delegate->serverEvents().accountPropertyChanged(
            std::make_shared<AccountPropertyChangeEvent>(alice(), name, value));
    }
};

// Makes ten changes within one turn and waits for the pending save to end. One timer run has to
// write both archives once, with the last value in them, and a later change has to be able to
// start another.
TEST_F(DelegateSavingTest, TenChangesInQuickSuccessionMakeOneWrite)
{
    seedAccounts({QStringLiteral("aim:alice")}, false);
    launch();
    // Taken before the changes, because the log may already hold writes of the accounts from the
    // launch.
    const int accountWrites = occurrences(logText(), "SAVE ACCOUNTS,");
    for (int i = 1; i <= 10; ++i)
        setProperty(QStringLiteral("note"), QStringLiteral("v%1").arg(i));
    // No event loop has run since the first change, so the save is still waiting and all ten
    // values fall into it.
    EXPECT_TRUE(delegate->archives().isSavePending());
    ASSERT_TRUE(ptest::waitUntil([&] { return !delegate->archives().isSavePending(); }));

    const QString log = logText();
    EXPECT_EQ(occurrences(log, "saved BL from timer"), 1);
    EXPECT_EQ(occurrences(log, "SAVE ACCOUNTS,"), accountWrites + 1);
    EXPECT_EQ(occurrences(log, "SAVE BUDDIES,"), 1);
    const auto accounts =
        readArchive(QStringLiteral("pelluneIMAccounts")).value_or(ArchiveValue()).toObjectList<UserAccount>();
    ASSERT_EQ(accounts.size(), 1);
    // The save takes the values as they are when it runs, so v10 is found and nothing of v1 to v9.
    EXPECT_EQ(accounts.first()->extendedProperty(QStringLiteral("note")), QStringLiteral("v10"));

    // A change after the save starts the next one.
    setProperty(QStringLiteral("note"), QStringLiteral("v11"));
    ASSERT_TRUE(ptest::waitUntil([&] { return occurrences(logText(), "saved BL from timer") == 2; }));
}

// A save that comes before the contacts were read would replace the stored ones with an empty
// list. The client has to notice this and write the accounts alone.
TEST_F(DelegateSavingTest, SaveBeforeTheContactsWereReadWritesOnlyTheAccounts)
{
    seedAccounts({QStringLiteral("aim:alice")}, false);
    delegate = std::make_unique<PelluneDelegate>();
    // Reads the accounts and nothing more, which leaves the client in the state between the launch
    // and its delayed load.
    delegate->loadUserAccounts();
    delegate->queueSaveBL();
    ASSERT_TRUE(ptest::waitUntil([&] { return logText().contains(QLatin1String("saved BL from timer")); }));
    EXPECT_TRUE(logText().contains(
        QLatin1String("buddies were NOT originally loaded from persistence, cancelling save")));
    EXPECT_TRUE(logText().contains(QLatin1String("SAVE ACCOUNTS,")));
    EXPECT_FALSE(QFileInfo::exists(archivePath(QStringLiteral("pelluneIMBuddies"))));
    EXPECT_FALSE(QFileInfo::exists(archivePath(QStringLiteral("pelluneLastChat"))));
}

// Fills each kind of saved state through the running client, saves, starts again and compares.
// After the restart all objects are looked up again by key, since the former ones belong to the
// client that is gone.
TEST_F(DelegateSavingTest, RestartReadsEverythingBack)
{
    seedAccounts({QStringLiteral("aim:alice"), QStringLiteral("yahoo:heidi")}, false);
    launch();
    setProperty(QStringLiteral("privacy"), QStringLiteral("1"));
    // The accounts are offline, so the contacts are handed in as if the server had reported them.
    delegate->serverEvents().contactChangesReceived(
        {contactState(alice(), QStringLiteral("bob"), QStringLiteral("Friends"), 4),
         contactState(alice(), QStringLiteral("carol"), QStringLiteral("Work"), 0)});
    const auto bob = user().buddyAccountFromKey(QStringLiteral("aim:alice|bob"));
    const auto carol = user().buddyAccountFromKey(QStringLiteral("aim:alice|carol"));
    ASSERT_TRUE(bob && carol);
    user().addFavoriteBuddyAccount(bob);
    user().addPounceForBuddyAccount(carol);
    user().setGroupStateForGroup(QStringLiteral("Work"), true);
    delegate->createChatroom(QStringLiteral("lounge"), alice());
    user().addBookmarkedGroupChat(user().chatFromRoom(QStringLiteral("lounge"), alice()));
    delegate->serverEvents().chatRoomInviteReceived(
        std::make_shared<ChatRoomInvite>(alice(), QStringLiteral("bob"), QStringLiteral("den"),
                                         QStringLiteral("come"), QStringLiteral("tok-1")));
    const auto chat = user().chatFromBuddyAccountAndCreateIfNotExists(bob);
    ASSERT_TRUE(chat);
    // Makes this the last chat, together with its draft; both are expected in the archive at the
    // end.
    RecordingChatScreens::showChat(chat, QStringLiteral("unsent words"));
    // New chats reach the store on the next turn.
    ASSERT_TRUE(ptest::waitUntil([&] { return chat->status() == Domain::StatusRead; }));
    delegate->saveState();
    restart();

    launch();
    ASSERT_EQ(user().userAccountCount(), 2);
    EXPECT_EQ(alice()->extendedProperty(QStringLiteral("privacy")), QStringLiteral("1"));
    const auto bobAgain = user().buddyAccountFromKey(QStringLiteral("aim:alice|bob"));
    ASSERT_TRUE(bobAgain);
    EXPECT_EQ(bobAgain->nickname(), QStringLiteral("BOB"));
    EXPECT_TRUE(bobAgain->hasGroupNamed(QStringLiteral("Friends")));
    ASSERT_TRUE(user().buddyAccountFromKey(QStringLiteral("aim:alice|carol")));
    EXPECT_TRUE(user().isFavoriteBuddyAccount(*bobAgain));
    EXPECT_TRUE(
        user().isPounceSetForBuddyAccount(*user().buddyAccountFromKey(QStringLiteral("aim:alice|carol"))));
    EXPECT_TRUE(user().isCollapsed(QStringLiteral("Work")));
    ASSERT_TRUE(user().bookmarkedGroupChatKeys().has_value());
    ASSERT_EQ(user().bookmarkedGroupChatKeys()->size(), 1);
    EXPECT_EQ(user().bookmarkedGroupChatKeys()->first().room(), QStringLiteral("lounge"));
    ASSERT_EQ(user().openInvitationCount(), 1);
    EXPECT_EQ(user().allOpenInvitations()->first()->token(), QStringLiteral("tok-1"));
    // The chat and the room are open again, and the last chat waits to be shown no more.
    EXPECT_TRUE(user().hasActiveChat(bobAgain));
    EXPECT_TRUE(user().chatFromRoom(QStringLiteral("lounge"), alice()));
    EXPECT_FALSE(delegate->launchChatOnLoad().has_value());
    // Saves once more from the restarted client. The entries are the contact's key, the room,
    // empty for a chat with one person, and the draft, so the unsent words must have survived
    // being read back and shown.
    delegate->saveBL();
    EXPECT_EQ(readArchive(QStringLiteral("pelluneLastChat")).value_or(ArchiveValue()).toStringList(),
              (QStringList{QStringLiteral("aim:alice|bob"), QString(), QStringLiteral("unsent words")}));

    // Accounts and contacts hold credentials and addresses: the files are the owner's alone.
    for (const char* name : {"pelluneIMAccounts", "pelluneIMBuddies", "pelluneLastChat", "PelluneIM.sql"})
        EXPECT_TRUE(ownerOnly(archivePath(QLatin1String(name)))) << name;
}

// Saves with a chat on screen, checks the archived list, then starts again and checks that the
// same chat is handed to the screens with the same draft.
TEST_F(DelegateSavingTest, LastChatReopensThroughTheChatScreens)
{
    // The archived list has a contact key, a room name and, if there is one, a draft. Without a
    // draft it ends after two entries, and the screens then get no input text. For a room the key
    // is that of the own account on itself.
    struct Case {
        const char* name;
        bool room;
        QString draft;
        QStringList expectedArchive;
        std::optional<QString> expectedInput;
    } cases[] = {
        {"one-to-one with a draft",
         false,
         QStringLiteral("see you"),
         {QStringLiteral("aim:alice|bob"), QString(), QStringLiteral("see you")},
         QStringLiteral("see you")},
        {"one-to-one without a draft",
         false,
         QString(),
         {QStringLiteral("aim:alice|bob"), QString()},
         std::nullopt},
        {"room with a draft",
         true,
         QStringLiteral("hello all"),
         {QStringLiteral("aim:alice|alice"), QStringLiteral("lounge"), QStringLiteral("hello all")},
         QStringLiteral("hello all")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        clearDocuments();
        seedAccounts({QStringLiteral("aim:alice")}, false);
        InstalledFor<ChatScreensPort, RecordingChatScreens> chats;
        launch();
        delegate->serverEvents().contactChangesReceived(
            {contactState(alice(), QStringLiteral("bob"), QStringLiteral("Friends"), 4)});
        std::shared_ptr<ChatStream> stream;
        std::shared_ptr<Chat> record;
        if (c.room) {
            delegate->createChatroom(QStringLiteral("lounge"), alice());
            record = user().chatFromRoom(QStringLiteral("lounge"), alice());
            // For a room the stored record and the stream are one object, reached through
            // GroupChat, while a chat with one person has a separate object for each.
            stream = std::static_pointer_cast<ChatStream>(std::static_pointer_cast<GroupChat>(record));
        } else {
            const auto bob = user().buddyAccountFromKey(QStringLiteral("aim:alice|bob"));
            record = user().chatFromBuddyAccountAndCreateIfNotExists(bob);
            stream = user().chatStreamForPeerAccount(bob, true);
        }
        ASSERT_TRUE(stream && record);
        chats->showChat(stream, c.draft.isEmpty() ? std::nullopt : std::optional<QString>(c.draft));
        ASSERT_TRUE(ptest::waitUntil([&] { return record->status() == Domain::StatusRead; }));
        delegate->saveBL();
        EXPECT_EQ(readArchive(QStringLiteral("pelluneLastChat")).value_or(ArchiveValue()).toStringList(),
                  c.expectedArchive);
        restart();
        // The recorder outlives the restart, so what was shown by hand is dropped here and one
        // entry remains for the new start. The count of chat lists is kept, which is why two are
        // expected below.
        chats->shown.clear();

        launch();
        ASSERT_EQ(chats->shown.size(), 1u);
        // Compared by key, because the new start builds its own stream for the chat.
        EXPECT_EQ(chats->shown.front().stream->chatKey(), stream->chatKey());
        EXPECT_EQ(chats->shown.front().inputText, c.expectedInput);
        EXPECT_EQ(chats->chatListsMade, 2); // once a launch
    }
}

TEST_F(DelegateSavingTest, LastChatOfAGoneAccountOrTooShortOpensNothing)
{
    // The first list lacks the room entry, which has to be present even when empty; the second is
    // complete but names an account that was not seeded.
    const QStringList arrays[] = {{QStringLiteral("aim:alice|bob")},
                                  {QStringLiteral("aim:nobody|bob"), QString()}};
    for (const QStringList& array : arrays) {
        SCOPED_TRACE(array.join(QLatin1Char(',')).toStdString());
        restart();
        clearDocuments();
        seedAccounts({QStringLiteral("aim:alice")}, false);
        ASSERT_TRUE(writeArchive(QStringLiteral("pelluneLastChat"), ArchiveValue(array)));
        InstalledFor<ChatScreensPort, RecordingChatScreens> chats;
        launch();
        EXPECT_TRUE(chats->shown.empty());
        // An entry that cannot be used must not stay waiting either, or it could still be opened
        // later.
        EXPECT_FALSE(delegate->launchChatOnLoad().has_value());
    }
}
