/*
 * Checks the heading that shows an account's icon, name, status and service, by placing it in a
 * window and reading the frames, texts and alpha values of its parts. The heading takes its
 * content from the account it is given and reads it again on reloadData, on setAccount and when a
 * state notice for that account is posted. The status parts stay in the view and are hidden with
 * an alpha of 0.
 */
#include "../platform_ui/ControllerTestSupport.h"

#include "model/ABPersonObject.h"
#include "model/BuddyAccount.h"
#include "model/Icon.h"
#include "model/Resource.h"
#include "model/User.h"
#include "model/UserAccount.h"
#include "platform/core/NotificationCenter.h"
#include "platform/ui/ActivityIndicator.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screenshot.h"
#include "screenkit/AccountInfoHeadingView.h"

#include <QBuffer>
#include <QImage>

namespace {

// Encodes a plain picture as PNG in memory. Its size is what matters to the tests, as the heading
// fits an icon into a square of 64.
QByteArray pngOfSize(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(qRgb(40, 120, 200));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Resets the shared user before and after each test, so accounts from one test can't turn up in
// the next. The reset runs inside the base class's setup and teardown, after the one and before
// the other.
class AccountHeadingTest : public ctest::WindowTest {
protected:
    void SetUp() override
    {
        ctest::WindowTest::SetUp();
        User::resetForTesting();
    }
    void TearDown() override
    {
        User::resetForTesting();
        ctest::WindowTest::TearDown();
    }

    // Each call adds another heading to the window, so a test that calls this in a loop has to
    // remove the old one. The width is a parameter because the margin depends on it.
    std::shared_ptr<AccountInfoHeadingView> show(const std::shared_ptr<Account>& account,
                                                 std::int32_t service, qreal width)
    {
        auto heading = std::make_shared<AccountInfoHeadingView>(account, service, nullptr);
        heading->setFrame(QRectF(0, 0, width, AccountInfoHeadingView::kHeight));
        heading->setBackgroundColor(Color::lightGrayColor());
        window->addSubview(heading);
        settle();
        return heading;
    }
};

TEST_F(AccountHeadingTest, ANewAccountShowsTheDimNoIconPictureTheServiceAndNoStatus)
{
    auto heading = show(nullptr, ServiceJabber, 320);
    EXPECT_TRUE(heading->isShowingNoIcon());
    EXPECT_FLOAT_EQ(heading->buddyIconView()->layer().shadowOpacity(), 0.3f);
    EXPECT_EQ(heading->displayNameLabel()->frame().y(), 26);
    EXPECT_EQ(heading->displayNameLabel()->text(), QString());
    EXPECT_EQ(heading->statusLabel()->alpha(), 0);
    EXPECT_EQ(heading->statusImage()->alpha(), 0);
    EXPECT_FALSE(heading->serviceImage()->image().isNull());
    // Right aligned with a margin of 10: a picture 32 wide in a view of 320 starts at x 278.
    EXPECT_EQ(heading->serviceImage()->frame(), QRectF(320 - 32 - 10, 16, 32, 32));
    // Drawn though the heading was made before it was on screen.
    const QImage reflection = heading->reflection()->image().qimage();
    ASSERT_FALSE(reflection.isNull());
    EXPECT_GT(qAlpha(reflection.pixel(reflection.width() / 2, 1)), 0) << "the icon's reflection is drawn";
    EXPECT_DOUBLE_EQ(heading->reflection()->alpha(), 0.6);
}

TEST_F(AccountHeadingTest, AnOwnAccountShowsItsNameAndStatusAndFollowsOnlyItsOwnNotices)
{
    auto me = user().userIMAccountFromService(ServiceAIM, QStringLiteral("alice"));
    me->setNickname(QStringLiteral("Alice at home"));
    me->updateStatus(ModeAway, QStringLiteral("Out for lunch"));
    auto other = user().userIMAccountFromService(ServiceAIM, QStringLiteral("bob"));
    auto heading = show(me, ServiceAIM, 320);
    EXPECT_EQ(heading->displayNameLabel()->text(), QStringLiteral("Alice at home"));
    EXPECT_EQ(heading->displayNameLabel()->frame().y(), 30);
    EXPECT_EQ(heading->statusLabel()->text(), QStringLiteral("Out for lunch"));
    EXPECT_EQ(heading->statusLabel()->alpha(), 1);
    EXPECT_FALSE(heading->statusImage()->image().isNull());

    // A notice for another account changes nothing; one for the shown account reloads.
    me->setNickname(QStringLiteral("Alice at work"));
    // The nickname has changed already, so the old name still on screen shows that the change
    // alone isn't enough and that notices are told apart by account.
    BuddyStateChangeNotification.post(other);
    EXPECT_EQ(heading->displayNameLabel()->text(), QStringLiteral("Alice at home"));
    BuddyStateChangeNotification.post(std::static_pointer_cast<Account>(me));
    EXPECT_EQ(heading->displayNameLabel()->text(), QStringLiteral("Alice at work"));

    // A long status line keeps up to two lines' height.
    me->updateStatus(ModeDND,
                     QStringLiteral("In a meeting about the quarterly numbers until late in the afternoon, "
                                    "then travelling home"));
    heading->reloadData();
    // More than 20 shows that the text has wrapped, and 38 is the most its two lines may take.
    EXPECT_GT(heading->statusLabel()->frame().height(), 20);
    EXPECT_LE(heading->statusLabel()->frame().height(), 38);
    Screenshot::save(*window, QStringLiteral("account-heading-long-status"));
}

TEST_F(AccountHeadingTest, IconsAreFittedAndTheMarginFollowsTheWidth)
{
    struct Case {
        const char* what;
        int iconWidth, iconHeight;
        qreal viewWidth;
        QRectF iconFrame;
    };
    // An icon is scaled to fit 64 by 64 and centred there. For 100 by 50 the factor is 0.64, which
    // gives 64 by 32, and y becomes 15 + (64 - 32) / 2 = 31.
    const Case cases[] = {
        {"a small icon grows to the square", 40, 40, 320, QRectF(10, 15, 64, 64)},
        {"a wide icon keeps its shape", 100, 50, 320, QRectF(10, 31, 64, 32)},
        {"at 400 the margin is 10", 64, 64, 400, QRectF(10, 15, 64, 64)},
        {"past 400 the margin is 30", 64, 64, 401, QRectF(30, 15, 64, 64)},
    };
    for (const Case& c : cases) {
        User::resetForTesting();
        auto me = user().userIMAccountFromService(ServiceAIM, QStringLiteral("alice"));
        me->setIcon(std::make_shared<Icon>(QStringLiteral("h1"), pngOfSize(c.iconWidth, c.iconHeight)));
        auto heading = show(me, ServiceAIM, c.viewWidth);
        EXPECT_FALSE(heading->isShowingNoIcon()) << c.what;
        EXPECT_EQ(heading->buddyIconView()->frame(), c.iconFrame) << c.what;
        EXPECT_FLOAT_EQ(heading->buddyIconView()->layer().shadowOpacity(), 0.5f) << c.what;
        // The bottom of a QRectF is y plus height, so the reflection starts at 81 under a square
        // icon and at 65 under the wide one.
        EXPECT_EQ(heading->reflection()->frame().y(), c.iconFrame.bottom() + 2) << c.what;
        EXPECT_EQ(heading->spinner()->center(), heading->buddyIconView()->frame().center()) << c.what;
        heading->removeFromSuperview();
    }
}

TEST_F(AccountHeadingTest, AnAddressBookPersonShowsNoStatusLineAndAContactDoes)
{
    auto person = std::make_shared<ABPersonObject>();
    auto heading = show(person, ServiceAddressBook, 320);
    EXPECT_EQ(heading->statusLabel()->alpha(), 0);
    EXPECT_EQ(heading->statusImage()->alpha(), 0);

    auto contact = std::make_shared<BuddyAccount>(
        user().userIMAccountFromService(ServiceAIM, QStringLiteral("me")), QStringLiteral("bob"));
    // Gives the same heading another account, so the status parts hidden for the person have to
    // come back.
    heading->setAccount(contact);
    EXPECT_EQ(heading->statusLabel()->alpha(), 1);
    EXPECT_EQ(heading->displayNameLabel()->text(), QStringLiteral("bob"));
}

TEST_F(AccountHeadingTest, TheIconActionIsTheOwnersAndCanBeTakenAway)
{
    auto me = user().userIMAccountFromService(ServiceAIM, QStringLiteral("alice"));
    auto heading = show(me, ServiceAIM, 320);
    int taps = 0;
    heading->setIconTarget([&taps] { ++taps; });
    clickView(heading->buddyIconView());
    EXPECT_EQ(taps, 1);
    // A null action takes the old one away and must not be called itself, so the next click
    // changes nothing.
    heading->setIconTarget(nullptr);
    clickView(heading->buddyIconView());
    EXPECT_EQ(taps, 1);
}

} // namespace
