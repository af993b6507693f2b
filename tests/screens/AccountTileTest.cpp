/*
 * Checks the row that shows one account or person: its layout per skin, its second line of text,
 * its service icons, what it repaints and how it reports taps. Many cases build a bare tile and
 * read its computed values, while those about painting and input put it in a window through a
 * shared helper. Two recording classes stand in at the edges, one noting the actions an owner
 * receives and the other the areas a tile is asked to draw. Both kinds of record grow until
 * cleared, so tests clear them or compare exact counts.
 */
#include "model/ChatRoomInvite.h"
#include "model/Icon.h"
#include "model/Service.h"
#include "screenkit/AccountTile.h"
#include "screenkit/AccountTileActionDelegate.h"
#include "screenkit/TileSkin.h"
#include "screenkit/ZolAccountTile4.h"

#include "ContactListTestSupport.h"

#include <QImage>

#include <stdexcept>

using listtest::ContactListTest;

namespace {

// An owner of tiles that records the actions.
class RecordingOwner : public AccountTileActionDelegate {
public:
    void onMainAction(const std::shared_ptr<Account>& account, AccountTile*) override
    {
        // The account is recorded before the throw, so a test can see that the call arrived even
        // when the owner fails.
        main.push_back(account);
        if (throws)
            throw std::runtime_error("owner failed");
    }
    void onAccessoryAction(const std::shared_ptr<Account>& account, AccountTile*) override
    {
        accessory.push_back(account);
    }
    // Tests flip the flag behind this between clicks, so one owner can serve with and without the
    // menu.
    bool hideAccessoryAction() override { return hideMenu; }

    std::vector<std::shared_ptr<Account>> main;
    std::vector<std::shared_ptr<Account>> accessory;
    bool hideMenu = false;
    bool throws = false;
};

// A tile that notes the areas it was asked to draw.
class DrawRecordingTile : public ZolAccountTile4 {
public:
    using ZolAccountTile4::ZolAccountTile4;
    void drawRect(Graphics& g, const QRectF& rect) override
    {
        // The area is noted first and then really drawn, so the tile looks and behaves like its
        // base class.
        drawn.push_back(rect);
        ZolAccountTile4::drawRect(g, rect);
    }
    std::vector<QRectF> drawn;
};

class AccountTileTest : public ContactListTest {
protected:
    // A tile of the current skin on screen, 360 wide, with an owner.
    std::shared_ptr<AccountTile> showTile(const std::shared_ptr<Account>& account,
                                          std::shared_ptr<AccountTile> tile = nullptr)
    {
        // Without a tile given, the factory makes one of the current skin's class. A test that
        // needs to watch the drawing passes its own.
        if (tile == nullptr)
            tile = AccountTile::tileWithFrame(QRectF(0, 0, 360, 51));
        tile->setFrame(QRectF(0, 40, 360, 51));
        tile->setAccount(account);
        tile->setActionDelegate(owner);
        auto root = std::make_shared<ViewController>();
        show(root);
        root->view()->addSubview(tile);
        // The first painting is over when this returns, so a test that clears its records
        // afterwards sees only later repaints.
        settle();
        return tile;
    }
    // The first row, from the top, where anything is drawn in the columns.
    static int firstInkedRow(const QImage& image, int fromX, int toX)
    {
        // The scan runs row by row from the top, so the first hit is the highest one. The column
        // range excludes toX, and alpha of 40 or less counts as empty, which skips faint edges.
        for (int y = 0; y < image.height(); ++y) {
            for (int x = fromX; x < toX && x < image.width(); ++x) {
                if (qAlpha(image.pixel(x, y)) > 40)
                    return y;
            }
        }
        // No pixel in the range was strong enough. This can't be mistaken for a row, since rows
        // start at 0.
        return -1;
    }

    std::shared_ptr<RecordingOwner> owner = std::make_shared<RecordingOwner>();
};

} // namespace

TEST_F(AccountTileTest, TheSkinSettingChoosesTheTileClassAndTheCellIdentifiers)
{
    struct Case {
        const char* setting; // null: absent
        const char* odd;
        const char* even;
        bool iconLeft;
    };
    // An absent setting and an empty one differ: absent gives the second set of identifiers, while
    // empty falls to the first, as does the unlisted name "Dark".
    const Case cases[] = {
        {nullptr, "cell_odd_2", "cell_even_2", true}, {"Zol", "cell_odd_1", "cell_even_1", false},
        {"Zol2", "cell_odd_2", "cell_even_2", true},  {"Zol3", "cell_odd_3", "cell_even_3", false},
        {"Zol4", "cell_odd_1", "cell_even_1", false}, {"Dark", "cell_odd_1", "cell_even_1", false},
        {"", "cell_odd_1", "cell_even_1", false},
    };
    for (const Case& c : cases) {
        if (c.setting == nullptr)
            defaults().removeObjectForKey(QStringLiteral("skin"));
        else
            setSetting("skin", QString::fromLatin1(c.setting));
        // The cached preferences are dropped in both branches, so the skin read next reflects this
        // case and not the one before.
        Preferences::invalidate();
        const TileSkin& skin = TileSkin::current();
        const char* name = c.setting != nullptr ? c.setting : "(absent)";
        EXPECT_EQ(skin.reuseIdentifier(true), QLatin1String(c.odd)) << name;
        EXPECT_EQ(skin.reuseIdentifier(false), QLatin1String(c.even)) << name;
        EXPECT_EQ(skin.oddReuseIdentifier(), QLatin1String(c.odd)) << name;
        EXPECT_EQ(skin.evenReuseIdentifier(), QLatin1String(c.even)) << name;
        const auto tile = AccountTile::tileWithFrame(QRectF(0, 0, 320, 51));
        // The tile is 320 wide. An icon on the right covers 270 to 318 and text must stop at 266,
        // four points before it. An icon on the left covers 1 to 49, and text may run from 75 to
        // 310.
        EXPECT_EQ(tile->layout().icon, c.iconLeft ? QRectF(1, 1, 48, 48) : QRectF(270, 1, 48, 48)) << name;
        EXPECT_EQ(tile->layout().textX, c.iconLeft ? 75 : 30) << name;
        EXPECT_EQ(tile->layout().rightLimit, c.iconLeft ? 310 : 266) << name;
        EXPECT_EQ(tile->tileRowHeight(), 51) << name;
        // The same tile is switched after its plain height was checked, so the 4 extra points come
        // from the rounded cell alone.
        tile->setUsedInRoundedTableCell(true);
        EXPECT_EQ(tile->tileRowHeight(), 55) << name;
        EXPECT_FALSE(tile->isOpaque()) << "a tile in a rounded cell lets the cell show";
    }
    // Tiles made before a change keep their class; new ones take the new skin's.
    setSetting("skin", QStringLiteral("Zol3"));
    // This tile is held across the next change of skin. Its text still starts at 30 afterwards,
    // while a tile made under Zol2 starts at 75.
    const auto before = AccountTile::tileWithFrame(QRectF(0, 0, 320, 51));
    setSetting("skin", QStringLiteral("Zol2"));
    EXPECT_EQ(before->layout().textX, 30);
    EXPECT_EQ(AccountTile::tileWithFrame(QRectF(0, 0, 320, 51))->layout().textX, 75);
}

TEST_F(AccountTileTest, TheBylineIsTheInvitationTheUserNameOrTheStatus)
{
    const auto jabber = account(ServiceJabber, QStringLiteral("me@example.org"));
    const auto pat = contact(jabber, QStringLiteral("pat@example.org"), ModeAway, {}, QStringLiteral("Pat"),
                             QStringLiteral("At lunch"));
    const auto quinn = contact(jabber, QStringLiteral("quinn@example.org"), ModeAvailable);
    const auto rae = contact(jabber, QStringLiteral("rae@example.org"), ModeOffline);
    // The blocked contact is built by hand, because the flag has to be set before the account is
    // registered with the user.
    auto blocked = std::make_shared<BuddyAccount>(jabber, QStringLiteral("sam@example.org"));
    blocked->setBlocked(true);
    user().updateBuddyAccountForKey(blocked->key(), blocked);
    const auto invite = std::make_shared<ChatRoomInvite>(jabber, QStringLiteral("pat@example.org"),
                                                         QStringLiteral("room@conference.example.org"),
                                                         QStringLiteral("join us"), QStringLiteral("t1"));
    struct Case {
        std::shared_ptr<Account> account;
        bool username;
        bool timestamp;
        QString byline;
    };
    // The cases also settle which text wins. An invitation keeps its text even with both flags on.
    // For Pat the user name replaces "At lunch" when asked for, and the time line replaces it with
    // "..." while there is no chat.
    const Case cases[] = {
        {pat, false, false, QStringLiteral("At lunch")},
        {pat, true, false, QStringLiteral("pat@example.org")},
        {quinn, false, false, QString()}, // no status text: the name moves down
        {rae, false, false, QString()},
        {blocked, false, false, QStringLiteral("Blocked")},
        {invite, false, false, QStringLiteral("Group chat invitation")},
        {invite, true, true, QStringLiteral("Group chat invitation")},
        {pat, false, true, QStringLiteral("...")}, // no chat yet
    };
    for (const Case& c : cases) {
        // A fresh tile per case keeps flags from carrying over to the next one.
        const auto tile = AccountTile::tileWithFrame(QRectF(0, 0, 320, 51));
        tile->setAccount(c.account);
        tile->setAlwaysShowUsername(c.username);
        tile->setShowChatTimestampByline(c.timestamp);
        EXPECT_EQ(tile->displayByline(), c.byline) << c.account->key().toStdString();
    }
}

TEST_F(AccountTileTest, ServiceIconsFollowTheMetaSettingAndThePersonsOnlineContacts)
{
    // The card lists one name for each of three services, which is what ties the three contacts
    // made below to a single person.
    writeCard(QStringLiteral("pat"), QStringLiteral("Pat Smith"),
              {QStringLiteral("X-AIM:PatSmith"), QStringLiteral("X-JABBER:pat@jabber.example"),
               QStringLiteral("X-MSN:pat@msn.example")});
    readCards();
    const auto aim = account(ServiceAIM, QStringLiteral("me"));
    const auto jabber = account(ServiceJabber, QStringLiteral("me@jabber.example"));
    const auto msn = account(ServiceMSN, QStringLiteral("me@msn.example"));
    contact(aim, QStringLiteral("PatSmith"), ModeAvailable);
    // This contact is assembled by hand, since it needs both a resource and the mark set by
    // setPelluneUser before it is registered.
    auto pellune = std::make_shared<BuddyAccount>(jabber, QStringLiteral("pat@jabber.example"));
    pellune->setOnline(true);
    pellune->addResource(QStringLiteral("phone"), ModeAway);
    pellune->setPelluneUser(true);
    user().updateBuddyAccountForKey(pellune->key(), pellune);
    const auto patMsn = contact(msn, QStringLiteral("pat@msn.example"), ModeAvailable);
    const auto offline = contact(aim, QStringLiteral("rae"), ModeOffline);
    // The person is reached through one of its contacts. A null here would mean the card was not
    // matched, and the person case below would be meaningless.
    const std::shared_ptr<Account> person = patMsn->ABPerson();
    ASSERT_NE(person, nullptr);

    struct Case {
        const char* what;
        std::shared_ptr<Account> account;
        bool metaView;
        bool alwaysShowService;
        // Icons counts the images and slots counts the places reserved beside the name. The two
        // differ for the person: three icons but four slots, so at 20 points each the name gives
        // up 80 points and not 60.
        int icons;
        int slots;
    };
    // With the meta view on, an offline contact shows no service icon unless the tile is told to
    // show it always. With the view off, the same contact keeps its icon.
    const Case cases[] = {
        {"person with three online contacts, one on the maker's service", person, true, false, 3, 4},
        {"online contact", patMsn, true, false, 1, 1},
        {"offline contact, meta on", offline, true, false, 0, 0},
        {"offline contact, meta on, service always shown", offline, true, true, 1, 1},
        {"offline contact, meta off", offline, false, false, 1, 1},
    };
    for (const Case& c : cases) {
        // The setting is changed before the tile is made and given its account, so every value
        // read below was worked out under it.
        setFlag("metaContact", c.metaView);
        const auto tile = AccountTile::tileWithFrame(QRectF(0, 0, 320, 51));
        tile->setAccount(c.account);
        tile->setAlwaysShowService(c.alwaysShowService);
        EXPECT_EQ(int(tile->serviceIcons().size()), c.icons) << c.what;
        EXPECT_EQ(tile->serviceIconSlots(), c.slots) << c.what << ": the name leaves 20 points per slot";
    }
}

TEST_F(AccountTileTest, AnEmptyBylineMovesTheNameDown)
{
    const auto jabber = account(ServiceJabber, QStringLiteral("me@example.org"));
    const auto withStatus = contact(jabber, QStringLiteral("pat@example.org"), ModeAway, {},
                                    QStringLiteral("Pat"), QStringLiteral("At lunch"));
    const auto without =
        contact(jabber, QStringLiteral("quinn@example.org"), ModeAvailable, {}, QStringLiteral("Quinn"));
    int tops[2] = {};
    int i = 0;
    // The order matters: index 0 is the row with a status text and index 1 the one without.
    for (const auto& who : {withStatus, without}) {
        const auto tile = AccountTile::tileWithFrame(QRectF(0, 0, 320, 51));
        tile->setUsedInRoundedTableCell(true); // clear, so only the drawing has ink
        tile->setAccount(who);
        const QImage image = tile->renderImage(1).toQImage();
        // Columns 90 to 249 avoid the icon in both layouts, which ends at 49 on the left or starts
        // at 270 on the right. The first ink found is therefore text.
        tops[i++] = firstInkedRow(image, 90, 250);
    }
    // The letters may begin a little below the line's top at 6, so a range is accepted. The
    // difference checked next needs no such margin, because the same gap sits above both names: 15
    // - 6 = 9.
    EXPECT_GE(tops[0], 6);
    EXPECT_LT(tops[0], 15);
    EXPECT_EQ(tops[1] - tops[0], 9) << "the name starts at y 15 instead of 6";
}

TEST_F(AccountTileTest, AnIconChangeRepaintsTheIconOnlyAndAPresenceChangeTheWholeRow)
{
    setSetting("skin", QStringLiteral("Zol2"));
    const auto jabber = account(ServiceJabber, QStringLiteral("me@example.org"));
    const auto pat = contact(jabber, QStringLiteral("pat@example.org"), ModeAvailable);
    const auto other = contact(jabber, QStringLiteral("quinn@example.org"), ModeAvailable);
    // The tile is constructed directly and so keeps the layout of its base class, whatever the
    // skin setting says. Expected areas are therefore read from the tile itself.
    auto recording = std::make_shared<DrawRecordingTile>(QRectF(0, 0, 360, 51));
    showTile(pat, recording);

    recording->drawn.clear();
    // Only the icon notice is sent. If the tile repainted its whole row for it, one of the
    // recorded areas would be larger than the icon's.
    pat->postBuddyIconChange();
    ASSERT_TRUE(ptest::waitUntil([&] { return !recording->drawn.empty(); }));
    for (const QRectF& rect : recording->drawn)
        EXPECT_EQ(rect, recording->layout().icon);

    recording->drawn.clear();
    other->postBuddyStateChange();
    setMode(pat, ModeAway);
    ASSERT_TRUE(ptest::waitUntil([&] { return !recording->drawn.empty(); }));
    // Just the last area is compared, as a smaller repaint may come before the full one.
    EXPECT_EQ(recording->drawn.back(), recording->bounds());

    // A person's row follows the presence of each of its contacts.
    writeCard(QStringLiteral("rae"), QStringLiteral("Rae Kim"), {QStringLiteral("X-JABBER:rae@example.org")});
    readCards();
    const auto rae = contact(jabber, QStringLiteral("rae@example.org"), ModeAvailable);
    ASSERT_NE(rae->ABPerson(), nullptr);
    // The tile now shows the person while the change below is made on the contact, so a repaint
    // proves that the tile follows the contacts behind a person.
    recording->setAccount(rae->ABPerson());
    settle();
    recording->drawn.clear();
    setMode(rae, ModeAway);
    ASSERT_TRUE(ptest::waitUntil([&] { return !recording->drawn.empty(); }));

    // A tile shown for another account no longer follows the first one.
    recording->setAccount(other);
    // Switching the account causes a repaint of its own. It has to be finished before the record
    // is cleared, or it would look like a reaction to Pat.
    settle();
    recording->drawn.clear();
    pat->postBuddyStateChange();
    // Nothing is expected to happen, so there is no condition to wait for. Pending events are run
    // and the record must still be empty.
    settle();
    EXPECT_TRUE(recording->drawn.empty());
}

TEST_F(AccountTileTest, TapsDoubleTapsAndTheMenuReachTheOwner)
{
    const auto jabber = account(ServiceJabber, QStringLiteral("me@example.org"));
    const auto pat = contact(jabber, QStringLiteral("pat@example.org"), ModeAvailable);
    const auto tile = showTile(pat);

    click(*tile);
    // The action is waited for and not expected straight after the click, because it may be
    // delivered later.
    ASSERT_TRUE(ptest::waitUntil([&] { return owner->main.size() == 1; }));
    EXPECT_EQ(owner->main[0], pat);
    EXPECT_TRUE(owner->accessory.empty());

    ptest::spin(std::chrono::milliseconds(800)); // past the lockout after a single tap
    doubleClick(*tile);
    ASSERT_TRUE(ptest::waitUntil([&] { return owner->accessory.size() == 1; }));
    settle();
    // The count still stands at 1 from the single tap above, so neither half of the double tap was
    // reported as a main action.
    EXPECT_EQ(owner->main.size(), 1u) << "the double tap's first tap does not open the chat";

    // A right-click offers Chat and Info; Info is the accessory action.
    rightClick(*tile);
    MenuController& menu = MenuController::sharedMenuController();
    ASSERT_TRUE(menu.isMenuVisible());
    EXPECT_EQ(menu.shownTitles(), (std::vector<QString>{QStringLiteral("Chat"), QStringLiteral("Info")}));
    // This is the second accessory action, after the one from the double tap. The record is never
    // cleared in this test, so each count includes the earlier steps.
    clickMenuCommand(QStringLiteral("Info"));
    ASSERT_TRUE(ptest::waitUntil([&] { return owner->accessory.size() == 2; }));
    EXPECT_FALSE(menu.isMenuVisible());

    // Holding the press opens the same menu, and its release is no tap.
    QTest::mousePress(window->widget(), Qt::LeftButton, {}, centerOf(*tile));
    ASSERT_TRUE(ptest::waitUntil([&] { return menu.isMenuVisible(); }));
    QTest::mouseRelease(window->widget(), Qt::LeftButton, {}, centerOf(*tile));
    settle();
    // A tap reported late would still arrive within this time and raise the count. The menu stays
    // open meanwhile, for Chat to be chosen from it next.
    ptest::spin(std::chrono::milliseconds(300));
    EXPECT_EQ(owner->main.size(), 1u);
    // Chat is the main action, so it lands in the same record as a single tap.
    clickMenuCommand(QStringLiteral("Chat"));
    ASSERT_TRUE(ptest::waitUntil([&] { return owner->main.size() == 2; }));
}

TEST_F(AccountTileTest, AnOwnerWithoutTheMenuAFailingOwnerAndAnEditingTile)
{
    const auto jabber = account(ServiceJabber, QStringLiteral("me@example.org"));
    const auto pat = contact(jabber, QStringLiteral("pat@example.org"), ModeAvailable);
    const auto tile = showTile(pat);

    owner->hideMenu = true;
    // The flag is read when the menu is asked for, so setting it after the tile was shown is
    // enough.
    rightClick(*tile);
    EXPECT_FALSE(MenuController::sharedMenuController().isMenuVisible());

    // An exception from the owner is logged and goes no further.
    owner->throws = true;
    click(*tile);
    // The owner records before it throws, so a count of 1 shows the call was made, and reaching
    // the next line shows the exception did not escape.
    ASSERT_TRUE(ptest::waitUntil([&] { return owner->main.size() == 1; }));
    owner->throws = false;

    tile->setEditing(true);
    // The pause lets the lockout after the previous tap run out. Otherwise the click could be
    // ignored for that reason and the editing check would prove nothing.
    ptest::spin(std::chrono::milliseconds(800));
    click(*tile);
    ptest::spin(std::chrono::milliseconds(400));
    EXPECT_EQ(owner->main.size(), 1u) << "an editing tile takes no taps";

    // Without an owner taps do nothing.
    tile->setEditing(false);
    // Editing is switched off first, so the missing owner is the only thing left that keeps the
    // count at 1.
    tile->setActionDelegate({});
    click(*tile);
    ptest::spin(std::chrono::milliseconds(400));
    EXPECT_EQ(owner->main.size(), 1u);
}
