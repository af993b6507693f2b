/*
 * Presents controllers modally over others and checks where the presented view lands, who hears
 * which callback, and what clicks can reach. The controllers write their callbacks into one shared
 * journal; taking it empties it, so each check sees only what happened since the last take. The
 * tests go from a single form sheet, through the placement of each style at given window sizes, to
 * presentations stacked on a pane that fills part of the window.
 */
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/ModalHostView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Screenshot.h"

#include <gtest/gtest.h>

#include "ControllerTestSupport.h"

using ctest::RecordingController;
using Entries = std::vector<std::string>;

namespace {

class ModalPresentationTest : public ctest::WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        presenter = std::make_shared<RecordingController>(QStringLiteral("presenter"), journal);
        window->setRootViewController(presenter);
        // Throws away the callbacks of showing the presenter itself, so that the tests start with
        // an empty journal.
        journal.take();
    }
    std::shared_ptr<RecordingController> presenter;
};

} // namespace

TEST_F(ModalPresentationTest, AFormSheetComesAndGoesWithTheCallbacksOfThePresentedOnly)
{
    auto form = std::make_shared<RecordingController>(QStringLiteral("form"), journal);
    auto nav = std::make_shared<NavigationController>(form);
    nav->setModalPresentationStyle(ModalPresentationStyle::FormSheet);
    // The action dismisses through form, which sits inside the presented navigation controller and
    // was not presented itself; the call still has to end the whole presentation.
    auto cancel = std::make_shared<BarButtonItem>(
        BarButtonSystemItem::Cancel, [&](BarButtonItem*) { form->dismissModalViewController(true); });
    form->navigationItem()->setLeftBarButtonItem(cancel);

    presenter->presentModalViewController(nav, true);
    EXPECT_EQ(journal.take(), (Entries{"form:viewDidLoad", "form:willAppear", "form:didAppear"}))
        << "a sheet leaves its presenter on screen";
    EXPECT_EQ(presenter->modalViewController(), nav.get());
    EXPECT_EQ(nav->parentViewController(), presenter.get());
    EXPECT_EQ(form->navigationController(), nav.get());
    window->layoutIfNeeded();
    const QRectF sheet = frameInWindow(*nav->view());
    // Holds only while the window is larger than the sheet; a case in the next test covers a
    // smaller window.
    EXPECT_EQ(sheet.size(), QSizeF(ModalHostView::kFormSheetWidth, ModalHostView::kFormSheetHeight));
    EXPECT_EQ(sheet.center(), window->bounds().center());
    Screenshot::save(*window, QStringLiteral("modal-form-sheet"));

    // A click beside the sheet reaches nothing behind it.
    int behind = 0;
    const auto button = addCountingButton(*presenter->view(), QRectF(10, 10, 100, 40), behind);
    // The same button is clicked again after the dismissal and then counts 1, which shows that the
    // sheet, and not a wrong position, kept this click away.
    clickView(button.get());
    EXPECT_EQ(behind, 0);

    // Dismissing from a controller inside the presentation ends it.
    clickItem(*cancel);
    EXPECT_EQ(journal.take(), (Entries{"form:willDisappear", "form:didDisappear"}));
    EXPECT_EQ(presenter->modalViewController(), nullptr);
    EXPECT_EQ(nav->parentViewController(), nullptr);
    // The presented view must have left the window as well, not just lost its parent controller.
    EXPECT_EQ(nav->view()->window(), nullptr);
    clickView(button.get());
    EXPECT_EQ(behind, 1);
    presenter->dismissModalViewController(true);
    EXPECT_TRUE(journal.take().empty()) << "nothing left to dismiss";
}

TEST_F(ModalPresentationTest, EachStylePlacesThePresentedView)
{
    struct Case {
        ModalPresentationStyle style;
        QSizeF windowSize;
        QRectF expected;
        // Either empty or exactly two entries, the will and the did callback: the loop below reads
        // index 0 and 1. It is empty where the presenter stays on screen.
        Entries presenterHears;
    };
    // A page sheet is 768 wide and as tall as the window: at 1024 it starts at (1024 - 768) / 2 =
    // 128, at 768 it fills the width. The form sheet in a 500 by 400 window keeps 20 points free
    // on each side, which leaves 460 by 360.
    const Case cases[] = {
        {ModalPresentationStyle::FullScreen,
         {1024, 768},
         {0, 0, 1024, 768},
         {"presenter:willDisappear", "presenter:didDisappear"}},
        {ModalPresentationStyle::PageSheet, {1024, 768}, {128, 0, 768, 768}, {}},
        {ModalPresentationStyle::PageSheet, {768, 1024}, {0, 0, 768, 1024}, {}},
        {ModalPresentationStyle::FormSheet,
         {500, 400},
         {20, 20, 460, 360},
         {}}, // never larger than the window
    };
    for (const Case& c : cases) {
        window->setFrame(QRectF(QPointF(0, 0), c.windowSize));
        journal.take();
        auto presented = std::make_shared<RecordingController>(QStringLiteral("presented"), journal);
        presented->setModalPresentationStyle(c.style);
        presenter->presentModalViewController(presented, false);
        window->layoutIfNeeded();
        EXPECT_EQ(frameInWindow(*presented->view()), c.expected) << int(c.style);
        // The presenter's callbacks interleave with those of the presented: for full screen the
        // order is presented will appear, presenter will disappear, presented did appear,
        // presenter did disappear.
        Entries expected{"presented:viewDidLoad", "presented:willAppear"};
        if (!c.presenterHears.empty())
            expected.push_back(c.presenterHears[0]);
        expected.push_back("presented:didAppear");
        if (!c.presenterHears.empty())
            expected.push_back(c.presenterHears[1]);
        EXPECT_EQ(journal.take(), expected) << int(c.style);
        // Has to end before the next case, which presents from the same presenter again.
        presenter->dismissModalViewController(false);
        journal.take();
    }
}

TEST_F(ModalPresentationTest, CurrentContextCoversThePresenterOnlyAndPresentationsStack)
{
    auto pane = std::make_shared<RecordingController>(QStringLiteral("pane"), journal);
    pane->view()->setFrame(QRectF(300, 100, 400, 500));
    presenter->view()->addSubview(pane->view());
    auto inner = std::make_shared<RecordingController>(QStringLiteral("inner"), journal);
    inner->setModalPresentationStyle(ModalPresentationStyle::CurrentContext);
    pane->presentModalViewController(inner, true);
    window->layoutIfNeeded();
    // The same rectangle as the pane's frame: this style covers the controller that presents, not
    // the window.
    EXPECT_EQ(frameInWindow(*inner->view()), QRectF(300, 100, 400, 500));

    // A click outside the covered pane goes through.
    int behind = 0;
    const auto button = addCountingButton(*presenter->view(), QRectF(10, 10, 100, 40), behind);
    clickView(button.get());
    EXPECT_EQ(behind, 1);

    // Presenting again presents from the top of the chain; dismissing the bottom ends both.
    auto top = std::make_shared<RecordingController>(QStringLiteral("top"), journal);
    top->setModalPresentationStyle(ModalPresentationStyle::FormSheet);
    // Asked of pane, which already presents inner, so top hangs on inner and not on pane, as the
    // two checks below show.
    pane->presentModalViewController(top, false);
    EXPECT_EQ(inner->modalViewController(), top.get());
    EXPECT_EQ(top->parentViewController(), inner.get());
    journal.take();
    pane->dismissModalViewController(false);
    // The topmost presentation goes first, and its callbacks are complete before those of inner
    // begin.
    EXPECT_EQ(journal.take(), (Entries{"top:willDisappear", "top:didDisappear", "inner:willDisappear",
                                       "inner:didDisappear"}));
    EXPECT_EQ(pane->modalViewController(), nullptr);
    EXPECT_EQ(top->view()->window(), nullptr);
}
