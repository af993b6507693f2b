/*
 * Gives controller tests a real window on screen and a record of the callbacks their controllers
 * get. WindowTest builds a new window for each test and owns the Journal; a RecordingController
 * holds a reference to that journal and appends one entry per callback, so several controllers of
 * a test share one ordered list. Tests act through the click helpers, call settle() to let the
 * effects arrive, and then look at views, counters or the journal.
 */
#pragma once

#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

#include <QString>
#include <QTest>
#include <QWidget>

#include <memory>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "ScreenClicks.h"

namespace ctest {

// The callbacks that reached the controllers of a test, in order, as "name:callback".
struct Journal {
    std::vector<std::string> entries;
    void add(const QString& name, const char* what) { entries.push_back(name.toStdString() + ":" + what); }
    // Empties the journal as it hands the entries over, so a call gives just the callbacks since
    // the last one.
    std::vector<std::string> take() { return std::exchange(entries, {}); }
};

class RecordingController : public ViewController {
public:
    RecordingController(QString name, Journal& journal) : name_(std::move(name)), journal_(journal)
    {
        setTitle(name_);
    }

    void viewDidLoad() override { journal_.add(name_, "viewDidLoad"); }
    void viewDidUnload() override { journal_.add(name_, "viewDidUnload"); }
    void viewWillAppear(bool) override { journal_.add(name_, "willAppear"); }
    void viewDidAppear(bool) override { journal_.add(name_, "didAppear"); }
    void viewWillDisappear(bool) override { journal_.add(name_, "willDisappear"); }
    void viewDidDisappear(bool) override { journal_.add(name_, "didDisappear"); }
    bool shouldAutorotateToInterfaceOrientation(InterfaceOrientation) override { return autorotates; }
    void willRotateToInterfaceOrientation(InterfaceOrientation, double) override
    {
        journal_.add(name_, "willRotate");
    }
    void didRotateFromInterfaceOrientation(InterfaceOrientation) override
    {
        journal_.add(name_, "didRotate");
    }

    bool autorotates = true;

private:
    QString name_;
    // Held by reference: the journal has to outlive the controllers that write to it.
    Journal& journal_;
};

// A shown window with animations finishing at once, and real clicks into it.
class WindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The setting is static, so TearDown has to switch it back or it would carry over into
        // later tests.
        View::setAnimationsFinishAtOnce(true);
        window = std::make_shared<Window>(QRectF(0, 0, 1024, 768));
        window->setBackgroundColor(Color::whiteColor());
        window->makeKeyAndVisible();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window->widget()));
    }
    void TearDown() override { View::setAnimationsFinishAtOnce(false); }

    void click(const QPointF& inWindow) { ptest::clickAt(*window, inWindow, ptest::AfterClick::Nothing); }
    void clickView(const View* view) { ptest::clickOn(view, std::nullopt, window.get(), ptest::AfterClick::Nothing); }
    void clickItem(const BarButtonItem& item) { clickView(item.view()); }
    // The window's frame in window coordinates of a view.
    static QRectF frameInWindow(const View& view) { return view.convertRectToView(view.bounds(), nullptr); }
    // A rounded button in the view that counts its taps.
    static std::shared_ptr<Button> addCountingButton(View& parent, const QRectF& frame, int& taps)
    {
        auto button = Button::buttonWithType(ButtonType::RoundedRect);
        button->setFrame(frame);
        // The action keeps a reference to the caller's counter, which must live as long as the
        // button can be tapped.
        button->addAction(ControlEventTouchUpInside, [&taps] { ++taps; });
        parent.addSubview(button);
        return button;
    }
    // Lets the views lay out and delayed calls of zero delay run.
    void settle()
    {
        // Due calls run before the layout, so that changes they make to the views are laid out
        // too.
        ptest::runDueCalls();
        window->layoutIfNeeded();
    }

    std::shared_ptr<Window> window;
    Journal journal;
};

} // namespace ctest
