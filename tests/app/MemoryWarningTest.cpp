// The desktop's low-memory warning through a stand-in portal: the delegate logs it and the
// caches that observe the platform's memory warning let go.
#include "LifecycleTestSupport.h"

#include "FakeMemoryPortal.h"

#include "model/BuddyAccount.h"
#include "model/Icon.h"
#include "platform/desktop/MemoryMonitor.h"
#include "platform/graphics/Image.h"
#include "platform/ui/ViewController.h"
#include "screenkit/RemoteImageCache.h"

#include <QImage>

namespace {

using ltest::LifecycleTest;

// Fills three kinds of cache, shows that a signal from the wrong sender leaves them alone, then
// that the portal's own signal empties them all.
TEST_F(LifecycleTest, ThePortalsLowMemoryWarningEmptiesTheCaches)
{
    // The portal has to be there before the launch, so that the memory monitor finds it.
    FakeMemoryPortal portal;
    launchSignedOn();
    ASSERT_TRUE(app()->memoryMonitor() && app()->memoryMonitor()->isWatching());

    std::vector<std::shared_ptr<BuddyAccount>> contacts;
    for (const char* name : {"bob", "carol", "dave"}) {
        auto buddy = user().buddyAccountFromKey(QStringLiteral("aim:alice|") + QLatin1String(name), true);
        ASSERT_TRUE(buddy);
        buddy->setIcon(std::make_shared<Icon>(QLatin1String(name), ptest::pngData(8, 8, 0xff2040c0)));
        contacts.push_back(buddy);
    }
    // These serve only as cache keys; the picture is handed over directly, so no such files need
    // exist.
    const QStringList urls{QStringLiteral("file:///pictures/one.png"), QStringLiteral("file:///pictures/two.png")};
    QImage picture(16, 16, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    for (const QString& url : urls)
        RemoteImageCache::instance().cacheImage(Image(picture), {}, url);
    // A screen that is loaded but on no window.
    ViewController offScreen;
    offScreen.view();

    // Counts what is still held: three icons, two pictures and one loaded view make 6.
    // isViewLoaded() is used because view() would load the view again.
    const auto counts = [&] {
        int held = 0;
        for (const auto& contact : contacts)
            held += contact->iconObject() ? 1 : 0;
        for (const QString& url : urls)
            held += RemoteImageCache::instance().hasEntry(url) ? 1 : 0;
        held += offScreen.isViewLoaded() ? 1 : 0;
        return held;
    };
    ASSERT_EQ(counts(), 6);

    // Only the portal speaks for the desktop.
    FakeMemoryPortal::emitFromImpostor(255);
    // Nothing is expected to happen, so there is no condition to wait for and a fixed time has to
    // pass.
    ptest::spin(std::chrono::milliseconds(100));
    EXPECT_EQ(counts(), 6);
    EXPECT_FALSE(logText().contains(QStringLiteral("Low memory warning")));

    portal.emitLowMemoryWarning(50);
    ASSERT_TRUE(ptest::waitUntil([&] { return logText().contains(QStringLiteral("Low memory warning, cleared cache space")); }));
    // Read straight after the log line appears, so the caches must be empty by then.
    EXPECT_EQ(counts(), 0);
    EXPECT_TRUE(logText().contains(QStringLiteral("cleared icon cache for buddy accounts and regular accounts on low memory")));
}

} // namespace
