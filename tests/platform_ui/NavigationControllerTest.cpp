/*
 * Drives a navigation controller through pushes, pops and item changes in a real window, and
 * checks the order of callbacks, the stack and the placement of bar, content and toolbar.
 * Controllers and delegate write to one journal, so their calls can be compared as a single
 * sequence. Taking the journal empties it, and the helpers do so after showing the root, which
 * leaves only the later steps to compare. Most bar checks need a layout pass first, because frames
 * and buttons are read after the change has been laid out.
 */
#include "platform/ui/NavigationController.h"
#include "platform/core/Lifetime.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Screenshot.h"
#include "platform/ui/Toolbar.h"

#include <gtest/gtest.h>

#include "ControllerTestSupport.h"

using ctest::Journal;
using ctest::RecordingController;
using Entries = std::vector<std::string>;

namespace {

class RecordingNavigationDelegate : public NavigationControllerDelegate {
public:
    explicit RecordingNavigationDelegate(Journal& journal) : journal_(journal) {}
    void navigationControllerWillShowViewController(NavigationController*, ViewController* c, bool) override
    {
        // Prefixed with the controller's title, so an entry reads like "b:delegateWillShow" and
        // falls in line with the controllers' own entries.
        journal_.add(c->title(), "delegateWillShow");
    }
    void navigationControllerDidShowViewController(NavigationController*, ViewController* c, bool) override
    {
        journal_.add(c->title(), "delegateDidShow");
    }

private:
    // Only a reference: the journal belongs to the fixture and has to outlive this delegate.
    Journal& journal_;
};

class NavigationControllerTest : public ctest::WindowTest {
protected:
    std::shared_ptr<RecordingController> make(const char* name)
    {
        return std::make_shared<RecordingController>(QString::fromLatin1(name), journal);
    }
    // The delegate is set before the controller becomes the root, and the journal is emptied last,
    // so callbacks from the first appearance do not reach the tests.
    void showRoot(const std::shared_ptr<NavigationController>& n)
    {
        n->setDelegate(&delegate);
        window->setRootViewController(n);
        window->layoutIfNeeded();
        journal.take();
    }
    // A shown stack of a with b pushed on it.
    std::shared_ptr<NavigationController> showPushed(const ViewController::Ptr& a,
                                                     const ViewController::Ptr& b, bool animated)
    {
        // Only the root's entries have been dropped here; those of the push are still in the
        // journal when this returns, and a test that compares entries has to take them first.
        auto n = std::make_shared<NavigationController>(a);
        showRoot(n);
        n->pushViewController(b, animated);
        window->layoutIfNeeded();
        return n;
    }

    // The journal comes from the base class, which is constructed before this member, so the
    // reference is valid from the start.
    RecordingNavigationDelegate delegate{journal};
};

} // namespace

TEST_F(NavigationControllerTest, PushAndPopTellTheControllersInOrder)
{
    const auto a = make("a");
    const auto b = make("b");
    auto nav = std::make_shared<NavigationController>(a);
    showRoot(nav);
    for (const bool animated : {true, false}) {
        nav->pushViewController(b, animated);
        Entries push{"b:delegateWillShow", "a:willDisappear", "b:willAppear",
                     "a:didDisappear",     "b:didAppear",     "b:delegateDidShow"};
        // Only the first round, the animated one, loads b's view. The second round pushes the same
        // b again with its view already loaded, so animation itself makes no difference to the
        // order.
        if (animated)
            push.insert(push.begin(), "b:viewDidLoad");
        EXPECT_EQ(journal.take(), push) << "animated " << animated;
        EXPECT_EQ(nav->topViewController(), b.get());
        EXPECT_EQ(b->parentViewController(), nav.get());
        EXPECT_EQ(b->navigationController(), nav.get());
        EXPECT_EQ(a->view()->superview(), nullptr) << "the covered view leaves the screen";

        // The pop answers the controller it removed, and the journal shows the mirror image of the
        // push, with a now the one announced.
        EXPECT_EQ(nav->popViewController(animated), b);
        EXPECT_EQ(journal.take(), (Entries{"a:delegateWillShow", "b:willDisappear", "a:willAppear",
                                           "b:didDisappear", "a:didAppear", "a:delegateDidShow"}))
            << "animated " << animated;
        EXPECT_EQ(b->parentViewController(), nullptr);
    }
}

TEST_F(NavigationControllerTest, TheBackButtonPopsWithARealClick)
{
    const auto a = make("Contacts");
    const auto b = make("Details");
    const auto nav = showPushed(a, b, true);
    Button* back = nav->navigationBar()->backButton();
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->titleForState(ControlStateNormal), QStringLiteral("Contacts"));
    EXPECT_EQ(nav->navigationBar()->titleLabel()->text(), QStringLiteral("Details"));
    journal.take();
    clickView(back);
    EXPECT_EQ(nav->topViewController(), a.get());
    EXPECT_EQ(nav->navigationBar()->items().size(), 1u);
    EXPECT_EQ(nav->navigationBar()->backButton(), nullptr) << "the root has no back button";
    // Only the last entry is compared, as the full order of a pop is checked in the test above.
    EXPECT_EQ(journal.take().back(), "Contacts:delegateDidShow");
}

TEST_F(NavigationControllerTest, ControllersHearNothingWhileTheStackIsNotShown)
{
    auto nav = std::make_shared<NavigationController>(make("a"));
    nav->pushViewController(make("b"), false);
    nav->pushViewController(make("c"), true);
    // Pushing onto a stack that is not in a window neither loads views nor calls the controllers;
    // both wait until the stack is shown.
    EXPECT_TRUE(journal.take().empty());
    window->setRootViewController(nav);
    EXPECT_EQ(journal.take(), (Entries{"c:viewDidLoad", "c:willAppear", "c:didAppear"}))
        << "only the top appears";
}

TEST_F(NavigationControllerTest, PoppingToARootOrAControllerAnswersWhatWasPopped)
{
    const auto a = make("a");
    const auto b = make("b");
    const auto c = make("c");
    const auto d = make("d");
    auto nav = std::make_shared<NavigationController>(a);
    showRoot(nav);
    // Puts d on top at once, so b and c lie on the stack without their views having been loaded.
    nav->setViewControllers({a, b, c, d}, false);
    EXPECT_EQ(nav->navigationBar()->items().size(), 4u);
    journal.take();

    EXPECT_EQ(nav->popToViewController(b.get(), true), (std::vector<ViewController::Ptr>{c, d}));
    // b:viewDidLoad comes first, even before the delegate's call, because b was covered from the
    // start and its view is needed only now.
    EXPECT_EQ(journal.take(), (Entries{"b:viewDidLoad", "b:delegateWillShow", "d:willDisappear",
                                       "b:willAppear", "d:didDisappear", "b:didAppear", "b:delegateDidShow"}))
        << "c, never shown, hears nothing";
    EXPECT_EQ(c->parentViewController(), nullptr);
    EXPECT_TRUE(nav->popToViewController(d.get(), true).empty()) << "not on the stack";
    EXPECT_TRUE(nav->popToViewController(b.get(), true).empty()) << "already on top";
    // The stack is down to a and b by now, so b is the one controller removed.
    EXPECT_EQ(nav->popToRootViewController(false), (std::vector<ViewController::Ptr>{b}));
    EXPECT_EQ(nav->topViewController(), a.get());

    // A controller that is on a stack already stays where it is.
    auto other = std::make_shared<NavigationController>(make("x"));
    other->pushViewController(a, false);
    // The push is ignored: other keeps only its root x, and a still has nav as its parent.
    EXPECT_EQ(other->viewControllers().size(), 1u);
    EXPECT_EQ(a->parentViewController(), nav.get());
}

TEST_F(NavigationControllerTest, TheBarShowsTheTopItemAndMovesTheContent)
{
    const auto a = make("Accounts");
    // An empty title, so the bar has nothing to show for b; the back button takes its text from a,
    // the controller below.
    const auto b = make("");
    const auto nav = showPushed(a, b, false);
    NavigationBar* bar = nav->navigationBar();
    EXPECT_EQ(bar->backButton()->titleForState(ControlStateNormal), QStringLiteral("Accounts"));
    EXPECT_EQ(frameInWindow(*b->view()).top(), NavigationBar::kHeight);

    struct Case {
        const char* what;
        std::function<void()> change;
        qreal contentTop;
        const char* backTitle; // empty: no back button
    };
    auto save = std::make_shared<BarButtonItem>(BarButtonSystemItem::Save);
    auto cancel = std::make_shared<BarButtonItem>(BarButtonSystemItem::Cancel);
    // The cases build on each other and must run in this order: each one changes the state its
    // predecessor left. The cleared title of a, for example, is why the later rows expect "Back",
    // and the hidden bar row first undoes the translucent style.
    const Case cases[] = {
        {"a back item's title",
         [&] {
             a->navigationItem()->setBackBarButtonItem(
                 std::make_shared<BarButtonItem>(QStringLiteral("List"), BarButtonItemStyle::Plain));
         },
         44, "List"},
        {"an empty title",
         [&] {
             a->navigationItem()->setBackBarButtonItem(nullptr);
             a->setTitle(QString());
         },
         44, "Back"},
        {"a prompt", [&] { b->navigationItem()->setPrompt(QStringLiteral("Choose one")); }, 74, "Back"},
        {"no prompt", [&] { b->navigationItem()->setPrompt(QString()); }, 44, "Back"},
        {"a left item", [&] { b->navigationItem()->setLeftBarButtonItem(cancel); }, 44, ""},
        {"a hidden back button",
         [&] {
             b->navigationItem()->setLeftBarButtonItem(nullptr);
             b->navigationItem()->setHidesBackButton(true);
         },
         44, ""},
        {"a translucent bar", [&] { bar->setBarStyle(BarStyle::BlackTranslucent); }, 0, ""},
        {"a hidden bar",
         [&] {
             bar->setBarStyle(BarStyle::Default);
             nav->setNavigationBarHidden(true);
         },
         0, ""},
        {"the bar again",
         [&] {
             nav->setNavigationBarHidden(false);
             b->navigationItem()->setHidesBackButton(false);
         },
         44, "Back"},
    };
    for (const Case& c : cases) {
        c.change();
        window->layoutIfNeeded();
        EXPECT_EQ(frameInWindow(*b->view()).top(), c.contentTop) << c.what;
        // The lower edge stays at the window's bottom in each case, so the view is resized and not
        // just shifted.
        EXPECT_EQ(frameInWindow(*b->view()).bottom(), window->bounds().bottom()) << c.what;
        const Button* back = bar->backButton();
        // Tests for an empty string by its first character; such a case wants no back button at
        // all.
        if (*c.backTitle == 0) {
            EXPECT_EQ(back, nullptr) << c.what;
        } else {
            ASSERT_NE(back, nullptr) << c.what;
            EXPECT_EQ(back->titleForState(ControlStateNormal), QString::fromLatin1(c.backTitle)) << c.what;
        }
    }
    EXPECT_EQ(bar->promptLabel(), nullptr);

    // The same cancel item was set and removed in the loop above, so this also puts a used item
    // back on the bar.
    b->navigationItem()->setLeftBarButtonItem(cancel);
    b->navigationItem()->setRightBarButtonItem(save);
    window->layoutIfNeeded();
    ASSERT_NE(save->view(), nullptr);
    EXPECT_EQ(save->title(), QStringLiteral("Save"));
    // The style comes with the system item: none was given when save was made.
    EXPECT_EQ(save->style(), BarButtonItemStyle::Done);
    EXPECT_LT(frameInWindow(*cancel->view()).right(), frameInWindow(*save->view()).left());
    EXPECT_EQ(frameInWindow(*save->view()).right(), window->bounds().width() - 5);
}

TEST_F(NavigationControllerTest, TheToolbarShowsTheTopControllersItems)
{
    const auto a = make("a");
    auto nav = std::make_shared<NavigationController>(a);
    showRoot(nav);
    EXPECT_TRUE(nav->isToolbarHidden());
    nav->setToolbarHidden(false);

    int composed = 0;
    // Stands for the life of whatever owns the action; the item is tied to it when it is made
    // below.
    Lifetime owner;
    auto compose = std::make_shared<BarButtonItem>(
        BarButtonSystemItem::Compose, [&](BarButtonItem*) { ++composed; }, owner);
    auto add = std::make_shared<BarButtonItem>(BarButtonSystemItem::Add);
    auto label = std::make_shared<Label>(QRectF(0, 0, 80, 20));
    auto custom = std::make_shared<BarButtonItem>(label);
    // The flexible space comes first and takes up all spare width, which pushes the other items to
    // the right. The label, 80 points wide and ending 6 points before the edge, thus starts 86
    // points before it.
    a->setToolbarItems({BarButtonItem::flexibleSpace(), compose, BarButtonItem::fixedSpace(20), add, custom});
    window->layoutIfNeeded();
    // The toolbar takes its height from the content, which ends above it.
    EXPECT_EQ(frameInWindow(*a->view()).bottom(), window->bounds().bottom() - Toolbar::kHeight);
    ASSERT_NE(compose->view(), nullptr);
    EXPECT_EQ(custom->view(), label.get());
    const QRectF composeFrame = frameInWindow(*compose->view());
    const QRectF addFrame = frameInWindow(*add->view());
    EXPECT_EQ(addFrame.left() - composeFrame.right(), 20) << "the fixed space";
    EXPECT_EQ(frameInWindow(*label).right(), window->bounds().right() - 6)
        << "the flexible space pushes to the end";
    EXPECT_GT(composeFrame.left(), window->bounds().center().x());

    clickItem(*compose);
    EXPECT_EQ(composed, 1);
    compose->setEnabled(false);
    // The count staying at 1 means something only because the same click worked just before.
    clickItem(*compose);
    EXPECT_EQ(composed, 1) << "a disabled item does nothing";
    // Enabled again first, so that the next click can be stopped only by the ended owner.
    compose->setEnabled(true);
    owner.reset();
    clickItem(*compose);
    EXPECT_EQ(composed, 1) << "an action whose owner ended is not run";

    // The items follow the top controller.
    const auto b = make("b");
    nav->pushViewController(b, false);
    // b has no toolbar items of its own, and those of a must not linger while b is on top.
    EXPECT_TRUE(nav->toolbar()->items().empty());
    // An item that is off the toolbar gives up its view, so a pointer to that view must not be
    // kept across a push.
    EXPECT_EQ(compose->view(), nullptr);
    nav->popViewController(false);
    // The count includes both spaces: flexible, compose, fixed, add and custom.
    EXPECT_EQ(nav->toolbar()->items().size(), 5u);
    Screenshot::save(*window, QStringLiteral("navigation-with-toolbar"));
}
