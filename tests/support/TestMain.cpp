#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QtGlobal>

#include "CutTextAllowance.h"
#include "TestBench.h"
#include "TestSupport.h"
#include "platform/core/CorruptFile.h"
#include "platform/graphics/CutTextRecord.h"

#include <memory>
#include <set>
#include <utility>
#include <vector>

// Every test program owns a real Qt application object, so timers, sockets and widgets work as
// in the client. Tests run headless unless the caller chose a platform.
// Qt's own caches are never freed, which the leak checker reports at random; the sanitizer
// builds check memory errors, not leaks.
extern "C" const char* __asan_default_options()
{
    return "detect_leaks=0";
}

namespace {

// Every test fails that showed a text with characters missing, naming the view and the text.
class CutTextListener : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override
    {
        // A file an earlier test set aside is not told in this one's alerts.
        CorruptFile::reset();
        ptest::resetCutTextAllowance();
        CutTextRecord::take();
        CutTextRecord::setRecording(true);
    }
    void OnTestEnd(const ::testing::TestInfo&) override
    {
        const std::vector<CutTextRecord::Entry> entries = CutTextRecord::take();
        CutTextRecord::setRecording(false);
        if (ptest::cutTextAllowed())
            return;
        std::set<std::pair<QString, QString>> told;
        for (const CutTextRecord::Entry& e : entries) {
            if (!told.insert({e.view, e.text}).second || told.size() > 12)
                continue;
            ADD_FAILURE() << (e.shrunk ? "text drawn shrunk: " : "text drawn cut: ") << e.view.toStdString()
                          << " drew \"" << e.text.toStdString() << "\" as \"" << e.shown.toStdString()
                          << "\"";
        }
    }
};

// Each test on a bench of its own: what one test tuned never reaches the next, in whatever order
// they run.
class BenchListener : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override
    {
        // A button an earlier test pressed and never let go is up again, as in a fresh process
        // (Qt wakes no tooltip while one is held), and this test's first click is no second one
        // of a click an earlier test made at the same place.
        QTestPrivate::qtestMouseButtons = Qt::NoButton;
        QTest::lastMouseTimestamp += QTest::mouseDoubleClickInterval;
        bench_ = std::make_unique<ptest::TestBench>();
    }
    void OnTestEnd(const ::testing::TestInfo&) override { bench_.reset(); }

public:
    // A test that ends its process (a death test's child calling exit) leaves its bench here: at
    // exit what it would put back may be gone already, and there is no next test to protect.
    ~BenchListener() override { static_cast<void>(bench_.release()); }

private:
    std::unique_ptr<ptest::TestBench> bench_;
};

} // namespace

// A test program that needs its own application class defines this function.
__attribute__((weak)) QApplication* ptestCreateApplication(int& argc, char** argv)
{
    return new QApplication(argc, argv);
}

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("PELLUNE_TEST_ARTIFACTS"))
        qputenv("PELLUNE_TEST_ARTIFACTS", PELLUNE_TEST_ARTIFACTS_DIR);
    ptest::isolateHome();
    QApplication* app = ptestCreateApplication(argc, argv);
    QApplication::setApplicationName(QStringLiteral("pellune-tests"));
    ::testing::InitGoogleTest(&argc, argv);
    // Appended last, it hears of each test's end before the printer reports it.
    ::testing::UnitTest::GetInstance()->listeners().Append(new CutTextListener);
    ::testing::UnitTest::GetInstance()->listeners().Append(new BenchListener);
    const int result = RUN_ALL_TESTS();
    // Network managers stop their worker threads while the application still exists (the
    // application's own destructor would delete them too late).
    const QObjectList children = app->children();
    for (QObject* child : children)
        if (child->inherits("QNetworkAccessManager"))
            delete child;
    delete app;
    // Thousands of test processes run per suite; each would leave its folder behind.
    ptest::releaseHome();
    return result;
}
