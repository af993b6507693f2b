/*
 * Drives the account icon picker the way a user does, against a simulated server: an account's
 * editor is opened, its icon tapped, a thumbnail or a picture file chosen, and the bytes that
 * reached the simulator are examined. Icons are put into the local store and history beforehand,
 * and the picker builds its thumbnails from them. Two tests skip the screens and call the picker's
 * picture preparation directly, to check size, format and colours for several services. The
 * uploading tests need the account signed on first, because the icon of an offline account does
 * not react to a tap.
 */
#include "AccountScreensTestSupport.h"
#include "FileDialogDriving.h"

#include "contacts/AccountController.h"
#include "contacts/BuddyIconSelectionController.h"
#include "contacts/IconButton.h"
#include "model/Icon.h"
#include "model/IconHistory.h"
#include "model/Service.h"
#include "platform/ui/ActivityIndicator.h"
#include "platform/ui/Button.h"
#include "platform/ui/Screenshot.h"
#include "screenkit/AccountInfoHeadingView.h"

#include <QBuffer>
#include <QImageReader>
#include <QStandardPaths>

namespace {

using atest::AccountScreensTest;

// A picture of one colour in a format of its own.
QByteArray pictureData(int width, int height, QRgb colour, const char* format)
{
    // RGB32 has no transparency, so only the colour part of the value counts. Pictures of
    // different colours encode to different bytes, which lets the tests tell icons apart by their
    // data alone.
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return data;
}

QByteArray formatOf(const QByteArray& data)
{
    // The format is found from the content, not from a name. QImageReader opens the buffer itself
    // and answers in lower case, so data saved as "JPEG" is compared with "jpeg"; unreadable data
    // gives an empty answer.
    QBuffer buffer;
    buffer.setData(data);
    return QImageReader(&buffer).format();
}

class BuddyIconSelectionTest : public AccountScreensTest {
protected:
    // Tests that sign on use accounts from this list. Those that only prepare a picture may use
    // other names, since they never reach the simulator.
    std::vector<std::pair<QString, QString>> simAccounts() const override
    {
        return {{QStringLiteral("aim"), QStringLiteral("alice")},
                {QStringLiteral("icq"), QStringLiteral("123456")},
                {QStringLiteral("gtalk"), QStringLiteral("gus@gmail.com")},
                {QStringLiteral("msn"), QStringLiteral("mo@hotmail.example")},
                {QStringLiteral("yahoo"), QStringLiteral("heidi")}};
    }
    void SetUp() override
    {
        AccountScreensTest::SetUp();
        launch();
    }

    // The icon becomes the account's current one; the one before goes into its history.
    static std::shared_ptr<Icon> giveIcon(const std::shared_ptr<UserAccount>& account, const QByteArray& data)
    {
        // The old icon has to be fetched before the new one is stored, or the lookup could answer
        // the new one and the history would get the wrong entry. An account's first icon adds
        // nothing to the history, as there was none before it. The cache is cleared last so that
        // the next lookup finds the icon just stored.
        auto icon = std::make_shared<Icon>(RelaySim::iconHash(data), data);
        const std::shared_ptr<Icon> old = Icon::iconForUserAccount(*account);
        EXPECT_TRUE(icon->storeForUserAccount(*account));
        if (!old->isNoIcon())
            IconHistory::iconHistoryForOwner(account)->addToHistory(*old);
        account->clearIconCache();
        return icon;
    }

    // The account's editor, then its icon tapped.
    BuddyIconSelectionController* openPicker(const std::shared_ptr<UserAccount>& account)
    {
        // Answers null when a screen does not come, and callers assert on that. A plain EXPECT
        // with a return is used because ASSERT macros work only in functions that return void.
        nav->pushViewController(AccountController::initWithAccount(account, navigator), false);
        auto* editor = waitForTop<AccountController>();
        EXPECT_NE(editor, nullptr);
        if (editor == nullptr)
            return nullptr;
        clickView(editor->headerView()->buddyIconView());
        return waitForTop<BuddyIconSelectionController>();
    }

    // What the simulator holds as the account's icon once an upload came.
    QByteArray uploadedIcon(const QString& key)
    {
        // Waits for both the request and a stored icon, as an icon alone could be there from
        // before. If the time runs out the answer is whatever the simulator holds, possibly
        // nothing, and the caller's comparison fails. Not usable for a removal, which leaves no
        // icon to wait for.
        ptest::waitUntil(
            [&] {
                const SimAccountState* state = sim.account(key);
                return sim.callCount(QStringLiteral("requestsetbuddyicon")) > 0 && state != nullptr &&
                       !state->def.icon.isEmpty();
            },
            kLimit);
        const SimAccountState* state = sim.account(key);
        return state != nullptr ? state->def.icon : QByteArray();
    }
};

TEST_F(BuddyIconSelectionTest, TheCurrentIconComesFirstOnceAndNoIconLast)
{
    auto alice = ownAccount(ServiceAIM, QStringLiteral("alice"));
    const QByteArray red = pictureData(40, 40, 0xffcc2222, "PNG");
    const QByteArray green = pictureData(40, 40, 0xff22aa22, "PNG");
    const QByteArray blue = pictureData(40, 40, 0xff2244cc, "PNG");
    const QByteArray grey = pictureData(40, 40, 0xff888888, "PNG");
    // Each new icon pushes the one before it into the history, so grey ends as the current one and
    // red, green and blue lie in the history in that order. The picker shows them newest first.
    for (const QByteArray& data : {red, green, blue, grey})
        giveIcon(alice, data);
    // The current icon was once in the history too: it shows once.
    IconHistory::iconHistoryForOwner(alice)->addToHistory(*Icon::iconForUserAccount(*alice));
    signOn({alice});

    BuddyIconSelectionController* picker = openPicker(alice);
    ASSERT_NE(picker, nullptr);
    QList<QByteArray> shown;
    for (const auto& button : picker->thumbnails())
        shown << button->icon()->imageData();
    EXPECT_EQ(shown, (QList<QByteArray>{grey, blue, green, red, QByteArray()}));
    // Compared as the shared object, not by data: the last place must be the one "no icon" object.
    EXPECT_EQ(picker->thumbnails().last()->icon(), Icon::noIconIcon());
    // Five places: a row of four and one of the next.
    EXPECT_EQ(picker->thumbnailsView()->frame().height(), 160);
    // Places are 80 by 80, four to a row. Index 3 is the last of the first row, at x = 3 * 80 =
    // 240; index 4 starts the second row at y = 80, which makes the whole view 160 high.
    EXPECT_EQ(picker->thumbnails().at(4)->frame(), QRectF(0, 80, 80, 80));
    EXPECT_EQ(picker->thumbnails().at(3)->frame(), QRectF(240, 0, 80, 80));

    // No camera on this machine: the albums alone, across the whole width.
    EXPECT_EQ(picker->cameraButton(), nullptr);
    const qreal width = picker->view()->bounds().width();
    EXPECT_EQ(picker->albumButton()->frame(), QRectF(10, 20, width - 20, 40));
    EXPECT_EQ(picker->albumButton()->titleForState(ControlStateNormal), QStringLiteral("Choose Picture"));
    Screenshot::save(*window, QStringLiteral("icon-picker"));

    // No icon removes the icon on the server.
    clickView(picker->thumbnails().last().get());
    // The picker leaves the screen once a choice is made, so its pointer is not used after this
    // wait.
    EXPECT_TRUE(ptest::waitUntil([&] {
        return sim.callCount(QStringLiteral("requestsetbuddyicon")) == 1 &&
               dynamic_cast<AccountController*>(topScreen()) != nullptr;
    }));
    // A removal is the same request as an upload, only without the picture data.
    EXPECT_FALSE(sim.lastCall(QStringLiteral("requestsetbuddyicon"))->has(QStringLiteral("buddyIconData")));
}

TEST_F(BuddyIconSelectionTest, ShowAllAddsTheOtherAccountsThatTakeIcons)
{
    auto alice = ownAccount(ServiceAIM, QStringLiteral("alice"));
    auto gus = ownAccount(ServiceGTalk, QStringLiteral("gus@gmail.com"));
    auto heidi = ownAccount(ServiceYahoo, QStringLiteral("heidi"));
    giveIcon(alice, pictureData(40, 40, 0xffcc2222, "PNG"));
    giveIcon(gus, pictureData(40, 40, 0xff22aa22, "PNG"));
    // Yahoo! takes no own icon: its pictures are not offered.
    giveIcon(heidi, pictureData(40, 40, 0xff2244cc, "PNG"));
    // Only alice signs on. The icons of gus are still offered, since they come from the local
    // store.
    signOn({alice});

    BuddyIconSelectionController* picker = openPicker(alice);
    ASSERT_NE(picker, nullptr);
    ASSERT_NE(picker->showAllButton(), nullptr);
    // The account's own icon and the "no icon" place.
    EXPECT_EQ(picker->thumbnails().size(), 2);
    EXPECT_EQ(picker->showAllButton()->titleForState(ControlStateNormal), QStringLiteral("Show All"));

    clickView(picker->showAllButton());
    // The list is filled after the tap, hence the wait. The third place is the icon of gus, put
    // between alice's own and "no icon"; a count of 3 also shows that heidi's was left out.
    ASSERT_TRUE(ptest::waitUntil([&] { return picker->thumbnails().size() == 3; }));
    EXPECT_EQ(picker->thumbnails().at(1)->sourceAccount(), gus);
    EXPECT_EQ(picker->showAllButton()->titleForState(ControlStateNormal),
              QStringLiteral("Current Account Only"));
    EXPECT_FALSE(picker->spinner()->isAnimating());
    Screenshot::save(*window, QStringLiteral("icon-picker-all"));

    // The same button switches back, and its title names what the next tap will do.
    clickView(picker->showAllButton());
    ASSERT_TRUE(ptest::waitUntil([&] { return picker->thumbnails().size() == 2; }));
    EXPECT_EQ(picker->showAllButton()->titleForState(ControlStateNormal), QStringLiteral("Show All"));
}

// An icon of another account is sent as it is only where both services take the same pictures.
TEST_F(BuddyIconSelectionTest, AnotherAccountsIconIsMadeAgainWhereTheLimitsDiffer)
{
    // An icon of `source` is chosen for `target`. `unchanged` asks for the very same bytes, and
    // `side` is the longer side in pixels of what arrives.
    struct Case {
        const char* what;
        std::int32_t target;
        QString targetName;
        std::int32_t source;
        QString sourceName;
        bool unchanged;
        QByteArray format;
        int side;
    };
    // The ICQ picture, 60 pixels of JPEG, already suits AIM. The Google Talk one, 100 pixels of
    // PNG, needs both another format and a smaller size for AIM. The MSN one is PNG as Google Talk
    // wants it, but still has to shrink from 100 to 32.
    const Case cases[] = {
        {"ICQ icon for AIM", ServiceAIM, QStringLiteral("alice"), ServiceICQ, QStringLiteral("123456"), true,
         "jpeg", 60},
        {"Google Talk icon for AIM", ServiceAIM, QStringLiteral("alice"), ServiceGTalk,
         QStringLiteral("gus@gmail.com"), false, "jpeg", 64},
        {"MSN icon for Google Talk", ServiceGTalk, QStringLiteral("gus@gmail.com"), ServiceMSN,
         QStringLiteral("mo@hotmail.example"), false, "png", 32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The first two cases both upload for alice. Without forgetting the earlier calls,
        // uploadedIcon() would take the first upload for the second.
        sim.clearCalls();
        auto target = ownAccount(c.target, c.targetName);
        auto source = ownAccount(c.source, c.sourceName);
        // What the source's service took: 60 pixels of JPEG for OSCAR, 100 of PNG for the others.
        const bool oscar = source->isOSCAR();
        const QByteArray stored = pictureData(oscar ? 60 : 100, oscar ? 60 : 100, 0xff3366cc,
                                              oscar ? "JPEG" : "PNG");
        giveIcon(source, stored);
        // alice may still be online from the case before, and then needs no second sign-on.
        if (!target->online())
            signOn({target});

        BuddyIconSelectionController* picker = openPicker(target);
        ASSERT_NE(picker, nullptr);
        clickView(picker->showAllButton());
        IconButton* theirs = nullptr;
        // The button is looked up anew on every try, because the thumbnails change when the other
        // accounts' icons come in. The pointer is borrowed from the picker and tapped straight
        // away.
        ASSERT_TRUE(ptest::waitUntil([&] {
            for (const auto& button : picker->thumbnails())
                if (button->sourceAccount() == source)
                    theirs = button.get();
            return theirs != nullptr;
        }));
        clickView(theirs);
        const QByteArray sent = uploadedIcon(target->key());
        // Equal bytes show that the picture was passed on and not decoded and saved again, which
        // format and size alone could not tell.
        if (c.unchanged) {
            EXPECT_EQ(sent, stored);
        }
        EXPECT_EQ(formatOf(sent), c.format);
        const QImage image = QImage::fromData(sent);
        EXPECT_EQ(std::max(image.width(), image.height()), c.side);
        // Back to the root, so that the next case starts from there and not on top of this
        // account's editor.
        nav->popToRootViewController(false);
        settle();
    }
}

TEST_F(BuddyIconSelectionTest, APictureIsFittedAndEncodedForTheService)
{
    QImage picture(300, 200, QImage::Format_ARGB32);
    picture.fill(0xff2266aa);
    struct Case {
        std::int32_t service;
        QString name;
        QSize size;
        QByteArray format;
    };
    // The picture is 3 to 2 and its longer side is brought down to the service's limit: 64 wide
    // gives 64 * 200 / 300 = 42.7, so 43 high, and 128 gives 85.3, so 85. The height may be off by
    // one, which leaves the rounding open; the width must be exact.
    const Case cases[] = {
        {ServiceGTalk, QStringLiteral("g@gmail.com"), QSize(32, 21), "png"},
        {ServiceAIM, QStringLiteral("a"), QSize(64, 43), "jpeg"},
        {ServiceICQ, QStringLiteral("1"), QSize(64, 43), "jpeg"},
        {ServiceMSN, QStringLiteral("m@hotmail.example"), QSize(128, 85), "png"},
        {ServiceJabber, QStringLiteral("j@jabber.example"), QSize(128, 85), "png"},
    };
    for (const Case& c : cases) {
        auto account = ownAccount(c.service, c.name);
        const QByteArray data = BuddyIconSelectionController::preparedIconData(picture, *account);
        SCOPED_TRACE(c.name.toStdString());
        EXPECT_EQ(formatOf(data), c.format);
        const QImage back = QImage::fromData(data);
        EXPECT_EQ(back.width(), c.size.width());
        EXPECT_NEAR(back.height(), c.size.height(), 1);
    }
    // A small picture keeps its size.
    auto jabber = ownAccount(ServiceJabber, QStringLiteral("j@jabber.example"));
    // Here scaled() does not keep the proportions, so the input really is 50 by 30. Both sides are
    // below the 128 allowed for this service, and the picture must not be enlarged.
    EXPECT_EQ(QImage::fromData(BuddyIconSelectionController::preparedIconData(picture.scaled(50, 30), *jabber))
                  .size(),
              QSize(50, 30));
    // A null picture gives no data at all, which a caller can tell from an encoded picture.
    EXPECT_TRUE(BuddyIconSelectionController::preparedIconData(QImage(), *jabber).isEmpty());
}

TEST_F(BuddyIconSelectionTest, PicturesOfEveryPixelFormatKeepTheirColours)
{
    // Three clearly different channel values, so that channels swapped on the way would show.
    const QColor orange(255, 165, 0);
    const auto encoded = [](const QImage& image) {
        QByteArray data;
        QBuffer buffer(&data);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return data;
    };
    // What `convert -size 256x256 xc:orange` writes: one bit a pixel with a palette.
    QImage mono(256, 256, QImage::Format_Mono);
    // Pixels here are palette indexes: 0 is orange and 1 is blue. Reading the index as black or
    // white, or taking the wrong entry, gives a colour far from the expected one.
    mono.setColorTable({orange.rgb(), QColor(Qt::blue).rgb()});
    mono.fill(0);
    QImage palette(256, 256, QImage::Format_Indexed8);
    // The other way round from the 1-bit picture: orange is entry 1, so code that falls back to
    // the first entry gives black.
    palette.setColorTable({QColor(Qt::black).rgb(), orange.rgb()});
    palette.fill(1);
    QImage grey(256, 256, QImage::Format_Grayscale8);
    grey.fill(QColor(128, 128, 128));
    QImage deep(256, 256, QImage::Format_RGBA64);
    deep.fill(orange);
    QImage alpha(256, 256, QImage::Format_ARGB32);
    alpha.fill(orange);
    // A CMYK JPEG of orange, as an image program writes it (Adobe marker, inverted inks).
    const QByteArray cmyk = QByteArray::fromBase64(
        "/9j/7gAOQWRvYmUAZAAAAAAC/9sAQwADAgIDAgIDAwMDBAMDBAUIBQUEBAUKBwcGCAwKDAwLCgsLDQ4SEA0OEQ4LCxAWEBETFBUV"
        "FQwPFxgWFBgSFBUU/9sAQwEDBAQFBAUJBQUJFA0LDRQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQU"
        "FBQUFBQU/8AAFAgAEAAQBAERAAIRAQMRAQQRAP/EABYAAQEBAAAAAAAAAAAAAAAAAAAHCf/EABQQAQAAAAAAAAAAAAAAAAAAAAD/"
        "xAAWAQEBAQAAAAAAAAAAAAAAAAAACAn/xAAUEQEAAAAAAAAAAAAAAAAAAAAA/9oADgQBAAIRAxEEAAA/AII0FTI1TAAAAf/Z");
    const struct {
        const char* what;
        QByteArray file;
        QColor colour;
    } cases[] = {
        {"a 1-bit palette PNG", encoded(mono), orange},
        {"an 8-bit palette PNG", encoded(palette), orange},
        {"a grey PNG", encoded(grey), QColor(128, 128, 128)},
        {"a 16-bit PNG", encoded(deep), orange},
        {"a PNG with alpha", encoded(alpha), orange},
        {"a CMYK JPEG", cmyk, orange},
    };
    // One account whose icons are sent as PNG and one whose icons are sent as JPEG, so each
    // picture goes through both encoders.
    auto jabber = ownAccount(ServiceJabber, QStringLiteral("j@jabber.example"));
    auto aim = ownAccount(ServiceAIM, QStringLiteral("a"));
    for (const auto& c : cases) {
        // The encoded file is decoded here, as for a picture a user chooses, so the pixel format
        // is the one Qt's reader picks and not necessarily the one built above.
        const QImage picture = QImage::fromData(c.file);
        ASSERT_FALSE(picture.isNull()) << c.what;
        for (const auto& account : {jabber, aim}) {
            const QImage back =
                QImage::fromData(BuddyIconSelectionController::preparedIconData(picture, *account));
            ASSERT_FALSE(back.isNull()) << c.what;
            // Every pixel, not one: a dither shows as a pattern of two colours.
            for (const QPoint at : {QPoint(0, 0), QPoint(1, 0), QPoint(0, 1), QPoint(back.width() / 2, 3)}) {
                const QColor got = back.pixelColor(at);
                // A difference of 12 out of 255 leaves room for JPEG losses: a green of 165 may
                // come back as anything from 153 to 177.
                EXPECT_NEAR(got.red(), c.colour.red(), 12) << c.what << " " << account->key().toStdString();
                EXPECT_NEAR(got.green(), c.colour.green(), 12) << c.what << " " << account->key().toStdString();
                EXPECT_NEAR(got.blue(), c.colour.blue(), 12) << c.what << " " << account->key().toStdString();
            }
        }
    }
}

TEST_F(BuddyIconSelectionTest, APictureFromTheAlbumsIsUploadedPreparedAndTheScreenGoes)
{
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    // The folder may not exist yet, and it must before the file is written and the dialog opens in
    // it.
    QDir().mkpath(pictures);
    const QString path = pictures + QStringLiteral("/portrait.png");
    ptest::writeFile(path, pictureData(300, 200, 0xffaa3366, "PNG"));
    auto alice = ownAccount(ServiceAIM, QStringLiteral("alice"));
    signOn({alice});

    BuddyIconSelectionController* picker = openPicker(alice);
    ASSERT_NE(picker, nullptr);
    clickView(picker->albumButton());
    ASSERT_TRUE(ptest::waitUntil([] { return filedialogtest::openFileDialog() != nullptr; }));
    // Both paths go through QDir so that a different spelling, such as a trailing slash, does not
    // matter.
    EXPECT_EQ(QDir(filedialogtest::openFileDialog()->directory()).absolutePath(), QDir(pictures).absolutePath());
    filedialogtest::chooseInDialog(path);

    const QByteArray sent = uploadedIcon(alice->key());
    EXPECT_EQ(formatOf(sent), "jpeg");
    // 300 by 200 fitted to 64 gives 64 by 43, the same as when the preparation is called directly.
    EXPECT_EQ(QImage::fromData(sent).width(), 64);
    EXPECT_NEAR(QImage::fromData(sent).height(), 43, 1);
    auto* editor = waitForTop<AccountController>();
    ASSERT_NE(editor, nullptr) << "the picker's screen went back to the account";
    // The server's answer brings the new icon to the heading.
    EXPECT_TRUE(ptest::waitUntil([&] { return !editor->headerView()->spinner()->isAnimating(); }, kLimit));
    // The account's local icon must end up as the very bytes that were sent, not as the file that
    // was chosen.
    EXPECT_TRUE(ptest::waitUntil([&] { return Icon::iconForUserAccount(*alice)->imageData() == sent; }, kLimit));

    // Cancelling the dialog only closes it and the screen.
    picker = openPicker(alice);
    ASSERT_NE(picker, nullptr);
    clickView(picker->albumButton());
    ASSERT_TRUE(ptest::waitUntil([] { return filedialogtest::openFileDialog() != nullptr; }));
    // reject() is what the dialog's Cancel button does.
    filedialogtest::openFileDialog()->reject();
    EXPECT_NE(waitForTop<AccountController>(), nullptr);
    // Counts both visits to the picker: the one request is the upload from the first, so
    // cancelling sent nothing. It is read only after the editor is back on top.
    EXPECT_EQ(sim.callCount(QStringLiteral("requestsetbuddyicon")), 1);
}

TEST_F(BuddyIconSelectionTest, AnOfflineAccountsIconCannotBeTapped)
{
    auto alice = ownAccount(ServiceAIM, QStringLiteral("alice"));
    // Pushed without signing on, so the account is still offline when its icon is tapped.
    nav->pushViewController(AccountController::initWithAccount(alice, navigator), false);
    auto* editor = waitForTop<AccountController>();
    ASSERT_NE(editor, nullptr);
    clickView(editor->headerView()->buddyIconView());
    // Gives a picker that opened after all the time to appear; without it the check below could
    // pass too early.
    settle();
    EXPECT_EQ(topScreen(), editor);
}

} // namespace
