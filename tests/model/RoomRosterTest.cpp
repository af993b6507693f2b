/*
 * Checks how room events change who is listed as present or former, and how room names are judged,
 * split and shown. The roster test applies one event per row to the same starting state and
 * compares both lists and the reported outcome. The second test works through GroupChat with
 * accounts of two services, since whether a room name can be shown depends on the service too.
 */
#include "model/RoomRoster.h"
#include "model/ChatRoomEvent.h"
#include "model/GroupChat.h"
#include "model/UserAccount.h"

#include <gtest/gtest.h>

namespace {

const QStringList kNone;

} // namespace

// What each kind of room event does to who is in the room, from one starting state: the user in
// the room with ann and bob, and cy seen earlier.
TEST(RoomRosterTest, EachEventFromOneState)
{
    using T = ChatRoomEvent::Type;
    // The type and keys go into apply(); the fields after them are what must come out. The items
    // are the keys that deserve a line of their own, and itemWithoutContact asks for a line about
    // the room itself.
    struct Case {
        const char* label;
        std::int32_t type;
        QStringList keys;
        QStringList current, former, items;
        bool itemWithoutContact, stateChanged, inRoom;
    } cases[] = {
        {"added, one new",
         T::TypeMembersAdded,
         {"ann", "dee"},
         {"ann", "bob", "dee"},
         {"cy"},
         {"dee"},
         false,
         true,
         true},
        {"added, none new", T::TypeMembersAdded, {"ann"}, {"ann", "bob"}, {"cy"}, kNone, false, false, true},
        {"added, the user", T::TypeMembersAdded, {"me"}, {"ann", "bob"}, {"cy"}, kNone, false, false, true},
        {"added, back from the former",
         T::TypeMembersAdded,
         {"cy"},
         {"ann", "bob", "cy"},
         kNone,
         {"cy"},
         false,
         true,
         true},
        {"removed", T::TypeMembersRemoved, {"bob"}, {"ann"}, {"cy", "bob"}, {"bob"}, false, true, true},
        {"removed, not in",
         T::TypeMembersRemoved,
         {"zed"},
         {"ann", "bob"},
         {"cy", "zed"},
         kNone,
         false,
         false,
         true},
        {"list", T::TypeMemberList, {"cy", "dee"}, {"cy", "dee"}, kNone, kNone, false, true, true},
        {"joined", T::TypeJoined, kNone, {"ann", "bob"}, {"cy"}, kNone, true, true, true},
        {"closed", T::TypeClosed, kNone, kNone, {"cy", "ann", "bob"}, kNone, true, true, false},
        {"ended", T::TypeEnded, kNone, kNone, {"cy", "ann", "bob"}, kNone, true, true, false},
        {"unknown", 'x', {"dee"}, {"ann", "bob"}, {"cy"}, kNone, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // A new roster for each row, so no event sees the effects of another. Adding cy and
        // removing him again is what puts him among the former.
        RoomRoster roster(QStringLiteral("me"));
        roster.add(QStringLiteral("cy"));
        roster.remove(QStringLiteral("cy"));
        roster.add(QStringLiteral("ann"));
        roster.add(QStringLiteral("bob"));
        // Closing moves ann and bob behind cy, giving cy, ann, bob as former. A member list
        // replaces those present instead: ann and bob vanish without becoming former, and cy
        // leaves the former because he is listed. Removing the absent zed still records him as
        // former, but reports no item and no change.
        const RoomRoster::Outcome out = roster.apply(c.type, c.keys);
        // The lists are compared in order, so newcomers must be appended at the end.
        EXPECT_EQ(roster.current(), c.current);
        EXPECT_EQ(roster.former(), c.former);
        EXPECT_EQ(out.itemKeys, c.items);
        EXPECT_EQ(out.itemWithoutContact, c.itemWithoutContact);
        EXPECT_EQ(out.stateChanged, c.stateChanged);
        EXPECT_EQ(roster.isInRoom(), c.inRoom);
    }

    // Ending a room the user already left makes no line, but its watchers still hear of it.
    RoomRoster out(QStringLiteral("me"), false);
    // The roster was built with false, meaning the user is not in the room, so ending it changes
    // neither list.
    const RoomRoster::Outcome again = out.apply(T::TypeEnded, {});
    EXPECT_FALSE(again.itemWithoutContact);
    EXPECT_TRUE(again.stateChanged);
}

TEST(RoomRosterTest, GeneratedRoomNamesAndRoomParts)
{
    auto jabber = std::make_shared<UserAccount>(ServiceJabber, QStringLiteral("me@example.org"));
    const struct {
        const char* room;
        bool displayable;
    } names[] = {
        {"private-chat1234", false}, {"private-chat", true}, {"PelluneIMx", false}, {"chat42", false},
        {"chat -7", false},          {"chatroom", true},     {"chat", true},        {"lounge", true},
    };
    for (const auto& n : names) {
        const QString room = QString::fromLatin1(n.room);
        // A null result means the name should not be shown. The rows show that digits after
        // private-chat or chat make a name generated, even with a space and a minus between, while
        // chatroom or a bare chat can be shown.
        EXPECT_EQ(!GroupChat::displayableRoomName(room, jabber.get()).isNull(), n.displayable) << n.room;
    }
    auto yahoo = std::make_shared<UserAccount>(ServiceYahoo, QStringLiteral("me"));
    EXPECT_TRUE(GroupChat::displayableRoomName(QStringLiteral("lounge"), yahoo.get()).isNull())
        << "an account without rooms";

    auto plain = GroupChat::initWithChatRoom(QStringLiteral("lounge"), jabber);
    EXPECT_EQ(plain->roomShortName(), QLatin1String("lounge"));
    // Without an @ the whole text is the short name and the server is null.
    EXPECT_TRUE(plain->roomServer().isNull());
    auto full = GroupChat::initWithChatRoom(QStringLiteral("lounge@conf.example.org"), jabber);
    EXPECT_EQ(full->roomShortName(), QLatin1String("lounge"));
    EXPECT_EQ(full->roomServer(), QLatin1String("conf.example.org"));
    EXPECT_EQ(full->title(), QLatin1String("lounge")) << "the short name, when it can be shown";

    // The room's picture, and scaled into a box keeping its shape.
    ASSERT_FALSE(full->iconForDisplay().isNull());
    // The height of the box is the limit here: the picture is scaled to 10 high and its width then
    // has to fit within 20. The small tolerances allow for rounding in the scaling.
    const QSizeF fitted = full->iconForDisplay(20, 10).size();
    EXPECT_NEAR(fitted.height(), 10, 0.01);
    EXPECT_LE(fitted.width(), 20.01);
}
