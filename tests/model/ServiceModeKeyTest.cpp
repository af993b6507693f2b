/*
 * Pins down the text and ordering rules for services, presence modes and model keys, and the
 * status line shown for a contact or account. The service, mode and key checks mostly walk tables
 * written out by hand. Numbers outside the known range must land on a fallback: zw for a service,
 * offline for a mode. The key tests build an account first and a contact on top of it, since a
 * contact's key starts with its account's key.
 */
#include "model/ModelKeys.h"
#include "model/Resource.h"
#include "model/Service.h"

#include "ModelTestSupport.h"

#include <limits>

using modeltest::ModelTest;

TEST(Service, IdentifiersRoundTripAndUnknownsFallBackToZw)
{
    // The position in this array is the service number, so order matters: index 3 must give
    // jabber, and jabber must give 3.
    const char* ids[] = {"aim",      "gtalk", "icq",  "jabber", "msn",         "msim",
                         "sametime", "yahoo", "fbim", "zw",     "addressbook", "hoxa"};
    for (std::int32_t s = 0; s < 12; ++s) {
        EXPECT_EQ(StringFromService(s), QLatin1String(ids[s])) << s;
        EXPECT_EQ(ServiceFromString(QLatin1String(ids[s])), s) << s;
    }
    EXPECT_EQ(StringFromService(42), QStringLiteral("zw"));
    EXPECT_EQ(StringFromService(-1), QStringLiteral("zw"));
    // The match is exact, with no trimming either: AIM, a null string and aim with a trailing
    // space all end at ServiceZW.
    EXPECT_EQ(ServiceFromString(QStringLiteral("AIM")), ServiceZW); // case counts
    EXPECT_EQ(ServiceFromString(QString()), ServiceZW);
    EXPECT_EQ(ServiceFromString(QStringLiteral("aim ")), ServiceZW);
}

TEST(Service, DisplayNamesUseTheDefaultRowForUnknownServices)
{
    EXPECT_EQ(StringDisplayFromServiceLong(9), QStringLiteral("PelluneIM"));
    EXPECT_EQ(StringDisplayFromServiceLong(5), QStringLiteral("MySpace IM"));
    EXPECT_EQ(StringDisplayFromServiceLong(42), QStringLiteral("PelluneIM"));
    EXPECT_EQ(StringDisplayFromService(0), QStringLiteral("AOL Instant Messenger"));
    EXPECT_EQ(StringDisplayFromService(10), QStringLiteral("Contact"));
    EXPECT_EQ(StringDisplayFromService(-3), QStringLiteral("PelluneIM"));
}

TEST(Service, Families)
{
    struct Row {
        std::int32_t s;
        bool oscar, xmpp, jabber, gtalk, fbim;
    };
    // XMPP is the wider family: 1 and 3 both belong to it, and each also belongs to its own
    // narrower one. Service 8 is FBIM but not XMPP, and 10 belongs to none of the five.
    const Row rows[] = {{0, true, false, false, false, false}, {1, false, true, false, true, false},
                        {2, true, false, false, false, false}, {3, false, true, true, false, false},
                        {8, false, false, false, false, true}, {10, false, false, false, false, false}};
    for (const Row& r : rows) {
        EXPECT_EQ(isOSCARService(r.s), r.oscar) << r.s;
        EXPECT_EQ(isXMPPService(r.s), r.xmpp) << r.s;
        EXPECT_EQ(isJabberService(r.s), r.jabber) << r.s;
        EXPECT_EQ(isGTalkService(r.s), r.gtalk) << r.s;
        EXPECT_EQ(isFBIMService(r.s), r.fbim) << r.s;
    }
}

TEST(Modes, StringsDisplaysAndFallbacks)
{
    const char* strings[] = {"offline", "invisible", "xa", "away", "available", "chat", "dnd"};
    for (std::int32_t m = 0; m < kModeCount; ++m) {
        EXPECT_EQ(Resource::stringFromMode(m), QLatin1String(strings[m]));
        EXPECT_EQ(Resource::modeFromString(QLatin1String(strings[m])), m);
    }
    // 7 is the first number past the last name and -1 the one before the first.
    EXPECT_EQ(Resource::stringFromMode(7), QStringLiteral("offline"));
    EXPECT_EQ(Resource::stringFromMode(-1), QStringLiteral("offline"));
    EXPECT_EQ(Resource::modeFromString(QStringLiteral("Away")), ModeOffline);
    EXPECT_EQ(Resource::stringDisplayFromMode(ModeChat), QStringLiteral("available"));
    EXPECT_EQ(Resource::stringDisplayFromMode(ModeXA), QStringLiteral("out (extended away)"));
    EXPECT_EQ(Resource::stringDisplayFromMode(99), QStringLiteral("offline"));
}

TEST(Modes, CompareFollowsPresenceOrderAndClampsOutOfRangeModes)
{
    struct Row {
        std::int32_t a, b;
        int expected;
    };
    // The result is -1 when a is the better presence, 1 when b is, and 0 when they rank alike.
    // Rank doesn't follow the mode numbers: 4 beats 5, yet 6 beats 1 and 3 beats 2. In the last
    // row both extremes read as offline, so they tie.
    const Row rows[] = {
        {4, 5, -1},
        {6, 1, -1},
        {0, 0, 0},
        {3, 2, -1},
        {1, 0, -1},
        {5, 3, -1},
        {0, 4, 1},
        // Modes from outside read as offline instead of indexing past the table.
        {7, 0, 0},
        {-1, 4, 1},
        {std::numeric_limits<std::int32_t>::max(), std::numeric_limits<std::int32_t>::min(), 0},
    };
    for (const Row& r : rows)
        EXPECT_EQ(Resource::compareModes(r.a, r.b), r.expected) << r.a << " vs " << r.b;
    // The full order, best first.
    const std::int32_t order[] = {ModeAvailable, ModeChat,      ModeAway,   ModeXA,
                                  ModeDND,       ModeInvisible, ModeOffline};
    for (int i = 0; i + 1 < 7; ++i)
        EXPECT_EQ(Resource::compareModes(order[i], order[i + 1]), -1) << i;
}

// One row of the key table: a service and two names as typed, then the keys they must lead to. The
// expected keys are spelled out rather than built with ModelKeys, so a change there can't alter
// both sides of a comparison.
struct KeyCase {
    std::int32_t service;
    const char* accountName;
    const char* contactName;
    const char* accountKey;
    const char* contactKey;
    const char* pounceKey;
};

class KeyTable : public ModelTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(KeyTable, AccountContactAndPounceKeys)
{
    const KeyCase& c = GetParam();
    // The contact is built on its owner, so the owner comes first. The account name is lower-cased
    // but keeps its spaces, while the contact name loses them too: My Name and Spaced Out give
    // icq:my name|spacedout.
    auto owner = std::make_shared<UserAccount>(c.service, QString::fromUtf8(c.accountName));
    BuddyAccount contact(owner, QString::fromUtf8(c.contactName));
    EXPECT_EQ(owner->key(), QString::fromUtf8(c.accountKey));
    EXPECT_EQ(contact.key(), QString::fromUtf8(c.contactKey));
    EXPECT_EQ(contact.keyForPounce(), QString::fromUtf8(c.pounceKey));
    EXPECT_EQ(ModelKeys::contact(owner->key(), QString::fromUtf8(c.contactName)), contact.key());
    // However a caller spells the contact part, it names the same contact.
    const QString typed = owner->key() + QLatin1Char('|') + QString::fromUtf8(c.contactName);
    EXPECT_EQ(ModelKeys::normalContactKey(typed), contact.key());
}

// The rows cover the edges of the name rules. Spaces are dropped from a contact name but a tab
// stays, and an ending such as /phone remains part of the contact. Service 42 is unknown, so its
// keys start with zw. The pounce key has a slash where the contact key has the bar.
INSTANTIATE_TEST_SUITE_P(
    Keys, KeyTable,
    ::testing::Values(KeyCase{0, "me", "John Doe", "aim:me", "aim:me|johndoe", "aim:me/johndoe"},
                      KeyCase{0, "Foo.Bar", "x", "aim:foo.bar", "aim:foo.bar|x", "aim:foo.bar/x"},
                      // An account whose name holds a space keeps it in its key.
                      KeyCase{2, "My Name", " Spaced  Out ", "icq:my name", "icq:my name|spacedout",
                              "icq:my name/spacedout"},
                      KeyCase{3, "Me@Jabber.org", "Friend@Server.COM/phone", "jabber:me@jabber.org",
                              "jabber:me@jabber.org|friend@server.com/phone",
                              "jabber:me@jabber.org/friend@server.com/phone"},
                      KeyCase{9, "UGFFDYQ BAIVJMX", "System", "zw:ugffdyq baivjmx",
                              "zw:ugffdyq baivjmx|system", "zw:ugffdyq baivjmx/system"},
                      KeyCase{42, "odd", "Tab\tKept", "zw:odd", "zw:odd|tab\tkept", "zw:odd/tab\tkept"}));

TEST(Keys, OtherForms)
{
    EXPECT_EQ(ModelKeys::room(QStringLiteral("jabber:me"), QStringLiteral("Lobby Room")),
              QStringLiteral("jabber:me|Lobby Room"));
    EXPECT_EQ(ModelKeys::thread(QStringLiteral("hoxa:me"), QStringLiteral("77")),
              QStringLiteral("hoxa:me|77"));
    EXPECT_EQ(ModelKeys::invitation(QStringLiteral("aim:me"), QStringLiteral("tok")),
              QStringLiteral("aim:me|i|tok"));
    EXPECT_EQ(ModelKeys::person(12), QStringLiteral("10:12"));
    EXPECT_EQ(ModelKeys::handle(3, QStringLiteral("A B@x")), QStringLiteral("jabber:ab@x"));
    // Without a bar there is no contact part, so the text comes back unchanged. With several, the
    // first one splits the key: aim:my name keeps its space, and A|B C after it becomes a|bc.
    EXPECT_EQ(ModelKeys::normalContactKey(QStringLiteral("no-bar")), QStringLiteral("no-bar"));
    EXPECT_EQ(ModelKeys::normalContactKey(QStringLiteral("aim:my name|A|B C")),
              QStringLiteral("aim:my name|a|bc"));
}

class StatusLine : public ModelTest {};

TEST_F(StatusLine, ContactsAndAccounts)
{
    auto owner = account(ServiceAIM, QStringLiteral("me"));
    auto offline = state(owner, QStringLiteral("off"), ModeOffline);
    EXPECT_EQ(Resource::formatedDisplayStatusForAccount(*offline, false), QStringLiteral("Offline"));
    // The second argument leaves out the plain offline text: false gives Offline, true gives an
    // empty string.
    EXPECT_TRUE(Resource::formatedDisplayStatusForAccount(*offline, true).isEmpty());

    auto xa = state(owner, QStringLiteral("xa"), ModeOffline);
    // Once online with a resource, the contact shows that resource's mode and no longer the
    // ModeOffline it was made with.
    xa->setOnline(true);
    xa->addResource(QStringLiteral("r"), ModeXA);
    EXPECT_EQ(Resource::formatedDisplayStatusForAccount(*xa, false), QStringLiteral("Out (Extended Away)"));

    auto mobile = state(owner, QStringLiteral("phone"), ModeOffline);
    mobile->setOnline(true);
    mobile->addResourceAllFields(QStringLiteral("r"), ModeAway, QStringLiteral("driving"), 0);
    // The mobile mark outranks both the away mode and its message: SMS appears instead of driving,
    // and with true the result is null.
    mobile->setExtendedProperty(QStringLiteral("mobile"), QStringLiteral("true"));
    EXPECT_EQ(Resource::formatedDisplayStatusForAccount(*mobile, false), QStringLiteral("SMS"));
    EXPECT_TRUE(Resource::formatedDisplayStatusForAccount(*mobile, true).isNull());

    auto blocked = state(owner, QStringLiteral("b"), ModeAvailable);
    blocked->setBlocked(true);
    EXPECT_EQ(Resource::formatedDisplayStatusForAccount(*blocked, true), QStringLiteral("Blocked"));

    auto jabber = account(ServiceJabber, QStringLiteral("me@j"));
    auto pending = state(jabber, QStringLiteral("p@j"), ModeOffline);
    pending->setPending(QStringLiteral("subscribe"));
    EXPECT_EQ(Resource::formatedDisplayStatusForAccount(*pending, false),
              QStringLiteral("Waiting for authorization"));
    auto unauthorized = state(jabber, QStringLiteral("u@j"), ModeOffline);
    // A subscription of from makes this Jabber contact read as Unauthorized, but only while it
    // counts as a buddy; as a non-buddy it falls back to plain Offline.
    unauthorized->setSubscription(QStringLiteral("from"));
    EXPECT_EQ(Resource::formatedDisplayStatusForAccount(*unauthorized, false),
              QStringLiteral("Unauthorized"));
    unauthorized->setNonBuddy(true);
    EXPECT_EQ(Resource::formatedDisplayStatusForAccount(*unauthorized, false), QStringLiteral("Offline"));

    owner->updateStatus(ModeAway, QStringLiteral("lunch"));
    EXPECT_EQ(Resource::formatedDisplayStatusForAccount(*owner, false), QStringLiteral("lunch"));
    owner->updateStatus(ModeDND, QString());
    EXPECT_EQ(Resource::formatedDisplayStatusForAccount(*owner, false), QStringLiteral("Busy"));
}
