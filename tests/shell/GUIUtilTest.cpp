/*
 * Checks the shell's helpers for alerts, action sheets, icons, badges, table cells, keyboard
 * geometry and the closing of edit screens. Helpers that just compute something are run through
 * tables of cases and judged by what they return. The others run in a window fixture: a test acts,
 * calls settle, and then looks at what is on screen, answering alerts and sheets by the title of a
 * button. Some helpers keep state between calls, such as the icon caches, the recorded keyboard
 * heights and the installed error port, so tests that touch it reset it or rely on starting first.
 */
#include "../platform_ui/ControllerTestSupport.h"

#include "AlertAnswering.h"
#include "model/BuddyAccount.h"
#include "model/Service.h"
#include "model/UserAccount.h"
#include "platform/core/NotificationCenter.h"
#include "platform/graphics/ImageContext.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/PopoverController.h"
#include "platform/ui/Screenshot.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TextField.h"
#include "session/OutOfCoverageException.h"
#include "shell/ActionSheetLauncher.h"
#include "shell/Alerts.h"
#include "shell/BadgePainter.h"
#include "shell/CellFactory.h"
#include "shell/DropDownSectionCell.h"
#include "shell/EditNameValueSelectionCell.h"
#include "shell/EditScreenCloser.h"
#include "shell/GUIErrorAlerts.h"
#include "shell/KeyboardGeometry.h"
#include "shell/LabelImageCell.h"
#include "shell/LabelNameValueCell.h"
#include "shell/OKCancelActionDelegate.h"
#include "shell/PelluneNavigationController.h"
#include "shell/PopoverControllerPelluneCategory.h"
#include "shell/PopoveredNav.h"
#include "shell/PromptAlertView.h"
#include "shell/ServiceIcons.h"
#include "shell/StatusIcons.h"
#include "shell/UICache.h"
#include "shell/UITableViewPelluneController.h"
#include "shell/UsernameFieldWords.h"
#include "shell/ViewEffects.h"

#include <QApplication>
#include <QLineEdit>

#include <stdexcept>
#include <string>

namespace {

// An account whose presence the test sets.
class StateBuddy : public BuddyAccount {
public:
    // The base class gets a fixed Jabber account and buddy name, since the tests look at the four
    // presence values alone. These are returned exactly as given, which allows combinations such
    // as offline with an away mode.
    StateBuddy(bool on, std::int32_t m, bool idle, bool mobile)
        : BuddyAccount(std::make_shared<UserAccount>(ServiceJabber, QStringLiteral("me@host")),
                       QStringLiteral("pal")),
          on_(on), mode_(m), idle_(idle), mobile_(mobile)
    {
    }
    bool online() const override { return on_; }
    std::int32_t mode() const override { return mode_; }
    bool isIdle() const override { return idle_; }
    bool isMobile() const override { return mobile_; }

private:
    bool on_;
    std::int32_t mode_;
    bool idle_;
    bool mobile_;
};

using GUIUtilAlertTest = ctest::WindowTest;

// The title expected whenever showError is called without a title of its own.
const QString kTitle = QStringLiteral("Unable to complete request");

// Shows the alert, reads it and answers it as a user would.
std::pair<QString, QString> answerStandardAlert()
{
    AlertView* alert = ptest::showingAlert();
    // With no alert up, the result is a pair of null strings, so the caller's comparison fails
    // with a readable message and no null pointer is followed.
    if (alert == nullptr)
        return {};
    // Title and message are taken before the answer, so the result does not depend on the alert
    // still existing afterwards.
    std::pair<QString, QString> shown{alert->title(), alert->message()};
    EXPECT_EQ(alert->numberOfButtons(), 1);
    EXPECT_TRUE(ptest::answerAlert(QStringLiteral("OK")));
    return shown;
}

TEST(GUIUtilTest, FormattedMessagesReplaceOnlyTheTwoExactKeys)
{
    // The keys match as whole strings and with their exact case. Anything else, the null string
    // included, comes back unchanged.
    const std::vector<std::pair<QString, QString>> cases{
        {QStringLiteral("out.of.coverage"),
         QStringLiteral("Network coverage not available, please try the request later...")},
        {QStringLiteral("not.logged.in"), QStringLiteral("Not logged in.  Please try logging in first...")},
        {QStringLiteral("Out.Of.Coverage"), QStringLiteral("Out.Of.Coverage")},
        {QStringLiteral("NOT.LOGGED.IN"), QStringLiteral("NOT.LOGGED.IN")},
        {QStringLiteral("disk full"), QStringLiteral("disk full")},
        {QString(), QString()},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(Alerts::formattedMessage(in), out) << in.toStdString();
}

TEST_F(GUIUtilAlertTest, TheStandardErrorAlertShowsWhatFailed)
{
    struct Case {
        const char* what;
        std::function<void()> show;
        QString message;
    };
    const std::vector<Case> cases{
        {"out of coverage, whatever its reason", [] { Alerts::showError(OutOfCoverageException()); },
         QStringLiteral("Network coverage not available, please try the request later...")},
        {"out of coverage caught as its base",
         [] {
             // Copying into the base type slices off the derived part. The coverage text must
             // therefore be found from what the base object carries, not from the dynamic type of
             // the exception.
             const PelluneException copy = OutOfCoverageException();
             Alerts::showError(copy);
         },
         QStringLiteral("Network coverage not available, please try the request later...")},
        {"an exception's reason",
         [] {
             Alerts::showError(
                 PelluneException(QStringLiteral("NotLoggedIn"), QStringLiteral("not.logged.in")));
         },
         QStringLiteral("Not logged in.  Please try logging in first...")},
        {"a standard exception", [] { Alerts::showError(std::runtime_error("socket closed")); },
         QStringLiteral("socket closed")},
        {"a session error",
         [] {
             Alerts::showError(
                 *ZWError::errorWithType(QStringLiteral("TimeOutException"), QStringLiteral("timed out")));
         },
         QStringLiteral("timed out")},
        {"a platform error",
         [] {
             // Just the text is expected in the alert; the domain and the code do not appear in
             // it.
             Alerts::showError(ZWError::PlatformError{QStringLiteral("NSURLErrorDomain"), -1001,
                                                      QStringLiteral("The request timed out.")});
         },
         QStringLiteral("The request timed out.")},
        {"whatever is in flight",
         [] { Alerts::showError(std::make_exception_ptr(OutOfCoverageException())); },
         QStringLiteral("Network coverage not available, please try the request later...")},
        {"the model's port",
         [] {
             // After the install, a caller that knows nothing but the port reaches the same alert.
             // The port stays installed beyond this case and is taken out at the end of the test.
             GUIErrorAlerts::install();
             ErrorAlertPort::current()->showError(QStringLiteral("record lost"));
         },
         QStringLiteral("record lost")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.show();
        settle();
        const auto [title, message] = answerStandardAlert();
        EXPECT_EQ(title, kTitle);
        EXPECT_EQ(message, c.message);
        settle();
        // A second alert waiting behind the first would be showing by now. Checking here also
        // keeps one case's alert from being read as the next one's.
        EXPECT_EQ(ptest::showingAlert(), nullptr) << "answered once, gone";
    }
    // The port is reached through a static call and would outlast this test, so it is cleared for
    // the tests that follow.
    ErrorAlertPort::install(nullptr);
}

TEST_F(GUIUtilAlertTest, InfoAlertsQueueBehindTheErrorShowing)
{
    // Both alerts are asked for before the first settle, so they compete for the screen. The one
    // asked for first must show first, and the other waits until that one has been answered.
    Alerts::showError(QStringLiteral("First"), QStringLiteral("one"));
    Alerts::comingSoon();
    settle();
    // The picture has to be taken before the answer below, which takes the error alert away.
    Screenshot::save(*window, QStringLiteral("gui-util-error-alert"));
    EXPECT_EQ(answerStandardAlert(), std::make_pair(QStringLiteral("First"), QStringLiteral("one")));
    settle();
    EXPECT_EQ(answerStandardAlert(),
              std::make_pair(QStringLiteral("Coming Soon"), QStringLiteral("Under Construction...")));
    settle();
    EXPECT_EQ(ptest::showingAlert(), nullptr);
}

TEST_F(GUIUtilAlertTest, OKCancelDelegatesRunOneActionOnceAndThenGo)
{
    struct Case {
        const char* button;
        int ok;
        int cancel;
    };
    // Both ordinary buttons lead to the OK action; the cancel button alone leads to the other. The
    // two numbers are the expected call counts, so an action that ran twice would fail as well.
    for (const Case& c : {Case{"Cancel", 0, 1}, Case{"Delete", 1, 0}, Case{"Archive", 1, 0}}) {
        SCOPED_TRACE(c.button);
        int ok = 0;
        int cancel = 0;
        // A weak pointer shows whether the delegate is still alive without keeping it alive.
        std::weak_ptr<OKCancelActionDelegate> watch;
        {
            // The delegate and the alert are locals of this inner block, so the test's own
            // references to both are gone before the alert is answered.
            auto delegate = OKCancelActionDelegate::initWithTarget([&] { ++ok; }, [&] { ++cancel; });
            watch = delegate;
            auto alert = std::make_shared<AlertView>(
                QStringLiteral("Remove?"), QString(), nullptr, QStringLiteral("Cancel"),
                QStringList{QStringLiteral("Delete"), QStringLiteral("Archive")});
            // The alert gets a raw pointer here, which keeps nothing alive. The delegate must hold
            // on to itself until the dismissal, or the answer would reach a destroyed object.
            alert->setDelegate(delegate.get());
            alert->show();
        }
        settle();
        // This is an ASSERT because the next step makes the alert call its delegate, which must
        // not happen once the delegate is gone.
        ASSERT_FALSE(watch.expired()) << "it keeps itself until the dismissal";
        ASSERT_TRUE(ptest::answerAlert(QString::fromLatin1(c.button)));
        settle();
        EXPECT_EQ(ok, c.ok);
        EXPECT_EQ(cancel, c.cancel);
        EXPECT_TRUE(watch.expired()) << "given up after the dismissal";
    }

    // The same for a sheet cancelled by a tap outside it.
    int ok = 0;
    int cancel = 0;
    auto delegate = OKCancelActionDelegate::initWithTarget([&] { ++ok; }, [&] { ++cancel; });
    auto sheet = std::make_shared<ActionSheet>(QStringLiteral("Leave the room?"), nullptr,
                                               QStringLiteral("Cancel"), QStringLiteral("Leave"));
    // Unlike the alert above, the sheet is handed a shared pointer. The test then drops its own
    // reference, so the answer has to work without any help from the test.
    sheet->setDelegate(std::shared_ptr<ActionSheetDelegate>(delegate));
    delegate.reset();
    // The sheet is shown from this view, which must be in the window before the launcher is
    // called.
    auto anchor = std::make_shared<View>(QRectF(400, 300, 80, 40));
    window->addSubview(anchor);
    ActionSheetLauncher::showActionSheet(*sheet, anchor.get());
    settle();
    ASSERT_TRUE(ptest::answerActionSheet(QStringLiteral("Cancel")));
    settle();
    EXPECT_EQ(ok, 0);
    EXPECT_EQ(cancel, 1);
}

TEST_F(GUIUtilAlertTest, ActionSheetsAreAnnouncedBeforeTheyShowAndCloseOtherPopovers)
{
    auto content = std::make_shared<ViewController>();
    auto popover = std::make_shared<PopoverController>(content);
    // This popover is already open when the sheet is launched, so there is something for the
    // launch to close.
    popover->presentPopoverFromRect(QRectF(100, 100, 10, 10), window.get(), PopoverArrowDirectionAny, false);
    settle();
    ASSERT_TRUE(popover->isPopoverVisible());

    auto sheet = std::make_shared<ActionSheet>(QStringLiteral("Share"), nullptr, QString(), QString(),
                                               QStringList{QStringLiteral("Mail"), QStringLiteral("Copy")});
    Lifetime owner;
    // One entry is added per notice. Comparing with a list holding a single false therefore checks
    // two things: the notice came exactly once, and the sheet was not yet visible when it came.
    std::vector<bool> visibleWhenAnnounced;
    PellunePopoverLaunchingNotification.observe(owner, {}, [&](const Notification& n) {
        EXPECT_EQ(n.objectPointer<ActionSheet>(), sheet.get());
        visibleWhenAnnounced.push_back(sheet->isVisible());
    });
    ActionSheetLauncher::showActionSheet(*sheet);
    settle();
    EXPECT_EQ(visibleWhenAnnounced, std::vector<bool>{false});
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_FALSE(popover->isPopoverVisible()) << "one popover at a time";
    EXPECT_TRUE(ptest::answerActionSheet(QStringLiteral("Copy")));
}

TEST(GUIUtilTest, TheUserNameFieldSpeaksEachServicesLanguage)
{
    struct Case {
        std::int32_t service;
        const char* label;
        KeyboardType keyboard;
    };
    // ICQ is the one service here with a number pad. The last row uses 42, a number with no
    // service constant in this table, and expects the general label and the e-mail keyboard
    // instead of a failure.
    const std::vector<Case> cases{
        {ServiceAIM, "Screenname", KeyboardType::EmailAddress},
        {ServiceGTalk, "Username", KeyboardType::EmailAddress},
        {ServiceICQ, "ICQ Number", KeyboardType::NumberPad},
        {ServiceJabber, "Username", KeyboardType::EmailAddress},
        {ServiceYahoo, "Yahoo ID", KeyboardType::EmailAddress},
        {ServiceHoxa, "Username", KeyboardType::EmailAddress},
        {42, "Username", KeyboardType::EmailAddress},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.service);
        EXPECT_EQ(UsernameFieldWords::labelForUsername(c.service), QString::fromLatin1(c.label));
        EXPECT_EQ(UsernameFieldWords::keyboardTypeForUsername(c.service), c.keyboard);
        // There is an example for the unknown service 42 too, so a field never shows an empty hint
        // in these cases.
        EXPECT_FALSE(UsernameFieldWords::exampleForUsername(c.service).isEmpty());
    }
    EXPECT_EQ(UsernameFieldWords::exampleForUsername(ServiceICQ), QStringLiteral("1234567"));
    EXPECT_EQ(UsernameFieldWords::exampleForUsername(ServiceSametime), QStringLiteral("example username"));
    EXPECT_EQ(UsernameFieldWords::exampleForUsername(ServiceMySpace),
              UsernameFieldWords::exampleForUsername(ServiceFacebook));
    EXPECT_TRUE(UsernameFieldWords::exampleForUsername(ServiceGTalk).contains(QLatin1Char('@')));
}

TEST(GUIUtilTest, AnAccountsStatusIconFollowsMobileIdleAndOnline)
{
    struct Case {
        const char* what;
        bool online;
        std::int32_t mode;
        bool idle;
        bool mobile;
        const char* plain;
        const char* shapes;
    };
    // The rows fix the order of the decisions. Mobile wins over offline, and offline wins over the
    // mode, so an offline buddy in mode 3 gets offline.png and not away.png. Being idle changes
    // mode 4 to idle.png but leaves mode 5 at online.png. A mode outside the known ones, such as
    // 17, falls back to the offline picture.
    const std::vector<Case> cases{
        {"available and idle", true, 4, true, false, "idle.png", "idle_cb.png"},
        {"chat and idle", true, 5, true, false, "online.png", "online_cb.png"},
        {"away", true, 3, false, false, "away.png", "away_cb.png"},
        {"extended away", true, 2, false, false, "dnd.png", "dnd_cb.png"},
        {"do not disturb", true, 6, false, false, "dnd.png", "dnd_cb.png"},
        {"invisible", true, 1, false, false, "invisible.png", "invisible_cb.png"},
        {"not online whatever its mode", false, 3, true, false, "offline.png", "offline_cb.png"},
        {"mobile even when offline", false, 0, false, true, "mobile.png", "mobile_cb.png"},
        {"an unknown mode", true, 17, false, false, "offline.png", "offline_cb.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const StateBuddy account(c.online, c.mode, c.idle, c.mobile);
        EXPECT_EQ(StatusIcons::modeImageName(account, false), QString::fromLatin1(c.plain));
        // The flag selects the second set of pictures, whose names carry the _cb suffix; the
        // choice of status is the same for both.
        EXPECT_EQ(StatusIcons::modeImageName(account, true), QString::fromLatin1(c.shapes));
        const Image image = StatusIcons::modeImage(&account);
        ASSERT_FALSE(image.isNull()) << "every status icon is drawn";
        EXPECT_EQ(image.size(), QSizeF(13, 13));
    }
    // A missing account is allowed and gives a null image, for the status icon and for the service
    // icon alike.
    EXPECT_TRUE(StatusIcons::modeImage(nullptr).isNull());
    EXPECT_TRUE(ServiceIcons::serviceImage16x(nullptr).isNull());
}

TEST(GUIUtilTest, SeveralModesStandSideBySide)
{
    // An empty list gives a null image, not one of zero width. Otherwise the width grows by 13
    // points per mode, so three modes make 39 by 13.
    EXPECT_TRUE(StatusIcons::multipleModesImage({}).isNull());
    EXPECT_EQ(StatusIcons::multipleModesImage({4}).size(), QSizeF(13, 13));
    const Image three = StatusIcons::multipleModesImage({4, 3, 6});
    ASSERT_FALSE(three.isNull());
    EXPECT_EQ(three.size(), QSizeF(39, 13));
    // Each icon in its own square: the middle of each shows its mode's colour family.
    const QImage pixels = three.qimage();
    // Takes the colour at the centre column of square i, 3.5 points down. For i = 2 that is 13 * 2
    // + 6.5 = 32.5 points across. Both coordinates are multiplied by the image's scale because the
    // QImage is addressed in pixels.
    const auto at = [&](int i) {
        return QColor(pixels.pixel(int((13 * i + 6.5) * three.scale()), int(3.5 * three.scale())));
    };
    EXPECT_GT(at(0).green(), at(0).red()) << "available is green";
    EXPECT_GT(at(2).red(), at(2).green()) << "do not disturb is red";
}

TEST(GUIUtilTest, ServiceIconsAreKeptPerSizeButNotTheAddressBooks)
{
    // The counts below are absolute and the caches outlive a single call. They hold only if
    // nothing earlier in the process has loaded a service icon at 48 points, or at 16 points for
    // the null check further down.
    const Image first = ServiceIcons::image48x(ServiceAIM);
    ASSERT_FALSE(first.isNull());
    EXPECT_EQ(first.size(), QSizeF(48, 48));
    ASSERT_NE(ServiceIcons::imageCache(48), nullptr);
    EXPECT_EQ(ServiceIcons::imageCache(48)->size(), 1);
    EXPECT_TRUE(ServiceIcons::imageCache(48)->contains(QStringLiteral("aim")));
    // Qt gives two QImages the same cache key only when they share the same contents, so the
    // second request was served from the cache and not loaded again.
    EXPECT_EQ(ServiceIcons::image48x(ServiceAIM).qimage().cacheKey(), first.qimage().cacheKey());
    EXPECT_EQ(ServiceIcons::imageCache(48)->size(), 1);

    const Image book = ServiceIcons::image48x(ServiceAddressBook);
    EXPECT_EQ(book.size(), QSizeF(48, 48));
    EXPECT_EQ(ServiceIcons::imageCache(48)->size(), 1) << "the address book's picture is not kept";

    EXPECT_EQ(ServiceIcons::imageCache(16), nullptr) << "each size has its own cache, made on first use";
    // The loop includes both ends and so asks for ServiceHoxa + 1 services. The address book's
    // picture is not kept, which leaves exactly ServiceHoxa entries in the cache for 16 points.
    for (std::int32_t service = 0; service <= ServiceHoxa; ++service) {
        SCOPED_TRACE(service);
        EXPECT_EQ(ServiceIcons::image16x(service).size(), QSizeF(16, 16));
        EXPECT_EQ(ServiceIcons::image32x(service).size(), QSizeF(32, 32));
    }
    EXPECT_EQ(ServiceIcons::imageCache(16)->size(), ServiceHoxa) << "every service but the address book";

    // A service without a picture loads as nothing, and nothing is kept.
    ServiceIcons::ImageCache* cache = nullptr;
    // The cache pointer goes in as null and is passed by reference. The call makes a cache for it
    // even though no picture is found, and the failed load must not leave an entry behind.
    EXPECT_TRUE(ServiceIcons::imageCached(ServiceAIM, cache, QStringLiteral("missing_%@.png")).isNull());
    ASSERT_NE(cache, nullptr);
    EXPECT_TRUE(cache->isEmpty());
    // This cache was made for the test's own pointer, so the test has to free it.
    delete cache;
}

TEST(GUIUtilTest, StatusColoursAndColourTexts)
{
    // Modes 6 and 2 share the red, 3 is amber and 5 is green. Modes 0 and 1 have no colour of
    // their own and are grey.
    EXPECT_EQ(StatusIcons::textColorForMode(6), UICache::colorWithRed(0.81f, 0.25f, 0.13f, 1));
    EXPECT_EQ(StatusIcons::textColorForMode(2), StatusIcons::textColorForMode(6));
    EXPECT_EQ(StatusIcons::textColorForMode(3), UICache::colorWithRed(0.74f, 0.59f, 0.11f, 1));
    EXPECT_EQ(StatusIcons::textColorForMode(5), UICache::colorWithRed(0.24f, 0.55f, 0.13f, 1));
    EXPECT_EQ(StatusIcons::textColorForMode(0), Color::grayColor());
    EXPECT_EQ(StatusIcons::textColorForMode(1), Color::grayColor());
    // The components are cut down to whole numbers, not rounded. 0.196 * 255 is 49.98 and becomes
    // 49, hex 31, where rounding would give 32. The others come to 79 and 133, hex 4F and 85.
    EXPECT_EQ(ViewEffects::colorToString(UICache::colorWithRed(0.196f, 0.31f, 0.522f, 1)),
              QStringLiteral("314F85"));
    EXPECT_EQ(ViewEffects::colorToString(Color::whiteColor()), QStringLiteral("FFFFFF"));
}

TEST(GUIUtilTest, BadgeWidthsFollowTheTextWidth)
{
    struct Case {
        qreal text;
        bool circle;
        bool large;
        QSizeF size;
    };
    // The rows sit on both sides of the steps. With circle, a text width of 11.9 gives 18, both 12
    // and 18 give 22, and 18.5 gives 26.5, the text plus 8. Without circle, 18.9 gives 22 and 19
    // gives 23, the text plus 4. With large, 22.9 still gives 27, the width that 23 reaches by
    // adding 4.
    const std::vector<Case> cases{
        {11.9, true, false, {18, 18}},   {12, true, false, {22, 18}},    {18, true, false, {22, 18}},
        {18.5, true, false, {26.5, 18}}, {18.5, true, true, {26.5, 18}}, // large counts only without circle
        {18.9, false, false, {22, 16}},  {19, false, false, {23, 16}},   {22.9, false, true, {27, 19}},
        {23, false, true, {27, 19}},     {30, false, true, {34, 19}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BadgePainter::badgeSize(c.text, c.circle, c.large), c.size) << c.text
                                                                              << (c.circle  ? " circle"
                                                                                  : c.large ? " large"
                                                                                            : " pill");

    // Painted: a ring of the colour around the background, the rest untouched.
    ImageContext context(QSizeF(40, 30), false);
    ASSERT_TRUE(context.isValid());
    BadgePainter::paintBadgeCount(context.graphics(), 7, Color::redColor(), Color::whiteColor(),
                                  QPointF(20, 15), true, false, false);
    const QImage pixels = context.image().qimage();
    // No scale was passed to this context, so points are turned into pixels with the scale that
    // the finished image reports.
    const qreal s = context.image().scale();
    EXPECT_EQ(QColor(pixels.pixel(int(20 * s), int(7 * s))).red(), 255) << "the ring";
    EXPECT_EQ(qAlpha(pixels.pixel(int(2 * s), int(2 * s))), 0) << "outside the badge";
}

TEST(GUIUtilTest, GradientMaskAndReflection)
{
    // The mask is one pixel wide and five high, so row 0 and row 4 are the two ends of the
    // gradient. A width of 0 gives a null image further down.
    const QImage mask = AEViewCreateGradientImage(1, 5);
    ASSERT_FALSE(mask.isNull());
    EXPECT_EQ(mask.format(), QImage::Format_Grayscale8);
    EXPECT_EQ(qGray(mask.pixel(0, 0)), 255) << "white at the top";
    EXPECT_EQ(qGray(mask.pixel(0, 4)), 0) << "black at the bottom";
    EXPECT_TRUE(AEViewCreateGradientImage(0, 5).isNull());

    View view(QRectF(0, 0, 20, 40));
    view.setBackgroundColor(Color::whiteColor());
    // The red child covers y 30 to 40, the lowest 10 points of the view, which matches the height
    // of the reflection asked for below.
    auto bottom = std::make_shared<View>(QRectF(0, 30, 20, 10));
    bottom->setBackgroundColor(Color::redColor());
    view.addSubview(bottom);
    const Image reflection = ViewEffects::reflectedImageForView(view, 10);
    ASSERT_FALSE(reflection.isNull());
    // One pixel per point, as wide as the view and as high as asked, so rows 0 and 9 below are the
    // first and last of the reflection.
    EXPECT_EQ(reflection.pixelSize(), QSize(20, 10));
    const QImage px = reflection.qimage().convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(qAlpha(px.pixel(5, 0)), 255) << "opaque at the view's bottom edge";
    EXPECT_GT(qRed(px.pixel(5, 0)), 200);
    EXPECT_EQ(qAlpha(px.pixel(5, 9)), 0) << "faded out";
}

// Keyboard geometry: the desktop has no keyboard unless a test simulates one.
class KeyboardGeometryTest : public ctest::WindowTest {
protected:
    void SetUp() override
    {
        // The base class goes first because the observers registered below use its window.
        ctest::WindowTest::SetUp();
        // Heights recorded by an earlier test would replace the defaults that the first checks
        // expect.
        KeyboardGeometry::resetKeyboardHeights();
        // What the application delegate does with the notices.
        KeyboardWillShowNotification.observe(
            owner, {}, [](const KeyboardChange& change) { KeyboardGeometry::notifyOnKBWillShow(change); });
        // The root controller is looked up when the notice arrives, not when the observer is
        // registered, so a test can install its own root after SetUp.
        KeyboardDidShowNotification.observe(owner, {}, [this] {
            PopoveredNav::tell(window->rootViewController(), PopoveredNav::KeyboardNotice::DidShow);
        });
        KeyboardDidHideNotification.observe(owner, {}, [this] {
            PopoveredNav::tell(window->rootViewController(), PopoveredNav::KeyboardNotice::DidHide);
        });
    }
    void TearDown() override
    {
        // The keyboard is hidden first, while the window its observers use still exists. The
        // heights are cleared after that, so nothing recorded here reaches the next test.
        Keyboard::simulateHide();
        KeyboardGeometry::resetKeyboardHeights();
        ctest::WindowTest::TearDown();
    }

    class Rows : public UITableViewPelluneController {
    public:
        int numberOfRowsInSection(TableView*, int) override { return 40; }
    };

    // The observers from SetUp are registered under this object. It is a member so that it lasts
    // through the test body and the hide in TearDown.
    Lifetime owner;
};

TEST_F(KeyboardGeometryTest, HeightsAreKeptPerOrientationWithTheTabletsAsDefaults)
{
    // In landscape the window is 1024 by 768, so a default height of 352 puts the keyboard's top
    // at 768 - 352 = 416.
    EXPECT_EQ(KeyboardGeometry::keyboardHeightForController(nullptr), 352) << "landscape, none seen yet";
    EXPECT_EQ(KeyboardGeometry::keyboardTopYInWindow(nullptr), 416);
    // Giving the window a tall frame makes it portrait. The default is then 264, and the top lies
    // at 1024 - 264 = 760.
    window->setFrame(QRectF(0, 0, 768, 1024));
    settle();
    EXPECT_EQ(KeyboardGeometry::keyboardHeightForController(nullptr), 264) << "portrait, none seen yet";
    EXPECT_EQ(KeyboardGeometry::keyboardTopYInWindow(nullptr), 760);

    // A keyboard that really shows replaces the default for the current orientation. At 300 high
    // in portrait, its top is at 1024 - 300 = 724.
    Keyboard::simulateShow(QRectF(0, 1024 - 300, 768, 300));
    EXPECT_EQ(KeyboardGeometry::keyboardHeightForController(nullptr), 300);
    EXPECT_EQ(KeyboardGeometry::keyboardTopYInWindow(nullptr), 724);
    Keyboard::simulateHide();
    window->setFrame(QRectF(0, 0, 1024, 768));
    settle();
    EXPECT_EQ(KeyboardGeometry::keyboardHeightForController(nullptr), 352)
        << "the portrait height stays portrait's";
}

TEST_F(KeyboardGeometryTest, InsetsMakeRoomOnlyForAKeyboardThatIsThere)
{
    auto rows = std::make_shared<Rows>();
    window->setRootViewController(rows);
    settle();
    TableView* table = rows->tableView();
    // The table fills the window, so the window's height and the keyboard's frame can be used
    // directly in the sums below.
    ASSERT_EQ(table->frame(), window->bounds());

    // Asked to make room with no keyboard on screen, nothing shrinks by an assumed height.
    KeyboardGeometry::repositionScrollViewInsetsWithKeyboardUp(true, *table, rows.get());
    EXPECT_EQ(table->contentInset().bottom, 0);
    // With no keyboard on screen the answer is the full 768, although the function's name speaks
    // of one being up. Subtracting the landscape default would give 416.
    EXPECT_EQ(KeyboardGeometry::visibleBottomPositionForViewWithKBUp(*table, rows.get()), 768);
    EXPECT_EQ(KeyboardGeometry::visibleViewBoundsForView(*table, rows.get(), true).height(), 768);

    // A simulated keyboard reaches the screen through its hook, scrolled or not.
    table->setContentOffset(QPointF(0, 120));
    Keyboard::simulateShow(QRectF(0, 768 - 352, 1024, 352));
    // The inset is the part of the table that the keyboard covers, 352 here. It gets there through
    // the fixture's observers, as the test itself makes no further call.
    EXPECT_EQ(table->contentInset().bottom, 352);
    EXPECT_EQ(table->scrollIndicatorInsets().bottom, 352);
    // The position is in the table's own scrolled coordinates: the keyboard's top at 768 - 352 =
    // 416, plus the 120 already scrolled, gives 536.
    EXPECT_EQ(KeyboardGeometry::visibleBottomPositionForViewWithKBUp(*table, rows.get()), 768 - 352 + 120);
    Keyboard::simulateHide();
    EXPECT_EQ(table->contentInset().bottom, 0);
}

TEST_F(KeyboardGeometryTest, AScreenInAPopoverLeavesItsInsetsAlone)
{
    // This is the same kind of screen as in the test before, but on a navigation stack inside a
    // popover and not as the window's root.
    auto rows = std::make_shared<Rows>();
    auto nav = std::make_shared<NavigationController>(rows);
    auto popover = PopoverControllerPelluneCategory::initWithNavigationControllerAndResizeContentView(nav);
    PopoverControllerPelluneCategory::presentPopoverFromRectAndUpdateContentSize(
        *popover, QRectF(500, 100, 10, 10), window.get());
    settle();
    Keyboard::simulateShow(QRectF(0, 768 - 352, 1024, 352));
    // The fixture passes the notice to the window's root controller, and this screen is not that
    // one. Telling it directly makes sure it has heard of the keyboard and still keeps its inset
    // at 0, where the full-window screen went to 352.
    PopoveredNav::tell(rows.get(), PopoveredNav::KeyboardNotice::DidShow);
    EXPECT_EQ(rows->tableView()->contentInset().bottom, 0);
}

// Closing an edit screen, however it is shown.
using CloseEditScreenTest = ctest::WindowTest;

TEST_F(CloseEditScreenTest, InAPopoverTheSecondScreenIsPoppedAndTheFirstClosesThePopover)
{
    auto first = std::make_shared<ViewController>();
    auto second = std::make_shared<ViewController>();
    auto nav = std::make_shared<NavigationController>(first);
    auto popover = PopoverControllerPelluneCategory::initWithNavigationControllerAndResizeContentView(nav);
    PopoverControllerPelluneCategory::presentPopoverFromRectAndUpdateContentSize(
        *popover, QRectF(500, 100, 10, 10), window.get());
    // The popover is presented with one screen, and the second is pushed afterwards, so the stack
    // is two deep when the closing starts.
    nav->pushViewController(second, false);
    settle();

    // With the flag set, the position on the stack decides. A screen above the root is popped and
    // the popover stays; closing the root, as happens next, takes the popover away.
    EditScreenCloser::closeEditViewControllerForModal(*second, true);
    settle();
    EXPECT_EQ(nav->topViewController(), first.get());
    EXPECT_TRUE(popover->isPopoverVisible()) << "only the root closes the popover";
    EditScreenCloser::closeEditViewControllerForModal(*first, true);
    settle();
    EXPECT_FALSE(popover->isPopoverVisible());

    // Without the flag any screen closes the popover.
    PopoverControllerPelluneCategory::presentPopoverFromRectAndUpdateContentSize(
        *popover, QRectF(500, 100, 10, 10), window.get());
    // The first round popped this screen and left the root in place, so the same stack can be
    // reused by pushing it again.
    nav->pushViewController(second, false);
    settle();
    // Without the flag the position on the stack does not matter: the popover closes and nothing
    // is popped.
    EditScreenCloser::closeEditViewControllerForModal(*second, false);
    settle();
    EXPECT_FALSE(popover->isPopoverVisible());
    EXPECT_EQ(nav->topViewController(), second.get()) << "the stack stays as it was";
}

TEST_F(CloseEditScreenTest, APresentedStackIsDismissedFromItsRootAndOtherScreensAreLeftAlone)
{
    auto root = std::make_shared<ViewController>();
    window->setRootViewController(root);
    auto first = std::make_shared<ViewController>();
    auto second = std::make_shared<ViewController>();
    auto nav = EditScreenCloser::navigationControllerPelluneStyle(first);
    nav->setModalPresentationStyle(ModalPresentationStyle::FormSheet);
    root->presentModalViewController(nav, false);
    nav->pushViewController(second, false);
    settle();
    // The screen itself was pushed, not presented. It counts as modal because the stack it is on
    // was presented.
    EXPECT_TRUE(EditScreenCloser::isEditViewControllerModal(*second));

    EditScreenCloser::closeEditViewControllerForModal(*second, true);
    settle();
    EXPECT_EQ(root->modalViewController(), nav.get()) << "popped, still presented";
    // This screen is now the only one on the stack. There is nothing to pop, so closing it
    // dismisses the whole presented stack.
    EditScreenCloser::closeEditViewControllerForModal(*first, true);
    settle();
    EXPECT_EQ(root->modalViewController(), nullptr);

    // A screen on no stack, shown nowhere: nothing happens, however often it is closed.
    auto loose = std::make_shared<ViewController>();
    // With neither a stack nor a presenter there is nothing to pop or dismiss, and both values of
    // the flag must cope with that.
    EditScreenCloser::closeEditViewControllerForModal(*loose, true);
    EditScreenCloser::closeEditViewControllerForModal(*loose, false);
    EXPECT_FALSE(EditScreenCloser::isEditViewControllerModal(*loose));

    // A stack held by a controller that presents something else is not the presented one.
    auto held = std::make_shared<ViewController>();
    auto heldNav = std::make_shared<NavigationController>(held);
    window->setRootViewController(heldNav);
    // Here the stack does the presenting and is not itself presented. Asking merely whether some
    // modal controller exists nearby would wrongly say yes, so the check must compare the
    // presented controller with the screen's own stack.
    heldNav->presentModalViewController(std::make_shared<ViewController>(), false);
    settle();
    auto pushed = std::make_shared<ViewController>();
    heldNav->pushViewController(pushed, false);
    EXPECT_FALSE(EditScreenCloser::isEditViewControllerModal(*pushed));
}

} // namespace

namespace {

class RecordingPrompt : public PromptDelegate {
public:
    void promptCompleted(PromptAlertView* prompt) override
    {
        // The prefix keeps an accepted text apart from a cancel, even if someone typed the word
        // cancel. The text is read during the callback, so it must still be in the prompt at that
        // moment.
        answers.push_back("ok:" + prompt->text().toStdString());
    }
    void promptCancelled(PromptAlertView*) override { answers.push_back("cancel"); }
    std::vector<std::string> answers;
};

using PromptAlertViewTest = ctest::WindowTest;

TEST_F(PromptAlertViewTest, TypedTextGoesWithTheAnswer)
{
    struct Case {
        const char* button;
        const char* answer;
    };
    for (const Case& c : {Case{"Join", "ok:lobby"}, Case{"Cancel", "cancel"}}) {
        SCOPED_TRACE(c.button);
        // The prompt gets a raw pointer to this delegate. Declared first, the delegate is
        // destroyed after the test's own reference to the prompt has gone.
        RecordingPrompt delegate;
        auto prompt = std::make_shared<PromptAlertView>(QStringLiteral("Room name"), QStringLiteral("Cancel"),
                                                        QStringLiteral("Join"));
        prompt->setPromptDelegate(&delegate);
        prompt->setKeyboardType(KeyboardType::ASCIICapable);
        prompt->setContextObject(QVariant(7));
        prompt->show();
        settle();
        // The keys below go to whichever widget has the focus, so the test waits for the text
        // field to have it. Typing earlier could send them elsewhere or find no widget at all.
        ASSERT_TRUE(ptest::waitUntil([&] { return prompt->textField()->isFirstResponder(); }));
        EXPECT_EQ(prompt->textField()->keyboardType(), KeyboardType::ASCIICapable);
        // The text is typed in both cases, so the cancel case shows that a text already entered is
        // dropped and not reported.
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("lobby"));
        ASSERT_TRUE(ptest::answerAlert(QString::fromLatin1(c.button)));
        settle();
        // Comparing with a list of one also shows that the delegate was called once and that the
        // other callback stayed silent.
        EXPECT_EQ(delegate.answers, std::vector<std::string>{c.answer});
    }
}

} // namespace

namespace {

TEST(GUIUtilCellsTest, TheCellMakersFillTheRowsTheyMake)
{
    auto plain = CellFactory::tableViewCellWithTitle(QStringLiteral("Accounts"), QStringLiteral("row"));
    EXPECT_EQ(plain->reuseIdentifier(), QStringLiteral("row"));
    EXPECT_EQ(plain->textLabel()->text(), QStringLiteral("Accounts"));
    EXPECT_EQ(plain->accessoryType(), TableViewCellAccessoryType::DisclosureIndicator);
    EXPECT_TRUE(plain->textLabel()->font().isBold());
    EXPECT_EQ(plain->textLabel()->font().pointSize(), 16);

    // The one string "name" serves as both the reuse identifier and the key, and the last argument
    // sets whether the value may take several lines.
    auto label = CellFactory::createLabelCellNamed(QStringLiteral("Name"), QStringLiteral("Ann"),
                                                   QStringLiteral("name"), true);
    EXPECT_EQ(label->reuseIdentifier(), QStringLiteral("name"));
    EXPECT_EQ(label->nameString(), QStringLiteral("Name"));
    EXPECT_EQ(label->valueString(), QStringLiteral("Ann"));
    EXPECT_EQ(label->key(), QStringLiteral("name"));
    EXPECT_TRUE(label->multiline());

    auto choice = CellFactory::createSelectionCellNamed(QStringLiteral("Group"), QStringLiteral("Work"),
                                                        QStringLiteral("group"), false);
    EXPECT_EQ(choice->nameString(), QStringLiteral("Group"));
    EXPECT_EQ(choice->valueString(), QStringLiteral("Work"));
    EXPECT_EQ(choice->key(), QStringLiteral("group"));
    EXPECT_FALSE(choice->multiline());

    // The picture is handed over as encoded PNG data, not as an Image.
    auto picture = CellFactory::createImageCellNamed(QStringLiteral("Icon"), ptest::pngData(8, 8, 0xff00ff00),
                                                     QStringLiteral("icon"), true);
    EXPECT_EQ(picture->reuseIdentifier(), QStringLiteral("icon"));
    EXPECT_EQ(picture->nameString(), QStringLiteral("Icon"));
    EXPECT_EQ(picture->key(), QStringLiteral("icon"));

    auto section = CellFactory::createSectionCell(QStringLiteral("Offline"));
    EXPECT_EQ(section->nameString(), QStringLiteral("Offline"));
    EXPECT_TRUE(section->name()->font().isBold());
    EXPECT_TRUE(section->alignOutside());
    // A new section row starts closed; opening it is left to whoever uses it.
    EXPECT_FALSE(section->isOpen());

    // The button row acts for its target while that lives, telling it which row acted.
    auto target = std::make_shared<int>(0);
    std::vector<int> acted;
    // The number 3 travels as the row's context object, and the action reads it back from the
    // sender. The any_cast has to name the stored type exactly, or it throws.
    auto button = CellFactory::createButtonCellWithTitle(
        QStringLiteral("Sign off"), std::any(3), target,
        ActionCell::Action{QStringLiteral("signOff"), [&](ActionCell* sender) {
                               acted.push_back(std::any_cast<int>(sender->contextObject()));
                           }});
    EXPECT_EQ(button->textLabel()->text(), QStringLiteral("Sign off"));
    button->performAction();
    // This drops the test's only reference to the target. The row must not keep the target alive
    // itself, and the second press must do nothing, so the list stays at one 3 and not two.
    target.reset();
    button->performAction();
    EXPECT_EQ(acted, std::vector<int>{3});
}

} // namespace
