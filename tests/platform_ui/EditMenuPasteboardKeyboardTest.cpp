/*
 * Drives the shared edit menu, the general pasteboard and the simulated keyboard, and checks what
 * they show, store and announce. The fixture puts two views in a test window, both able to become
 * first responder and to answer Copy, and records the menu's four notifications in order so that a
 * test can compare whole sequences of names. Menu tests set a target and items, show the menu,
 * then click a command or another view. The menu controller is shared between tests, so the
 * fixture hides and empties it after each one. The pasteboard test needs no window and writes each
 * kind of content before it reads it back.
 */
#include "platform/core/NotificationCenter.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Button.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/MenuController.h"
#include "platform/ui/MenuView.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/Screenshot.h"
#include "platform/ui/TextField.h"

#include <gtest/gtest.h>

#include <QLineEdit>

#include "ControllerTestSupport.h"

using Entries = std::vector<std::string>;

namespace {

// A balloon-like view that can be first responder and copies its text.
class Copyable : public View {
public:
    using View::View;
    bool canBecomeFirstResponder() const override { return true; }
    // Copy is the only action granted, so a menu built for this view holds one standard command
    // and a test can compare the full list of titles.
    bool canPerformEditAction(EditAction action) const override { return action == EditAction::Copy; }
    void performEditAction(EditAction action) override
    {
        if (action == EditAction::Copy)
            Pasteboard::generalPasteboard().setValue(text, QStringLiteral("public.utf8-plain-text"));
    }
    void touchesBegan(const TouchSet&, TouchEvent*) override
    {
        // Sampled while the touch is being delivered, which shows whether the menu was still up at
        // that moment. Each touch adds one entry, so the length also counts the touches.
        menuVisibleAtTouch.push_back(MenuController::sharedMenuController().isMenuVisible());
    }
    void touchesEnded(const TouchSet&, TouchEvent*) override {}

    QString text = QStringLiteral("hello :-) http://example.org");
    std::vector<bool> menuVisibleAtTouch;
};

class EditMenuTest : public ctest::WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        for (const Notice<>& notice :
             {MenuControllerWillShowMenuNotification, MenuControllerDidShowMenuNotification,
              MenuControllerWillHideMenuNotification, MenuControllerDidHideMenuNotification})
            notice.observe(lifetime, &menu,
                           [this](const Notification& n) { notices.push_back(n.name().toStdString()); });
        // The bubble spans x 300 to 500 and y 300 to 360. The menu test's expected positions come
        // from these numbers.
        bubble = std::make_shared<Copyable>(QRectF(300, 300, 200, 60));
        window->addSubview(bubble);
        other = std::make_shared<Copyable>(QRectF(20, 600, 100, 60));
        window->addSubview(other);
    }
    void TearDown() override
    {
        // The controller outlives the test. Items left in it would keep callbacks that refer to
        // locals of a finished test, such as chats, and would turn up in the next test's menu.
        menu.setMenuVisible(false);
        menu.setMenuItems({});
        WindowTest::TearDown();
    }
    // Finds a button of the menu on screen by its normal title, looking two levels down in the
    // window's overlay, and gives nullptr if no menu shows that title. The pointer doesn't own the
    // button, so look it up again for each click.
    Button* command(const QString& title)
    {
        for (const View::Ptr& v : window->overlayLevel()->subviews())
            for (const View::Ptr& tierChild : v->subviews())
                if (auto* view = dynamic_cast<MenuView*>(tierChild.get()))
                    for (const std::shared_ptr<Button>& b : view->buttons())
                        if (b->titleForState(ControlStateNormal) == title)
                            return b.get();
        return nullptr;
    }

    MenuController& menu = MenuController::sharedMenuController();
    std::shared_ptr<Copyable> bubble;
    std::shared_ptr<Copyable> other;
    Entries notices;
    // Declared last, so it is destroyed before notices, which the observers registered with it
    // write to.
    Lifetime lifetime;
};

} // namespace

TEST_F(EditMenuTest, TheMenuOffersWhatTheFirstResponderCanDoAndItsItems)
{
    int chats = 0;
    menu.setMenuItems({{QStringLiteral("Chat"), [&chats] { ++chats; }}});
    // The standard commands come from the first responder, so this has to happen before the menu
    // is shown. Without it the list below would lack Copy.
    ASSERT_TRUE(bubble->becomeFirstResponder());
    menu.setTargetRect(bubble->bounds(), bubble.get());
    menu.setMenuVisible(true, true);
    EXPECT_TRUE(menu.isMenuVisible());
    EXPECT_EQ(menu.shownTitles(), (std::vector<QString>{QStringLiteral("Copy"), QStringLiteral("Chat")}));
    EXPECT_EQ(notices, (Entries{"UIMenuControllerWillShowMenuNotification",
                                "UIMenuControllerDidShowMenuNotification"}));
    // The target's top edge is at 300 and its middle at 300 + 200 / 2 = 400. The menu has to end
    // at or above the first and be centred on the second, within one point.
    const QRectF frame = menu.menuFrame();
    EXPECT_LE(frame.bottom(), 300) << "above its target";
    EXPECT_NEAR(frame.center().x(), 400, 1);
    Screenshot::save(*window, QStringLiteral("edit-menu"));

    notices.clear();
    clickView(command(QStringLiteral("Copy")));
    EXPECT_EQ(Pasteboard::generalPasteboard().string(), bubble->text) << "exactly the text";
    EXPECT_FALSE(menu.isMenuVisible());
    EXPECT_EQ(notices, (Entries{"UIMenuControllerWillHideMenuNotification",
                                "UIMenuControllerDidHideMenuNotification"}));
    EXPECT_EQ(chats, 0);

    // Target and items are not set again: both must outlast the hiding that followed Copy.
    menu.setMenuVisible(true);
    clickView(command(QStringLiteral("Chat")));
    EXPECT_EQ(chats, 1);
    bubble->resignFirstResponder();
}

TEST_F(EditMenuTest, ATouchElsewhereStillSeesTheMenuAndHidesIt)
{
    // The bubble is not first responder here, so the Info item alone is what makes the menu
    // appear.
    menu.setTargetRect(QRectF(0, 0, 200, 20), bubble.get());
    menu.setMenuItems({{QStringLiteral("Info"), [] {}}});
    menu.setMenuVisible(true);
    notices.clear();
    clickView(other.get());
    EXPECT_EQ(other->menuVisibleAtTouch, std::vector<bool>{true}) << "the touch reaches the view under it";
    // Hiding may finish after the click has returned, so the test waits for it before it compares
    // the notices.
    ASSERT_TRUE(ptest::waitUntil([&] { return !menu.isMenuVisible(); }));
    EXPECT_EQ(notices, (Entries{"UIMenuControllerWillHideMenuNotification",
                                "UIMenuControllerDidHideMenuNotification"}));
}

TEST_F(EditMenuTest, NothingToOfferShowsNoMenu)
{
    // The bubble could copy, but it is not first responder and there are no items. Being the
    // target adds no command.
    menu.setTargetRect(bubble->bounds(), bubble.get());
    menu.setMenuVisible(true);
    EXPECT_FALSE(menu.isMenuVisible());
    EXPECT_EQ(menu.menuFrame(), QRectF());
}

TEST(PasteboardTest, KindsOfContentGoThroughTheSystemClipboard)
{
    Pasteboard& board = Pasteboard::generalPasteboard();
    board.setValue(QStringLiteral("http://example.org/a b"), QStringLiteral("public.utf8-plain-text"));
    EXPECT_EQ(board.string(), QStringLiteral("http://example.org/a b"));
    EXPECT_EQ(board.dataForPasteboardType(QStringLiteral("public.utf8-plain-text")),
              QByteArray("http://example.org/a b"));
    // The text was stored under the narrower UTF-8 type, and a query for plain text in general
    // must still match it.
    EXPECT_TRUE(board.containsPasteboardTypes({QStringLiteral("public.plain-text")}));

    board.setStrings({QStringLiteral("one"), QStringLiteral("two")});
    EXPECT_EQ(board.strings(), (QStringList{QStringLiteral("one"), QStringLiteral("two")}));
    EXPECT_EQ(board.string(), QStringLiteral("one\ntwo")) << "one text for other programs";

    board.setURL(QUrl(QStringLiteral("https://example.org/x?y=1")));
    EXPECT_EQ(board.url(), QUrl(QStringLiteral("https://example.org/x?y=1")));
    EXPECT_TRUE(board.pasteboardTypes().contains(QStringLiteral("public.url")));

    const Image red = Image::fromData(ptest::pngData(4, 3, 0xffff0000));
    board.setImage(red);
    EXPECT_EQ(board.image().pixelSize(), QSize(4, 3));
    EXPECT_EQ(board.image().qimage().pixel(1, 1), 0xffff0000u);

    // The length is given because the third byte is zero. Without it QByteArray would stop there
    // and keep two bytes of the four.
    board.setData(QByteArray("\x01\x02\x00\x03", 4), QStringLiteral("com.example.custom"));
    EXPECT_EQ(board.dataForPasteboardType(QStringLiteral("com.example.custom")),
              QByteArray("\x01\x02\x00\x03", 4));
    // New content replaces all the old: the image from the step before and the earlier text are
    // gone, not kept beside the custom data.
    EXPECT_TRUE(board.image().isNull());
    EXPECT_TRUE(board.string().isEmpty());
}

// The desktop posts no keyboard notices of its own, so nothing shrinks for a keyboard that is
// not there; tests simulate one.
TEST_F(EditMenuTest, KeyboardNoticesComeOnlyWhenSimulated)
{
    Entries heard;
    std::vector<QRectF> frames;
    for (const Notice<KeyboardChange>& notice : {KeyboardWillShowNotification, KeyboardDidShowNotification,
                                                 KeyboardWillHideNotification, KeyboardDidHideNotification})
        notice.observe(lifetime, {}, [&](const Notification& n, const KeyboardChange& change) {
            // Both vectors grow together, so frames[i] belongs to the notice named in heard[i].
            heard.push_back(n.name().toStdString());
            frames.push_back(change.frameEnd);
        });
    auto field = std::make_shared<TextField>(QRectF(20, 20, 300, 31));
    field->setBorderStyle(TextBorderStyle::RoundedRect);
    window->addSubview(field);
    clickView(field.get());
    ASSERT_TRUE(field->isFirstResponder());
    // Focus, typing and loss of focus are all real here, and none of them may post a notice.
    QTest::keyClicks(field->editor(), QStringLiteral("typing"));
    field->resignFirstResponder();
    settle();
    EXPECT_TRUE(heard.empty());
    EXPECT_FALSE(Keyboard::isShown());
    EXPECT_TRUE(Keyboard::frame().isEmpty());

    // The top edge is at 768 - 352 = 416, so the keyboard fills the bottom of a window 768 high.
    const QRectF keyboard(0, 768 - 352, 1024, 352);
    Keyboard::simulateShow(keyboard);
    EXPECT_TRUE(Keyboard::isShown());
    EXPECT_EQ(Keyboard::frame(), keyboard);
    Keyboard::simulateHide();
    // The second hide finds no keyboard and must post nothing: four names are expected in all, not
    // six.
    Keyboard::simulateHide();
    EXPECT_EQ(heard, (Entries{"UIKeyboardWillShowNotification", "UIKeyboardDidShowNotification",
                              "UIKeyboardWillHideNotification", "UIKeyboardDidHideNotification"}));
    EXPECT_EQ(frames[0], keyboard);
    // Index 2 is the will-hide notice. Its end frame starts at 768, which is 352 below the shown
    // position of 416.
    EXPECT_EQ(frames[2].top(), 768) << "it leaves below the window";
    EXPECT_FALSE(Keyboard::isShown());
}
