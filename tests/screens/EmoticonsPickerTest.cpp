/*
 * Drives the emoticon panel with real mouse events in a phone-sized window and reads back what it
 * typed, showed and where it sat. The fixture builds a parent view with a live text input and
 * installs a port through which the panel finds both, along with the current chat's service. A
 * click on a picture therefore travels from the panel through the port into the input, and the
 * port counts keyboard requests on the way. The panel and the port are shared statics, so both are
 * reset around each test.
 */
#include "../platform_ui/ControllerTestSupport.h"

#include "chat/AlphaInput.h"
#include "chat/InputDelegate.h"
#include "content/Emoticon.h"
#include "content/EmoticonButton.h"
#include "content/Emoticons.h"
#include "content/EmoticonsPicker.h"
#include "content/EmoticonsPickerPort.h"
#include "model/Service.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screenshot.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextView.h"

#include <QPlainTextEdit>
#include <QTest>

#include <optional>

namespace {

// The chat window on screen as the picker reaches it: its view holds the panel, its input (a
// real floating input) takes the codes.
class ChatOnScreen : public EmoticonsPickerPort {
public:
    View* pickerParent() override { return area; }
    std::optional<int> visibleChatService() override { return service; }
    void insertTextAtCursor(const QString& text) override { input->insertTextAtCursor(text); }
    void showKeyboard() override
    {
        ++keyboardShown;
        input->showKeyboard();
    }
    void hideKeyboard() override
    {
        ++keyboardHidden;
        input->hideKeyboard();
    }

    View* area = nullptr;
    AlphaInput* input = nullptr;
    // Empty means no chat is on screen; a test resets it to get that case.
    std::optional<int> service;
    int keyboardShown = 0;
    int keyboardHidden = 0;
};

// The raw area pointer must be set before the input gets this delegate, because
// boundsWithKeyboardUp dereferences it. The 216 taken off the bottom keeps the input clear of the
// panel: in a 768 high area it ends at 552, above the wide panel's top at 606.
class InputOwner : public InputDelegate {
public:
    // Above the panel, as the chat view lays its input out over the keyboard's place.
    QRectF boundsWithKeyboardUp() override { return area->bounds().adjusted(0, 0, 0, -216); }
    ViewController* viewController() override { return nullptr; }
    bool hideFieldIfEmpty() override { return true; }
    void didCancelEditing() override {}
    void didFinishEditing() override {}
    void didBeginEditing() override {}
    View* area = nullptr;
};

class EmoticonsPickerTest : public ctest::WindowTest {
protected:
    void SetUp() override
    {
        ctest::WindowTest::SetUp();
        // A panel left from an earlier test would carry over its parent, service and toggle state,
        // so it is dropped before the views are built.
        EmoticonsPicker::releaseForTesting();
        // A phone-sized window around the chat's area.
        window->setFrame(QRectF(0, 0, 480, 768));
        area = std::make_shared<View>(QRectF(0, 0, 480, 768));
        area->setBackgroundColor(Color(0.84, 0.87, 0.9));
        window->addSubview(area);
        input = std::make_shared<AlphaInput>(QRectF());
        owner.area = area.get();
        input->setInputDelegate(&owner);
        area->addSubview(input);
        chat = std::make_shared<ChatOnScreen>();
        chat->area = area.get();
        chat->input = input.get();
        chat->service = ServiceFacebook;
        // Installed last, once the area, input and service it hands out are all filled in.
        EmoticonsPickerPort::install(chat);
        settle();
    }
    void TearDown() override
    {
        // The port goes before the panel and the views, so nothing can reach the area or input
        // through it during teardown.
        EmoticonsPickerPort::install(nullptr);
        EmoticonsPicker::releaseForTesting();
        ctest::WindowTest::TearDown();
    }

    EmoticonsPicker& picker() { return *EmoticonsPicker::sharedPicker(); }
    // Finds a button by its picture's file name. A miss records a failure and still returns the
    // first button, since a reference is needed; that fallback requires a panel with at least one
    // button.
    EmoticonButton& buttonFor(const QString& image)
    {
        for (const auto& button : picker().buttons())
            if (button->emoticon()->imageName() == image)
                return *button;
        ADD_FAILURE() << "no button for " << image.toStdString();
        return *picker().buttons().front();
    }
    // Converting to a null view gives window coordinates, which is what the mouse events sent to
    // the window's widget expect.
    QPoint centreOf(const View& view)
    {
        return view.convertPointToView(view.bounds().center(), nullptr).toPoint();
    }
    // Counts the entries not marked hidden. The full size of the same table is what the panel
    // shows once it is toggled to everything.
    int shownRows(int service)
    {
        int n = 0;
        for (const auto& e : Emoticons::emoticons(service).emoticons())
            n += e->isHidden() ? 0 : 1;
        return n;
    }

    std::shared_ptr<View> area;
    std::shared_ptr<AlphaInput> input;
    InputOwner owner;
    std::shared_ptr<ChatOnScreen> chat;
};

} // namespace

TEST_F(EmoticonsPickerTest, ATappedPictureTypesItsFirstCodeIntoTheChatInput)
{
    EmoticonsPicker::showPickerAnimated(false);
    settle();
    ASSERT_FALSE(EmoticonsPicker::isPickerHidden());
    EXPECT_EQ(picker().service(), ServiceFacebook) << "the chat's service";
    // The parent is 480 wide and the panel 162 high, so its top lies at 768 - 162 = 606.
    EXPECT_EQ(picker().frame(), QRectF(0, 768 - 162, 480, 162)) << "along the bottom of a wide parent";
    EXPECT_EQ(chat->keyboardHidden, 1);
    ASSERT_EQ(int(picker().buttons().size()), shownRows(ServiceFacebook));

    click(centreOf(buttonFor(QStringLiteral("em_smile.png"))));
    ASSERT_TRUE(ptest::waitUntil([&] { return input->text() == QStringLiteral(":-) "); }));
    click(centreOf(buttonFor(QStringLiteral("em_tongue.png"))));
    // The second code lands after the first one and its trailing space, so the input adds to its
    // text and does not replace it.
    ASSERT_TRUE(ptest::waitUntil([&] { return input->text() == QStringLiteral(":-) :-p "); }));
    EXPECT_EQ(chat->keyboardShown, 2) << "each pick gives the input the keyboard";
    EXPECT_TRUE(ptest::waitUntil([&] { return input->textView()->isFirstResponder(); }));
    EXPECT_TRUE(picker().label()->text().isEmpty()) << "the pressed picture is cleared";
    ASSERT_FALSE(Screenshot::save(*window, QStringLiteral("emoticon-picker")).isEmpty());
}

TEST_F(EmoticonsPickerTest, APressedPictureShowsItsCodeUntilTheFingerSlidesOff)
{
    EmoticonsPicker::showPickerAnimated(false);
    settle();
    EmoticonButton& wink = buttonFor(QStringLiteral("em_wink.png"));
    // Press without release: the preview is up only while the button is held, so it has to be
    // checked between the two events.
    QTest::mousePress(window->widget(), Qt::LeftButton, {}, centreOf(wink));
    ASSERT_TRUE(ptest::waitUntil([&] { return picker().label()->text() == QStringLiteral(";-)"); }));
    EXPECT_FALSE(picker().selectedImageView()->image().isNull());
    // The preview sits 60 in from the right edge of the 480 wide panel, at x = 420.
    EXPECT_EQ(picker().selectedImageView()->frame().topLeft(), QPointF(480 - 60, 12));
    ASSERT_FALSE(Screenshot::save(*window, QStringLiteral("emoticon-picker-pressed")).isEmpty());

    // The move comes before the release so that the finger has left the button when it lifts. The
    // point at y = 200 is well above the panel's top at 606.
    QTest::mouseMove(window->widget(), QPoint(240, 200));
    QTest::mouseRelease(window->widget(), Qt::LeftButton, {}, QPoint(240, 200));
    ASSERT_TRUE(ptest::waitUntil([&] { return picker().label()->text().isEmpty(); }));
    EXPECT_TRUE(picker().selectedImageView()->image().isNull());
    EXPECT_TRUE(input->text().isEmpty()) << "let go outside: nothing typed";
}

TEST_F(EmoticonsPickerTest, TheToggleShowsTheWholeTableOrTheServicesOwnPictures)
{
    // A narrow parent: a taller panel, seven pictures a row.
    area->setFrame(QRectF(0, 0, 320, 600));
    chat->service = ServiceYahoo;
    EmoticonsPicker::showPickerAnimated(false);
    settle();
    EXPECT_EQ(picker().frame(), QRectF(0, 600 - 216, 320, 216));
    // Insets of 20 at each side leave 280 of the 320 width, exactly seven 40 wide pictures. The
    // height is 216 - 60 = 156.
    EXPECT_EQ(picker().scrollview()->frame(), QRectF(20, 40, 280, 216 - 60));
    struct Step {
        const char* toggleTitle;
        bool serviceSpecific;
        // The title names what the next click will do, so "Show All" goes with the service's own
        // pictures. The third step repeats the first to prove that the toggle returns to where it
        // began.
        int buttons;
    } const steps[] = {
        {"Show All", true, shownRows(ServiceYahoo)},
        {"Current Account Only", false, int(Emoticons::emoticons(ServiceYahoo).emoticons().size())},
        {"Show All", true, shownRows(ServiceYahoo)},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.toggleTitle);
        EXPECT_EQ(picker().showAllButton()->currentTitle(), QString::fromLatin1(s.toggleTitle));
        EXPECT_EQ(picker().isServiceSpecific(), s.serviceSpecific);
        ASSERT_EQ(int(picker().buttons().size()), s.buttons);
        // Rounds up to whole rows: 14 buttons give 20 / 7 = 2 rows, 15 give 21 / 7 = 3.
        const int rows = (s.buttons + 6) / 7;
        EXPECT_EQ(picker().scrollview()->contentSize(), QSizeF(280, rows * 40));
        // The last button pins down the whole grid. With 15 buttons its index is 14, so it sits in
        // column 0 of the third row, at (0, 80).
        EXPECT_EQ(picker().buttons().back()->frame(),
                  QRectF((s.buttons - 1) % 7 * 40, (rows - 1) * 40, 40, 40));
        // Clicked after the checks, so each pass examines the state the previous click left, and
        // the first one the panel's initial state.
        clickView(picker().showAllButton());
        settle();
    }
}

TEST_F(EmoticonsPickerTest, TheCloseButtonSlidesThePanelAwayAndRotationLeavesAHiddenPanelAlone)
{
    EXPECT_FALSE(EmoticonsPicker::hideBeforeRotation()) << "no panel yet";
    EmoticonsPicker::showPickerAnimated(true);
    settle();
    EXPECT_EQ(picker().frame(), QRectF(0, 768 - 162, 480, 162));

    // A turn of the window: transparent while it turns, then along the new bottom.
    EXPECT_TRUE(EmoticonsPicker::hideBeforeRotation());
    EXPECT_EQ(picker().alpha(), 0);
    // Resized between the two rotation calls, as a real turn would do it. The new width of 360
    // also switches the panel from 162 to 216 high, so showAfterRotation has to lay it out afresh.
    area->setFrame(QRectF(0, 0, 360, 700));
    EXPECT_TRUE(EmoticonsPicker::showAfterRotation());
    EXPECT_EQ(picker().alpha(), 1);
    EXPECT_EQ(picker().frame(), QRectF(0, 700 - 216, 360, 216));

    clickView(picker().doneButton());
    ASSERT_TRUE(ptest::waitUntil([] { return EmoticonsPicker::isPickerHidden(); }));
    // A hidden panel keeps its size and only moves down, its top now at the parent's height of
    // 700.
    EXPECT_EQ(picker().frame(), QRectF(0, 700, 360, 216)) << "slid below the bottom";
    EXPECT_GE(chat->keyboardShown, 1) << "the input takes the keyboard back";
    // Both calls return false for a hidden panel, and the last check shows that a rotation does
    // not bring it back.
    EXPECT_FALSE(EmoticonsPicker::hideBeforeRotation());
    EXPECT_FALSE(EmoticonsPicker::showAfterRotation());
    EXPECT_TRUE(EmoticonsPicker::isPickerHidden());
}

TEST_F(EmoticonsPickerTest, WithoutAChatOnScreenThePanelTypesNothing)
{
    // Cleared before the panel is shown, because the panel asks the port for the service when it
    // opens.
    chat->service.reset();
    EmoticonsPicker::showPickerAnimated(false);
    settle();
    EXPECT_EQ(picker().service(), EmoticonsPicker::kInitialService) << "the full table";
    // With no chat the panel leaves the keyboard alone on opening, and a pick below must not raise
    // it either.
    EXPECT_EQ(chat->keyboardHidden, 0);
    click(centreOf(buttonFor(QStringLiteral("em_smile.png"))));
    settle();
    EXPECT_TRUE(input->text().isEmpty());
    EXPECT_EQ(chat->keyboardShown, 0);
}
