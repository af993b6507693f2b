/*
 * Checks what the user registry keeps: chats, merged chats of a person, rooms, threads,
 * invitations, favorites, pounces and bookmarks. The tests act through user() and then compare
 * three views: the registry's answers, the recorded notices, and rows read straight from the
 * store. Storing new chats and the notice about their number wait for the next turn, so a test
 * calls settle() between such an act and its check, while closing a chat changes its row at once.
 * The merging of a person's chats hangs on a preference, which the tests that set it clear again
 * at their end.
 */
#include "model/ChatRoomInvite.h"
#include "model/GroupChatAccount.h"
#include "model/GroupChatKey.h"
#include "model/HoxaAccount.h"
#include "model/MetaChat.h"
#include "model/User.h"

#include "foundation/Log.h"
#include "platform/core/KeyedArchiver.h"
#include "platform/core/KeyedUnarchiver.h"

#include "ChatsTestSupport.h"

using chatstest::ChatPerson;
using chatstest::ChatsTest;
using modeltest::NoticeRecorder;

namespace {

// Gives the usernames, not the full keys, in the order of the list, so that favorites can be
// compared as plain string lists.
QStringList keys(const QList<std::shared_ptr<BuddyAccount>>& contacts)
{
    QStringList out;
    for (const auto& c : contacts)
        out.append(c->username());
    return out;
}

// A bookmark as a damaged file holds it: its password bytes do not decipher.
class DamagedBookmark : public Archivable {
public:
    // Claims the real bookmark's class name, so the reader builds a GroupChatKey from the fields
    // written below.
    QString archiveClassName() const override { return QString::fromLatin1(GroupChatKey::kClassName); }
    void encodeWithCoder(KeyedArchiver& coder) const override
    {
        // Account and room are written readably and only the password is spoilt, so the test can
        // see the one dropped and the others kept.
        coder.encodeString(QStringLiteral("jabber:me@example.org"), QStringLiteral("ua"));
        coder.encodeString(QStringLiteral("vault"), QStringLiteral("r"));
        coder.encodeBytes(QByteArray("not enciphered at all"), QStringLiteral("p"));
    }
};

} // namespace

class UserChatsTest : public ChatsTest {
protected:
    // Ties the contacts to one new person, which is what makes the registry treat their chats as
    // belonging together.
    std::shared_ptr<ChatPerson> personOf(std::int32_t id,
                                         const QList<std::shared_ptr<BuddyAccount>>& contacts)
    {
        auto person = std::make_shared<ChatPerson>(id, QStringLiteral("Person %1").arg(id));
        for (const auto& c : contacts)
            c->_setABPerson(person);
        // Keeps the person alive until the test ends, even when the caller drops the returned
        // pointer; otherwise the contacts would lose it.
        persons.append(person);
        return person;
    }
    // The chat's stored row: whether it is active, or "gone" when there is none.
    QString storedActive(const Chat& chat)
    {
        // Asks the database directly, past the registry. No row gives a null string, which becomes
        // "gone"; otherwise the answer is "1" or "0".
        const QString active =
            raw().one(QStringLiteral("SELECT Active FROM Chat WHERE ChatID=%1").arg(chat.chatID()).toUtf8());
        return active.isNull() ? QStringLiteral("gone") : active;
    }
    QList<std::shared_ptr<ChatPerson>> persons; // contacts point at their persons weakly
};

TEST_F(UserChatsTest, ChatCountNoticeIsCoalescedToTheNextTurn)
{
    NoticeRecorder notices({NumberOfChatsChangeNotification.name()});
    for (int i = 0; i < 10; ++i)
        user().chatFromBuddyAccountAndCreateIfNotExists(contact(QStringLiteral("c%1").arg(i)));
    // Ten chats exist by now, yet nothing is posted until the turn ends; then a single notice
    // stands for all ten.
    EXPECT_EQ(notices.notices.size(), 0);
    settle();
    EXPECT_EQ(notices.notices.size(), 1);
    EXPECT_EQ(user().viewableChatCount(), 10);

    // New chats are stored on the next turn, with ids of the chat sequence.
    EXPECT_EQ(raw().one("SELECT COUNT(*) FROM Chat WHERE Active=1"), QStringLiteral("10"));
    auto again = user().chatFromBuddyAccountAndCreateIfNotExists(contact(QStringLiteral("c3")));
    // Starts as true, so the false below shows that the call wrote it.
    bool isNew = true;
    EXPECT_EQ(user().chatFromBuddyAccountAndCreateIfNotExists(contact(QStringLiteral("c3")), &isNew), again);
    EXPECT_FALSE(isNew);
    EXPECT_EQ(user().chatFromChatID(again->chatID()), again);
    EXPECT_TRUE(again->isActive());
}

TEST_F(UserChatsTest, MetaChatsShareAPersonsChatsOrKeepThemApart)
{
    for (bool meta : {true, false}) {
        // The second round must not see the first round's chats. The account in me belonged to the
        // old registry, so it has to be made anew before any contact is.
        User::resetForTesting();
        me = account(ServiceJabber, QStringLiteral("me@example.org"));
        // Set before this round has any chat, so that one mode applies to the whole round.
        setPreference(QStringLiteral("metaChat"), meta);
        auto work = contact(QStringLiteral("ann.work"));
        auto home = contact(QStringLiteral("ann.home"));
        auto person = personOf(3, {work, home});
        auto first = user().chatFromBuddyAccountAndCreateIfNotExists(work);
        auto second = user().chatFromBuddyAccountAndCreateIfNotExists(home);
        if (meta) {
            ASSERT_EQ(user().viewableChatCount(), 1);
            auto merged = std::dynamic_pointer_cast<MetaChat>(user().viewableChats().first());
            ASSERT_NE(merged, nullptr);
            // The merged chat goes by the person's key, not by that of either contact.
            EXPECT_EQ(merged->chatKey(), person->key());
            // The chat created last is the current one, while the list below keeps the order of
            // creation.
            EXPECT_EQ(merged->currentChat(), second);
            EXPECT_EQ(merged->p2pChats(), (QList<std::shared_ptr<Chat>>{first, second}));
            EXPECT_TRUE(user().hasActiveChat(person));
            // Choosing a contact's chat for the screens makes it current.
            EXPECT_EQ(user().chatStreamForPeerAccount(work, true), merged);
            EXPECT_EQ(merged->currentChat(), first);
        } else {
            EXPECT_EQ(user().viewableChatCount(), 2);
            EXPECT_EQ(user().chatStreamForPeerAccount(work, true), first);
            // With chats kept apart a person has no chat of its own, so the lookup falls to the
            // chat of its preferred contact.
            EXPECT_EQ(user().chatStreamForPeerAccount(person, false), first); // its preferred contact
            EXPECT_TRUE(user().hasActiveChat(person));
        }
        // Merging hides the single chats from the viewable list only; their own ids still lead to
        // them.
        EXPECT_EQ(user().chatFromChatID(first->chatID()), first);
        EXPECT_EQ(user().chatFromChatID(second->chatID()), second);
    }
    // The last round left the preference at false; an empty value removes that choice.
    setPreference(QStringLiteral("metaChat"), {});
}

TEST_F(UserChatsTest, StreamForAPersonWithoutChatCreatesOneForItsPreferredContact)
{
    auto work = contact(QStringLiteral("ann.work"));
    auto person = personOf(4, {work});
    EXPECT_FALSE(user().hasActiveChat(person));
    // No preference is set here and the result is a MetaChat, so merging is what happens by
    // default, even for a person with a single contact.
    auto stream = std::dynamic_pointer_cast<MetaChat>(user().chatStreamForPeerAccount(person, true));
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(stream->currentPeerBuddyAccount(), work);
    EXPECT_TRUE(user().hasActiveChat(person));
    EXPECT_TRUE(user().hasActiveChat(work));
}

TEST_F(UserChatsTest, ClosingAChatDeletesItOnlyWhenEmpty)
{
    auto empty = chatWith(QStringLiteral("ann"));
    auto talked = chatWith(QStringLiteral("bob"));
    talked->addMessage(incoming(talked, QStringLiteral("hi")));
    // Lets both new chats reach the store, so that closing them has rows to delete or change. It
    // also gets the notice for their creation out of the way before the recorder starts.
    settle();
    ASSERT_EQ(storedActive(*empty), QStringLiteral("1"));
    NoticeRecorder notices({NumberOfChatsChangeNotification.name()});

    user().inactivateChatStream(user().chatStreamForPeerAccount(contact(QStringLiteral("ann")), false));
    user().inactivateChatStream(talked);
    // Read without another settle(): closing deletes or updates the row immediately, and only the
    // notice waits.
    EXPECT_EQ(storedActive(*empty), QStringLiteral("gone"));
    EXPECT_EQ(storedActive(*talked), QStringLiteral("0"));
    // A chat with messages is merely set inactive, and its message stays in the store as history.
    EXPECT_EQ(
        raw().one(
            QStringLiteral("SELECT COUNT(*) FROM Message WHERE ChatID=%1").arg(talked->chatID()).toUtf8()),
        QStringLiteral("1"));
    EXPECT_FALSE(empty->isActive());
    EXPECT_FALSE(talked->isActive());
    EXPECT_EQ(user().chatFromChatID(empty->chatID()), nullptr);
    EXPECT_EQ(user().viewableChatCount(), 0);
    EXPECT_FALSE(user().hasActiveChat(contact(QStringLiteral("bob"))));
    settle();
    // Two chats were closed in one turn, which again makes one notice.
    EXPECT_EQ(notices.notices.size(), 1);
}

TEST_F(UserChatsTest, RoomsAndBookmarks)
{
    bool isNew = false;
    auto room = user().chatFromRoomAndUserAccountCreateIfNotExists(QStringLiteral("lounge@conf.example.org"),
                                                                   me, &isNew);
    ASSERT_NE(room, nullptr);
    EXPECT_TRUE(isNew);
    // The key is the account's key, a bar and the full room name, so equal room names under two
    // accounts stay distinct.
    EXPECT_EQ(room->roomKey(), QStringLiteral("jabber:me@example.org|lounge@conf.example.org"));
    EXPECT_EQ(room->room(), QStringLiteral("lounge@conf.example.org"));
    // The name is split at the @: "lounge" before it and "conf.example.org" after it.
    EXPECT_EQ(room->roomShortName(), QStringLiteral("lounge"));
    EXPECT_EQ(room->roomServer(), QStringLiteral("conf.example.org"));
    EXPECT_EQ(user().chatFromRoom(QStringLiteral("lounge@conf.example.org"), me), room);
    EXPECT_EQ(user().chatFromPeerAccount(room->groupChatAccount()), room);
    EXPECT_EQ(user().chatStreamForPeerAccount(room->groupChatAccount(), true), room);
    EXPECT_EQ(user().chatsUnderUserAccount(*me), (QList<std::shared_ptr<Chat>>{room}));

    NoticeRecorder notices({ChatRoomStateChangeNotification.name()});
    user().addBookmarkedGroupChat(room);
    // The second call finds the bookmark, writes a log line and posts nothing, which is why one
    // notice is counted below.
    user().addBookmarkedGroupChat(room);
    EXPECT_TRUE(Log::logContent().contains(
        QStringLiteral("%1 is already a bookmarked gc, skipping...").arg(room->roomKey())));
    EXPECT_TRUE(user().isBookmarkedGroupChat(*room));
    ASSERT_TRUE(user().bookmarkedGroupChatKeys().has_value());
    EXPECT_EQ(user().bookmarkedGroupChatKeys()->size(), 1);
    EXPECT_EQ(user().bookmarkedGroupChatKeys()->first().description(), room->roomKey());
    EXPECT_EQ(notices.count(ChatRoomStateChangeNotification.name(), room.get()), 1);

    // Closing a bookmarked room drops its bookmark.
    user().inactivateChatStream(room);
    EXPECT_FALSE(user().isBookmarkedGroupChat(*room));
    EXPECT_EQ(notices.count(ChatRoomStateChangeNotification.name(), room.get()), 2);
    EXPECT_EQ(user().chatFromRoom(QStringLiteral("lounge@conf.example.org"), me), nullptr);
    // Asking for the stream of a closed room creates nothing, even with true, unlike asking for a
    // person's.
    EXPECT_EQ(user().chatStreamForPeerAccount(room->groupChatAccount(), true), nullptr);
}

TEST_F(UserChatsTest, ABookmarkKeepsItsRoomsPasswordEncipheredForTheAutomaticJoin)
{
    auto room =
        user().chatFromRoomAndUserAccountCreateIfNotExists(QStringLiteral("vault@conf.example.org"), me);
    user().addBookmarkedGroupChat(room);
    EXPECT_TRUE(user().bookmarkedGroupChatPassword(*room).isEmpty());
    // The room is bookmarked already, but a call that brings a password is not skipped: it updates
    // the existing entry and the count stays 1.
    user().addBookmarkedGroupChat(room, QStringLiteral("s3cret-door"));
    EXPECT_EQ(user().bookmarkedGroupChatKeys()->size(), 1) << "the bookmark takes the password";
    EXPECT_EQ(user().bookmarkedGroupChatPassword(*room), QStringLiteral("s3cret-door"));
    // The description is the room key alone, so text built from it does not show the password.
    EXPECT_FALSE(user().bookmarkedGroupChatKeys()->first().description().contains(QStringLiteral("s3cret")));

    // Archives a copy of the key and reads it back, to show that the password survives the trip
    // although its plain bytes are not in the data.
    const QByteArray data = KeyedArchiver::archivedDataWithRootObject(
        ArchiveValue(std::make_shared<GroupChatKey>(user().bookmarkedGroupChatKeys()->first())));
    EXPECT_FALSE(data.contains("s3cret-door")) << "enciphered in the archive";
    KeyedUnarchiver reader = KeyedUnarchiver::fromData(data);
    const auto back = reader.decodeRoot().value_or(ArchiveValue()).toObject<GroupChatKey>();
    ASSERT_NE(back, nullptr);
    EXPECT_FALSE(reader.isDamaged());
    EXPECT_EQ(back->password(), QStringLiteral("s3cret-door"));
    EXPECT_EQ(*back, user().bookmarkedGroupChatKeys()->first());

    // Bytes that do not decipher: the bookmark stays, without a password, and the file is damaged.
    KeyedUnarchiver damaged = KeyedUnarchiver::fromData(
        KeyedArchiver::archivedDataWithRootObject(ArchiveValue(std::make_shared<DamagedBookmark>())));
    // Decoding comes before the check of isDamaged(), because the damage is found only when the
    // password is read.
    const auto kept = damaged.decodeRoot().value_or(ArchiveValue()).toObject<GroupChatKey>();
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->room(), QStringLiteral("vault"));
    EXPECT_TRUE(kept->password().isEmpty());
    EXPECT_TRUE(damaged.isDamaged());

    // The password is part of the bookmark and goes with it; a room without a bookmark answers
    // with an empty string.
    user().removeBookmarkedGroupChat(room);
    EXPECT_TRUE(user().bookmarkedGroupChatPassword(*room).isEmpty());
}

TEST_F(UserChatsTest, NextChatAfterClosingOne)
{
    // Without merging each contact's chat is an entry of its own, so the order depends on the
    // three times below and nothing else.
    setPreference(QStringLiteral("metaChat"), false);
    auto oldest = chatWith(QStringLiteral("a"));
    auto middle = chatWith(QStringLiteral("b"));
    auto newest = chatWith(QStringLiteral("c"));
    oldest->setLastMessageLocalTimeInAbsoluteTime(10);
    middle->setLastMessageLocalTimeInAbsoluteTime(20);
    newest->setLastMessageLocalTimeInAbsoluteTime(30);
    // The next chat is the next older one: 30 leads to 20 and 20 to 10. The oldest has none below
    // it and takes its newer neighbour, 20.
    EXPECT_EQ(user().nextChat(newest), middle);
    EXPECT_EQ(user().nextChat(middle), oldest);
    EXPECT_EQ(user().nextChat(oldest), middle);
    // A chat that was never filed has no place in the order, so the newest chat is the answer, or
    // null once none is open.
    auto stranger = std::make_shared<Chat>();
    EXPECT_EQ(user().nextChat(stranger), newest);
    user().inactivateChatStream(oldest);
    user().inactivateChatStream(middle);
    // The newest is the only chat left, and a chat is never offered as its own successor.
    EXPECT_EQ(user().nextChat(newest), nullptr);
    user().inactivateChatStream(newest);
    EXPECT_EQ(user().nextChat(stranger), nullptr);
    setPreference(QStringLiteral("metaChat"), {});
}

TEST_F(UserChatsTest, ThreadsComeFromTheRegistryThenTheStoreThenNew)
{
    auto hoxa = user().hoxaAccountFromUsername(QStringLiteral("me"), 12, 34);
    // Stored but not filed, and closed: it comes back active with its id.
    auto stored = std::static_pointer_cast<Thread>(DomainPort::create(QStringLiteral("thread")));
    ASSERT_NE(stored, nullptr);
    stored->setForHoxaAccount(hoxa, QStringLiteral("t1"));
    stored->setSubject(QStringLiteral("plans"));
    // Set before storing, so that the row starts as inactive and its later change to active can be
    // seen.
    stored->setActive(false);
    ASSERT_TRUE(DomainPort::store(stored));
    ASSERT_EQ(storedActive(*stored), QStringLiteral("0"));
    bool isNew = true;
    auto found = user().threadWithHoxaAccount(hoxa, QStringLiteral("t1"), &isNew);
    ASSERT_NE(found, nullptr);
    // Compared by id, key and subject, not by address, since found comes from the stored row.
    EXPECT_EQ(found->chatID(), stored->chatID());
    EXPECT_EQ(found->threadKey(), stored->threadKey());
    EXPECT_EQ(found->subject(), QStringLiteral("plans"));
    EXPECT_FALSE(isNew);
    EXPECT_TRUE(found->isActive());
    EXPECT_EQ(user().allThreads().size(), 1);
    EXPECT_EQ(user().viewableChatCount(), 0); // threads have a list of their own
    // The lookup made the thread active in memory at once; its row follows on the next turn.
    settle();
    EXPECT_EQ(storedActive(*stored), QStringLiteral("1"));

    // The general room call, given a Hoxa account, returns a thread: the room name serves as the
    // thread's id and the key becomes "hoxa:me|t2".
    auto fresh = user().chatFromRoomAndUserAccountCreateIfNotExists(QStringLiteral("t2"), hoxa, &isNew);
    ASSERT_NE(std::dynamic_pointer_cast<Thread>(fresh), nullptr);
    EXPECT_TRUE(isNew);
    EXPECT_EQ(std::static_pointer_cast<Thread>(fresh)->threadKey(), QStringLiteral("hoxa:me|t2"));
    EXPECT_EQ(std::static_pointer_cast<Thread>(fresh)->threadTitle(), QStringLiteral("(No subject)"));
    EXPECT_EQ(user().threadWithHoxaAccount(hoxa, QStringLiteral("t2"), &isNew), fresh);
    EXPECT_FALSE(isNew);

    // Unread counts of threads are apart from the chats'.
    fresh->addMessage(incoming(fresh, QStringLiteral("x")));
    // The badge adds up both counts, here 1 for threads and 0 for chats.
    EXPECT_EQ(user().totalUnreadThreadMessageCount(), 1);
    EXPECT_EQ(user().totalUnreadChatMessageCount(), 0);
    EXPECT_EQ(user().totalUnreadBadgeCount(), 1);

    // Removing the account closes its threads.
    user().removeUserAccount(hoxa);
    EXPECT_TRUE(user().allThreads().isEmpty());
    // The test still holds the thread, so it can see that removing the account also made it
    // inactive and did not merely drop it from the list.
    EXPECT_FALSE(found->isActive());
}

TEST_F(UserChatsTest, InvitationsAndUnreadTotals)
{
    auto chat = chatWith(QStringLiteral("ann"));
    chat->addMessage(incoming(chat, QStringLiteral("one")));
    chat->addMessage(incoming(chat, QStringLiteral("two")));
    EXPECT_EQ(user().totalUnreadChatMessageCount(), 2);

    NoticeRecorder notices({ChatUnreadChangeNotification.name()});
    // A fresh invitation is in the new state, in which an update neither files it nor tells
    // anyone.
    auto invite = std::make_shared<ChatRoomInvite>(me, QStringLiteral("bob"), QStringLiteral("lounge"),
                                                   QString(), QStringLiteral("tok1"));
    user().updateInvitation(invite); // state new: nothing
    EXPECT_FALSE(user().allOpenInvitations().has_value());
    EXPECT_EQ(notices.count(ChatUnreadChangeNotification.name(), invite.get()), 0);
    EXPECT_EQ(delegate->buddyListChanges, 0);

    invite->setInvitationState(ChatRoomInvite::StateReceived);
    auto older = std::make_shared<ChatRoomInvite>(me, QStringLiteral("cy"), QStringLiteral("den"), QString(),
                                                  QStringLiteral("tok2"));
    // One minute earlier than the other, so the expected order rests on the times and not on two
    // nearly equal clock readings.
    older->setLocalTime(invite->localTime().addSecs(-60));
    older->setInvitationState(ChatRoomInvite::StateReceived);
    user().updateInvitation(older);
    user().updateInvitation(invite);
    // A repeated update does not file the invitation twice: the count stays at 2.
    user().updateInvitation(invite);
    ASSERT_EQ(user().openInvitationCount(), 2);
    EXPECT_EQ(user().allOpenInvitations()->first(), invite); // newest first
    // Two unread messages and two open invitations make 4.
    EXPECT_EQ(user().totalUnreadChatMessageCount(), 4);
    EXPECT_EQ(user().viewableChatsPlusOpenInvitationsCount(), user().viewableChatCount() + 2);
    EXPECT_EQ(invite->chatKey(), QStringLiteral("jabber:me@example.org|i|tok1"));

    invite->setInvitationState(ChatRoomInvite::StateDeclined);
    // The change to declined has already told the registry, so the recorder is emptied here to
    // count only the update by hand.
    notices.clear();
    user().updateInvitation(invite);
    EXPECT_EQ(user().openInvitationCount(), 1);
    EXPECT_EQ(notices.count(ChatUnreadChangeNotification.name(), invite.get()), 1);
    // Four updates by hand, and each of the three state changes tells the registry itself.
    EXPECT_EQ(delegate->buddyListChanges, 7);
}

TEST_F(UserChatsTest, FavoritesInTheUsersOrder)
{
    auto a = contact(QStringLiteral("a"));
    auto b = contact(QStringLiteral("b"));
    auto c = contact(QStringLiteral("c"));
    auto pWork = contact(QStringLiteral("p.work"));
    auto pHome = contact(QStringLiteral("p.home"));
    auto person = personOf(9, {pWork, pHome});
    EXPECT_FALSE(user().favorites().has_value());

    NoticeRecorder notices({BuddyStateChangeNotification.name()});
    // The person's two contacts are deliberately not side by side, so the moves below must deal
    // with entries scattered in the list.
    for (const auto& f : {a, pWork, b, pHome, c})
        user().addFavoriteBuddyAccount(f);
    user().addFavoriteBuddyAccount(a);
    // Five additions post five notices; adding a again is logged and posts none.
    EXPECT_EQ(notices.count(BuddyStateChangeNotification.name()), 5);
    EXPECT_TRUE(
        Log::logContent().contains(QStringLiteral("%1 is already a favorite, skipping...").arg(a->key())));
    EXPECT_EQ(user().favoritesCount(), 5);
    EXPECT_TRUE(user().isFavoriteBuddyAccount(*pHome));

    // Shown entries: a, person, b, c. A person moves as its preferred contact alone.
    user().moveFavorite(person, 0);
    EXPECT_EQ(keys(*user().favorites()), (QStringList{QStringLiteral("p.work"), QStringLiteral("a"),
                                                      QStringLiteral("b"), QStringLiteral("c")}));
    // The position counts after the entry is taken out: from a, b, c, place 2 lies between b and
    // c.
    user().moveFavorite(person, 2);
    EXPECT_EQ(keys(*user().favorites()), (QStringList{QStringLiteral("a"), QStringLiteral("b"),
                                                      QStringLiteral("p.work"), QStringLiteral("c")}));
    // A position past the end means the end, giving a, b, c, p.work.
    user().moveFavorite(person, 99);
    EXPECT_EQ(keys(*user().favorites()).last(), QStringLiteral("p.work"));
    user().moveFavorite(c, 0);
    EXPECT_EQ(keys(*user().favorites()).first(), QStringLiteral("c"));

    // The moves dropped this contact, so it is added again to give the person two favorites to
    // remove at once.
    user().addFavoriteBuddyAccount(pHome);
    notices.clear();
    user().removeFavorite(person);
    EXPECT_EQ(keys(*user().favorites()),
              (QStringList{QStringLiteral("c"), QStringLiteral("a"), QStringLiteral("b")}));
    // One notice for each of the person's two contacts that left the list.
    EXPECT_EQ(notices.count(BuddyStateChangeNotification.name()), 2);
    user().removeFavorite(b);
    EXPECT_FALSE(user().isFavoriteBuddyAccount(*b));

    // The favorites of a removed account go with it.
    auto other = account(ServiceAIM, QStringLiteral("other"));
    // This contact is made by a state update under the second account, so it should leave the
    // favorites when that account is removed.
    auto theirs = user().updateBuddyAccountForKey(ModelKeys::contact(other->key(), QStringLiteral("z")),
                                                  state(other, QStringLiteral("z"), ModeAvailable));
    user().addFavoriteBuddyAccount(theirs);
    user().removeUserAccount(other);
    EXPECT_EQ(keys(*user().favorites()), (QStringList{QStringLiteral("c"), QStringLiteral("a")}));
}

TEST_F(UserChatsTest, Pounces)
{
    auto work = contact(QStringLiteral("p.work"));
    auto person = personOf(5, {work});
    auto plain = contact(QStringLiteral("solo"));
    EXPECT_FALSE(user().pounceKeys().has_value());
    user().removePounce(plain); // no list yet: nothing, no log

    NoticeRecorder notices({BuddyStateChangeNotification.name()});
    user().addPounceForBuddyAccount(work);
    user().addPounceForBuddyAccount(plain);
    user().addPounceForBuddyAccount(plain);
    EXPECT_EQ(notices.count(BuddyStateChangeNotification.name(), work.get()), 1);
    // A pounce on a contact is announced for the contact and also for its person, so that both can
    // be shown anew.
    EXPECT_EQ(notices.count(BuddyStateChangeNotification.name(), person.get()), 1);
    EXPECT_EQ(notices.count(BuddyStateChangeNotification.name(), plain.get()), 1);
    EXPECT_TRUE(user().isPounceSetForBuddyAccount(*plain));
    // The keys are kept in the order they were added, and adding solo twice left one entry.
    EXPECT_EQ(*user().pounceKeys(), (QStringList{work->keyForPounce(), plain->keyForPounce()}));
    EXPECT_EQ(plain->keyForPounce(), QStringLiteral("jabber:me@example.org/solo"));

    user().removePounce(work);
    // The second removal finds no entry: it is logged and posts nothing, so the person's count
    // stops at 2, one for adding and one for removing.
    user().removePounce(work);
    EXPECT_TRUE(
        Log::logContent().contains(QStringLiteral("%1 is not on pounce, skipping...").arg(work->key())));
    EXPECT_EQ(notices.count(BuddyStateChangeNotification.name(), person.get()), 2);
    EXPECT_EQ(*user().pounceKeys(), QStringList{plain->keyForPounce()});
}

TEST_F(UserChatsTest, BookmarksOfARemovedAccountGo)
{
    auto other = account(ServiceJabber, QStringLiteral("other@example.org"));
    // One room under each account, so the removal can be seen to take one bookmark and leave the
    // other.
    auto mine = user().chatFromRoomAndUserAccountCreateIfNotExists(QStringLiteral("r1"), me);
    auto theirs = user().chatFromRoomAndUserAccountCreateIfNotExists(QStringLiteral("r2"), other);
    user().addBookmarkedGroupChat(mine);
    user().addBookmarkedGroupChat(theirs);
    user().removeUserAccount(other);
    ASSERT_EQ(user().bookmarkedGroupChatKeys()->size(), 1);
    EXPECT_TRUE(user().isBookmarkedGroupChat(*mine));
    // The test still holds the room, so its key can be read after the account is gone.
    EXPECT_TRUE(
        Log::logContent().contains(QStringLiteral("removed group chat bookmark: %1").arg(theirs->roomKey())));
}
