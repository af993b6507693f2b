/*
 * Checks how pictures get from a web address, a file or a contact into a view, and how the shared
 * cache keeps them. A simulated server, started for each test, answers the web loads; these end
 * later, through the run loop, so the tests wait on the delegate's counts. File URLs are settled
 * inside setUrlPath and can be checked on the next line. The cache is one object for the whole
 * process, so SetUp empties it and restores its bound. The server's request counts show whether a
 * picture was fetched again.
 */
#include "screenkit/RemoteImageView.h"
#include "platform/core/MemoryWarning.h"
#include "screenkit/HttpRequest.h"
#include "screenkit/RemoteImageCache.h"
#include "screenkit/RemoteImageData.h"
#include "screenkit/RemoteImageViewDelegate.h"

#include "RelaySim.h"
#include "SimPng.h"

#include "foundation/Log.h"
#include "foundation/Util.h"
#include "model/BuddyAccount.h"
#include "model/Icon.h"
#include "model/UserAccount.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/RunLoop.h"
#include "platform/ui/Screenshot.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include "../platform_graphics/PixelSupport.h"
#include "TestBench.h"
#include "TestSupport.h"

#include <sys/stat.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace {

// What a view told its owner.
class RecordingImageDelegate : public RemoteImageViewDelegate {
public:
    void imageViewDidStartLoad(RemoteImageView*) override { ++started; }
    void imageViewDidLoadImage(RemoteImageView*, const Image& image) override
    {
        ++loaded;
        lastLoaded = image;
    }
    void imageViewDidFailLoadWithError(RemoteImageView*, const std::optional<UrlError>& error) override
    {
        ++failed;
        lastError = error;
    }
    // Answering true keeps the loaded picture out of the view; the delegate is still handed it and
    // counts it.
    bool doNotUpdateImageOnLoadForImageView(RemoteImageView*) override { return placesPictureItself; }

    // Both outcomes count, so a wait for the wrong one ends at once and the checks after it tell
    // which came.
    int ended() const { return loaded + failed; }

    int started = 0;
    int loaded = 0;
    int failed = 0;
    std::optional<UrlError> lastError;
    Image lastLoaded;
    bool placesPictureItself = false;
};

// The top byte is alpha: 0xff3366cc is opaque with red 33, green 66 and blue cc.
QByteArray png(int width, int height, unsigned argb)
{
    return ptest::pngData(width, height, argb);
}

class RemoteImageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Comes first because url() builds on the server's address. A failure here keeps the test
        // body from running.
        ASSERT_TRUE(sim.start());
        // Called directly, not through the notification, to drop what earlier tests left in the
        // shared cache.
        RemoteImageCache::instance().onMemoryWarning();
        RemoteImageCache::instance().setMaxBytes(RemoteImageCache::kDefaultMaxBytes);
        // One object for the whole test: the checks recognise it by identity, not by its pixels.
        placeholder = Image::fromData(png(10, 10, 0xff808080));
    }

    QString url(const QString& name) const { return SimPictures::url(sim.bootstrapUrl(), name); }
    void serve(const QString& name, const QByteArray& body)
    {
        SimPicture picture;
        picture.body = body;
        sim.pictures().add(name, picture);
    }
    // The view gets the delegate's plain address, so a test declares the delegate before the view
    // and it is destroyed after it.
    std::shared_ptr<RemoteImageView> makeView(RecordingImageDelegate& delegate)
    {
        auto view = std::make_shared<RemoteImageView>(QRectF(0, 0, 80, 60));
        view->setDefaultImage(placeholder);
        view->setDelegate(&delegate);
        return view;
    }
    // count is the total since the delegate was made, not since the last wait: a test that loads
    // again passes 2, then 3. More ends than asked for also satisfy it, so exact numbers need a
    // check of their own.
    static bool waitForEnd(const RecordingImageDelegate& delegate, int count = 1)
    {
        return ptest::waitUntil([&] { return delegate.ended() >= count; }, std::chrono::seconds(30));
    }
    // Runs the run loop until everything already due has run.
    static void flush()
    {
        // Lets a late notice that is already queued arrive, so that a following check that nothing
        // came has a meaning.
        bool ran = false;
        RunLoop::performLater(Owner(), 0, [&ran] { ran = true; });
        ASSERT_TRUE(ptest::waitUntil([&] { return ran; }));
    }
    static QString fileUrl(const QString& path) { return QUrl::fromLocalFile(path).toString(); }
    static QString documents(const QString& name) { return Util::docPath() + QLatin1Char('/') + name; }

    RelaySim sim;
    Image placeholder;
};

// ---- web addresses

struct WebCase {
    std::string name;
    SimPicture picture;
    // Whether the view ends up with the served picture; otherwise it must keep the default one.
    bool shows;
    std::optional<int> errorCode; // of a failed load; none for an answer that was not a picture
};

TEST_F(RemoteImageTest, WebPicturesLoadWithinTheirCapsAndEveryFailureKeepsTheDefaultPicture)
{
    const QByteArray good = png(40, 30, 0xff3366cc);
    const QByteArray larger = SimPng::badge(0x3366cc, 120);
    // The byte cap is reached in two ways. One answer announces a byte too many and holds the
    // connection open, so it has to be refused by its announced length; the other announces
    // nothing and must be caught while its bytes are counted. The picture announced at half its
    // size is cut off there and fails as an unreadable picture, without an error code.
    const std::vector<WebCase> cases = {
        {"good.png", {.body = good}, true, std::nullopt},
        {"missing.png",
         {.status = 404, .contentType = "text/plain", .body = "not here"},
         false,
         std::nullopt},
        {"announced-above-cap.png",
         {.body = good,
          .length = SimPicture::Length::Announced,
          .announced = RemoteImageData::kMaxBytes + 1,
          .holdOpen = true},
         false,
         UrlError::DataLengthExceedsMaximum},
        {"longer-than-announced.png",
         {.body = larger, .length = SimPicture::Length::Announced, .announced = larger.size() / 2},
         false,
         std::nullopt},
        {"unannounced-past-cap.png",
         {.body = QByteArray(RemoteImageData::kMaxBytes + 1, 'x'), .length = SimPicture::Length::None},
         false,
         UrlError::DataLengthExceedsMaximum},
        {"huge.png", {.body = SimPng::black(30000, 30000)}, false, std::nullopt},
        {"page.html",
         {.contentType = "text/html", .body = "<html><body>hello</body></html>"},
         false,
         std::nullopt},
    };
    for (const WebCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QString::fromStdString(c.name);
        // Each case has a name of its own on the server, so the request count below belongs to
        // this case alone.
        sim.pictures().add(name, c.picture);
        RecordingImageDelegate delegate;
        auto view = makeView(delegate);
        view->setUrlPath(url(name));
        // The start is reported inside setUrlPath. The run loop has not turned since, so the load
        // is still open in the next two checks.
        EXPECT_EQ(delegate.started, 1);
        EXPECT_TRUE(view->isLoading());
        EXPECT_TRUE(view->image().isSameObject(placeholder)) << "the default picture while it loads";

        ASSERT_TRUE(waitForEnd(delegate));
        EXPECT_FALSE(view->isLoading());
        EXPECT_EQ(view->request(), nullptr);
        // Also holds for the failures: the view does not try again by itself.
        EXPECT_EQ(sim.pictures().requestCount(name), 1);
        if (c.shows) {
            EXPECT_EQ(delegate.loaded, 1);
            EXPECT_TRUE(view->isLoaded());
            EXPECT_EQ(view->image().size(), QSizeF(40, 30));
            // The view shows the very object the delegate was handed, not a second decoding.
            EXPECT_TRUE(view->image().isSameObject(delegate.lastLoaded));
            continue;
        }
        EXPECT_EQ(delegate.failed, 1);
        EXPECT_FALSE(view->isLoaded());
        EXPECT_TRUE(view->image().isSameObject(placeholder)) << "the default picture stays";
        // Only the two answers past the byte cap carry an error. The 404, the web page, the cut
        // picture and the one with too many pixels fail without one.
        EXPECT_EQ(delegate.lastError.has_value(), c.errorCode.has_value());
        // Both are tested because the check above does not stop the test, and an empty optional
        // must not be read.
        if (c.errorCode && delegate.lastError) {
            EXPECT_EQ(delegate.lastError->code(), *c.errorCode);
        }
    }
    // 30000 x 30000 is 900,000,000 pixels. The file itself stays under the byte cap, so it is the
    // pixel limit that turns it away.
    EXPECT_TRUE(Log::logContent().contains(QStringLiteral("30000 x 30000 pixels, at most 40000000 taken")));
}

TEST_F(RemoteImageTest, AddressesAndDefaultPicturesFollowTheirRules)
{
    serve(QStringLiteral("a.png"), png(40, 30, 0xff3366cc));
    serve(QStringLiteral("b.png"), png(20, 20, 0xffcc3333));
    RecordingImageDelegate delegate;
    auto view = makeView(delegate);
    EXPECT_TRUE(view->image().isSameObject(placeholder)) << "no URL: the default picture at once";

    view->setUrlPath(url(QStringLiteral("a.png")));
    ASSERT_TRUE(waitForEnd(delegate));
    // Kept to tell by identity, further down, that the new default picture changed nothing.
    const Image first = view->image();
    view->setUrlPath(url(QStringLiteral("a.png")));
    EXPECT_FALSE(view->isLoading()) << "the same URL while its picture shows";
    EXPECT_EQ(sim.pictures().requestCount(QStringLiteral("a.png")), 1);

    const Image other = Image::fromData(png(5, 5, 0xff00ff00));
    view->setDefaultImage(other);
    EXPECT_TRUE(view->image().isSameObject(first)) << "a new default picture does not replace a loaded one";

    // Takes the picture away without a new URL being set. The next call shows that a repeated URL
    // is skipped only while its picture is on view.
    view->unsetImage();
    EXPECT_TRUE(view->image().isNull());
    view->setUrlPath(url(QStringLiteral("a.png")));
    EXPECT_TRUE(view->isLoading()) << "the same URL while nothing shows loads again";
    ASSERT_TRUE(waitForEnd(delegate, 2));
    // The second load goes to the server again instead of being answered from the first one.
    EXPECT_EQ(sim.pictures().requestCount(QStringLiteral("a.png")), 2);

    // Another URL stops the load in flight: only the second one is heard of.
    view->setUrlPath(url(QStringLiteral("b.png")));
    view->setUrlPath(url(QStringLiteral("a.png")));
    ASSERT_TRUE(waitForEnd(delegate, 3));
    flush();
    // The starts were a, a, b and a, but b ends neither way, which leaves three ends. The flush
    // before gives a stray notice for b its chance to arrive.
    EXPECT_EQ(delegate.ended(), 3);
    EXPECT_EQ(view->image().size(), QSizeF(40, 30));

    // Other schemes are ignored: no load, the picture stays.
    for (const char* ignored :
         {"ftp://127.0.0.1/a.png", "data:image/png;base64,AAAA", "HTTP://127.0.0.1/a.png"}) {
        // HTTP in capitals is ignored like the other two: the scheme is matched with its case.
        view->setUrlPath(QString::fromLatin1(ignored));
        EXPECT_FALSE(view->isLoading()) << ignored;
        EXPECT_EQ(view->image().size(), QSizeF(40, 30)) << ignored;
    }
    // Still the four starts from above, so none of the ignored addresses began a load.
    EXPECT_EQ(delegate.started, 4);

    view->setUrlPath(QString());
    // This is the default set while a.png was showing; it was remembered then and appears only
    // now.
    EXPECT_TRUE(view->image().isSameObject(other)) << "an empty URL shows the default picture";
}

TEST_F(RemoteImageTest, ADelegateThatPlacesThePictureItselfStillHearsOfIt)
{
    serve(QStringLiteral("a.png"), png(40, 30, 0xff3366cc));
    RecordingImageDelegate delegate;
    delegate.placesPictureItself = true;
    auto view = makeView(delegate);
    view->setUrlPath(url(QStringLiteral("a.png")));
    ASSERT_TRUE(waitForEnd(delegate));
    EXPECT_EQ(delegate.loaded, 1);
    EXPECT_EQ(delegate.lastLoaded.size(), QSizeF(40, 30));
    EXPECT_TRUE(view->image().isSameObject(placeholder));
}

TEST_F(RemoteImageTest, AViewLetGoWhileLoadingTellsNobody)
{
    // A server that sends part of what it announced and then waits.
    const QByteArray good = png(40, 30, 0xff3366cc);
    // The server announces 100 bytes more than it has and keeps the connection open, so the load
    // cannot complete while the test looks at it.
    sim.pictures().add(QStringLiteral("slow.png"), {.body = good,
                                                    .length = SimPicture::Length::Announced,
                                                    .announced = good.size() + 100,
                                                    .holdOpen = true});
    RecordingImageDelegate delegate;
    auto view = makeView(delegate);
    view->setUrlPath(url(QStringLiteral("slow.png")));
    // Waits until the server has seen the request, so that the view goes away in the middle of a
    // load and not before it.
    ASSERT_TRUE(
        ptest::waitUntil([&] { return sim.pictures().requestCount(QStringLiteral("slow.png")) == 1; }));
    // A weak pointer watches the request without keeping it alive. That it expires with the view
    // shows that nothing else, such as a pending callback, still owns it.
    std::weak_ptr<media::HttpRequest> request = view->request();
    view.reset();
    EXPECT_TRUE(request.expired());
    flush();
    EXPECT_EQ(delegate.ended(), 0);
}

// ---- file URLs

struct FileCase {
    std::string name;
    // Run only when the case's turn comes, so each file is made just before it is loaded.
    std::function<QString()> path; // makes the file and answers its path
    bool shows;
    // The reason expected in the log; not looked at for a case that shows its picture.
    QString logged;
};

TEST_F(RemoteImageTest, FilePicturesComeOnlyFromRegularFilesInTheDocumentsFolder)
{
    QTemporaryDir outside;
    ASSERT_TRUE(outside.isValid());
    const QByteArray picture = png(16, 12, 0xff20a060);
    // Gives the path back, so a case can make its file and name it in one expression.
    const auto write = [](const QString& path, const QByteArray& bytes) {
        ptest::writeFile(path, bytes);
        return path;
    };
    // The device and the pipe show why a path is judged before it is read: /dev/zero has no end,
    // and opening a pipe for reading blocks until somebody writes to it.
    const std::vector<FileCase> cases = {
        {"a picture in the documents folder",
         [&] { return write(documents(QStringLiteral("photo.png")), picture); }, true, QString()},
        {"outside the documents folder",
         [&] { return write(outside.filePath(QStringLiteral("photo.png")), picture); }, false,
         QStringLiteral("outside the documents folder")},
        {"/dev/zero", [] { return QStringLiteral("/dev/zero"); }, false,
         QStringLiteral("outside the documents folder")},
        {"a link in the documents folder to a picture outside",
         [&] {
             // The link's own path lies in the documents folder; only following it reveals the
             // target outside.
             const QString target = write(outside.filePath(QStringLiteral("target.png")), picture);
             const QString link = documents(QStringLiteral("link.png"));
             // QFile::link fails when the name is taken, so a leftover from an earlier run is
             // removed first.
             QFile::remove(link);
             QFile::link(target, link);
             return link;
         },
         false, QStringLiteral("outside the documents folder")},
        {"a pipe in the documents folder",
         [] {
             const QString pipe = documents(QStringLiteral("pipe.png"));
             // mkfifo also fails on an existing name.
             QFile::remove(pipe);
             ::mkfifo(QFile::encodeName(pipe).constData(), 0600);
             return pipe;
         },
         false, QStringLiteral("not a regular file")},
        {"a file past the byte cap",
         [] {
             QFile file(documents(QStringLiteral("big.png")));
             file.open(QIODevice::WriteOnly | QIODevice::Truncate);
             // Sets the length to one byte past the cap without building such a picture in memory.
             file.resize(RemoteImageData::kMaxBytes + 1);
             return file.fileName();
         },
         false, QStringLiteral("more than 16777216 bytes")},
        {"a file that is no picture",
         [&] { return write(documents(QStringLiteral("notes.png")), "just text"); }, false,
         QStringLiteral("notes.png")},
        {"a missing file", [] { return documents(QStringLiteral("gone.png")); }, false,
         QStringLiteral("no such file")},
    };
    for (const FileCase& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingImageDelegate delegate;
        auto view = makeView(delegate);
        // Called once and kept, because each call makes the file again.
        const QString path = c.path();
        view->setUrlPath(fileUrl(path));
        EXPECT_FALSE(view->isLoading());
        EXPECT_EQ(delegate.started, 0) << "file URLs never start a request";
        if (c.shows) {
            EXPECT_EQ(view->image().size(), QSizeF(16, 12));
            // The cache is keyed by the URL text, the same string the view was given.
            EXPECT_TRUE(RemoteImageCache::instance().imageForURL(fileUrl(path)).isSameObject(view->image()));
            continue;
        }
        // Unlike a failed web load, which leaves the default picture in place.
        EXPECT_TRUE(view->image().isNull()) << "no picture, not even the default one";
        // A refusal leaves nothing behind in the cache under that URL.
        EXPECT_FALSE(RemoteImageCache::instance().hasEntry(fileUrl(path)));
        const QString log = Log::logContent();
        // The path is part of the expected line and ties the message to this case.
        EXPECT_TRUE(log.contains(QStringLiteral("no picture from file ") + path)) << c.name;
        EXPECT_TRUE(log.contains(c.logged)) << c.logged.toStdString();
    }
    flush();
}

TEST_F(RemoteImageTest, AFilePictureIsReadOnceUntilAMemoryWarning)
{
    const QString path = documents(QStringLiteral("wallpaper.png"));
    ptest::writeFile(path, png(30, 20, 0xffff0000));
    auto first = std::make_shared<RemoteImageView>(QRectF(0, 0, 30, 20));
    first->setUrlPath(fileUrl(path));
    ASSERT_EQ(first->image().size(), QSizeF(30, 20));

    // The new file has another size, so the size on view tells which version was read: 30 x 20 is
    // the old one, 12 x 8 the new.
    ptest::writeFile(path, png(12, 8, 0xff0000ff));
    auto second = std::make_shared<RemoteImageView>(QRectF(0, 0, 30, 20));
    second->setUrlPath(fileUrl(path));
    EXPECT_TRUE(second->image().isSameObject(first->image())) << "the cached picture, not the file";

    // Goes through the notification this time, so the cache has to be listening for it.
    MemoryWarningNotification.post();
    auto third = std::make_shared<RemoteImageView>(QRectF(0, 0, 30, 20));
    third->setUrlPath(fileUrl(path));
    EXPECT_EQ(third->image().size(), QSizeF(12, 8)) << "read from the disk again";
    // The remembered size follows the new reading too and does not stay at 30 x 20.
    EXPECT_EQ(RemoteImageCache::instance().imageSizeForURL(fileUrl(path)), QSizeF(12, 8));
}

// ---- the cache

TEST_F(RemoteImageTest, ABoundAndPicturesOneTestLeftAreNotTheNextTests)
{
    RemoteImageCache& cache = RemoteImageCache::instance();
    const qint64 bound = cache.maxBytes();
    {
        // The bench is built before the bound is changed, so it is its destruction, at the end of
        // this block, that has to restore the bound and empty the cache.
        ptest::TestBench bench;
        cache.setMaxBytes(100 * 100 * 4);
        cache.cacheImage(Image::fromData(png(100, 100, 0xff000001)), {}, QStringLiteral("left"));
    }
    EXPECT_EQ(cache.maxBytes(), bound) << "a larger picture is kept again";
    EXPECT_FALSE(cache.hasEntry(QStringLiteral("left")));
    EXPECT_EQ(cache.totalBytes(), 0);
}

TEST_F(RemoteImageTest, TheCacheKeepsTheMostRecentlyUsedPicturesWithinItsBytes)
{
    RemoteImageCache& cache = RemoteImageCache::instance();
    // Pictures are counted by their decoded pixels at four bytes each, here 40,000, not by the
    // size of the PNG data.
    const qint64 each = 100 * 100 * 4;
    cache.setMaxBytes(3 * each);
    const auto picture = [](unsigned argb) { return Image::fromData(png(100, 100, argb)); };
    cache.cacheImage(picture(0xff000001), {}, QStringLiteral("a"));
    cache.cacheImage(picture(0xff000002), {}, QStringLiteral("b"));
    cache.cacheImage(picture(0xff000003), {}, QStringLiteral("c"));
    EXPECT_EQ(cache.totalBytes(), 3 * each);
    // Reading counts as a use: the order from oldest to newest turns from a, b, c into b, c, a,
    // which makes b the one to go when d arrives.
    EXPECT_FALSE(cache.imageForURL(QStringLiteral("a")).isNull()) << "a is now the most recent";

    cache.cacheImage(picture(0xff000004), {}, QStringLiteral("d"));
    EXPECT_FALSE(cache.hasEntry(QStringLiteral("b"))) << "the least recently used goes";
    // These reads count as uses too and leave the order a, c, d, on which the last eviction below
    // depends.
    for (const char* kept : {"a", "c", "d"})
        EXPECT_FALSE(cache.imageForURL(QString::fromLatin1(kept)).isNull()) << kept;
    EXPECT_EQ(cache.totalBytes(), 3 * each);
    EXPECT_EQ(cache.imageSizeForURL(QStringLiteral("b")), QSizeF(100, 100)) << "sizes stay";

    // A picture larger than the whole bound is not kept, and pushes nothing out.
    cache.cacheImage(Image::fromData(png(200, 200, 0xff000005)), {}, QStringLiteral("e"));
    // e takes 200 x 200 x 4 = 160,000 bytes against a bound of 120,000. Its size is recorded all
    // the same.
    EXPECT_FALSE(cache.hasEntry(QStringLiteral("e")));
    EXPECT_EQ(cache.imageSizeForURL(QStringLiteral("e")), QSizeF(200, 200));
    EXPECT_EQ(cache.totalBytes(), 3 * each);

    // Replacing a picture counts it once; a null one removes the entry.
    cache.cacheImage(picture(0xff000006), {}, QStringLiteral("a"));
    // Counting the old and the new a together would give 160,000 and push another picture out.
    EXPECT_EQ(cache.totalBytes(), 3 * each);
    cache.cacheImage(Image(), {}, QStringLiteral("a"));
    EXPECT_FALSE(cache.hasEntry(QStringLiteral("a")));
    EXPECT_EQ(cache.totalBytes(), 2 * each);

    // A smaller bound lets the oldest go at once (c was used before d).
    cache.setMaxBytes(each);
    // c and d take 80,000 bytes and the bound is now 40,000, so one has to go without a new
    // picture arriving.
    EXPECT_FALSE(cache.hasEntry(QStringLiteral("c")));
    EXPECT_TRUE(cache.hasEntry(QStringLiteral("d")));

    cache.cacheImage(picture(0xff000007), {}, QString());
    EXPECT_TRUE(cache.imageForURL(QString()).isNull()) << "no URL, no entry";
}

TEST_F(RemoteImageTest, APrefetchFillsTheCacheOrLeavesNoEntry)
{
    serve(QStringLiteral("a.png"), png(40, 30, 0xff3366cc));
    RemoteImageCache& cache = RemoteImageCache::instance();
    cache.prefetchImageAtUrl(url(QStringLiteral("a.png")));
    // The entry exists from the start of the prefetch, before it has a picture. hasEntry alone
    // therefore does not say that there is something to show.
    EXPECT_TRUE(cache.hasEntry(url(QStringLiteral("a.png"))));
    EXPECT_TRUE(cache.imageForURL(url(QStringLiteral("a.png"))).isNull()) << "in flight";
    // Repeated while the first is still in flight; the request count below shows that the server
    // was asked once.
    cache.prefetchImageAtUrl(url(QStringLiteral("a.png")));
    ASSERT_TRUE(ptest::waitUntil([&] { return !cache.imageForURL(url(QStringLiteral("a.png"))).isNull(); }));
    EXPECT_EQ(sim.pictures().requestCount(QStringLiteral("a.png")), 1)
        << "a second prefetch of it was ignored";
    EXPECT_EQ(cache.imageSizeForURL(url(QStringLiteral("a.png"))), QSizeF(40, 30));

    cache.prefetchImageAtUrl(url(QStringLiteral("missing.png")));
    // A failed prefetch takes its entry away again, so the URL does not stay marked as in flight.
    ASSERT_TRUE(ptest::waitUntil([&] { return !cache.hasEntry(url(QStringLiteral("missing.png"))); }));
    EXPECT_EQ(sim.pictures().requestCount(QStringLiteral("missing.png")), 1);
}

// ---- contacts' icons and drawing

TEST_F(RemoteImageTest, AContactsIconFollowsItsChanges)
{
    auto account = std::make_shared<UserAccount>(ServiceAIM, QStringLiteral("alice"));
    auto bob = std::make_shared<BuddyAccount>(account, QStringLiteral("bob"));
    auto view = std::make_shared<RemoteImageView>(QRectF(0, 0, 42, 42));
    view->setBuddyAccount(bob);
    EXPECT_TRUE(view->image().isSameObject(Icon::noIconImageMedium()));
    EXPECT_EQ(view->layer().shadowOpacity(), 0.5);
    EXPECT_EQ(view->layer().shadowOffset(), QSizeF(0, 1));
    EXPECT_EQ(view->layer().shadowRadius(), 1.0);

    bob->setIcon(std::make_shared<Icon>(QStringLiteral("hash-1"), png(84, 84, 0xff336699)));
    ASSERT_TRUE(ptest::waitUntil([&] { return !view->image().isSameObject(Icon::noIconImageMedium()); }));
    // The icon's 84 x 84 pixels are brought down to the view's 42 x 42.
    EXPECT_EQ(view->image().size(), QSizeF(42, 42));
    EXPECT_TRUE(pixels::near(pixels::at(view->image(), 20, 20), QColor(0x33, 0x66, 0x99)));

    // Another contact's change is not followed, nor any once the view lets go.
    auto carol = std::make_shared<BuddyAccount>(account, QStringLiteral("carol"));
    const Image shown = view->image();
    // Carol belongs to the same user account as Bob, so the view has to tell the contacts apart
    // and not react to every icon change.
    carol->setIcon(std::make_shared<Icon>(QStringLiteral("hash-2"), png(84, 84, 0xffcc0000)));
    view->setBuddyAccount(nullptr);
    // Comes after the view let go of Bob. The flush gives a late update time to show before the
    // identity check.
    bob->setIcon(std::make_shared<Icon>(QStringLiteral("hash-3"), png(84, 84, 0xff00cc00)));
    flush();
    EXPECT_TRUE(view->image().isSameObject(shown));
}

TEST_F(RemoteImageTest, ThePictureIsDrawnByContentModeWithItsOverlayAndHighlight)
{
    auto window = std::make_shared<Window>(QRectF(0, 0, 300, 120));
    window->setBackgroundColor(Color::whiteColor());
    const QString path = documents(QStringLiteral("stripe.png"));
    // Twice as wide as high. Aspect fill scales it by 4 to 160 x 80 and cuts the sides; aspect fit
    // scales it by 2 to 80 x 40, which leaves bands of 20 points above and below.
    ptest::writeFile(path, png(40, 20, 0xff2060c0));
    auto fill = std::make_shared<RemoteImageView>(QRectF(10, 10, 80, 80));
    fill->setContentMode(ContentMode::ScaleAspectFill);
    auto fit = std::make_shared<RemoteImageView>(QRectF(110, 10, 80, 80));
    fit->setContentMode(ContentMode::ScaleAspectFit);
    fit->setOverlayImage(Image::fromData(png(10, 10, 0xffffffff)));
    EXPECT_EQ(fit->overlayAlpha(), 1.0f);
    auto lit = std::make_shared<RemoteImageView>(QRectF(210, 10, 80, 80));
    // Set before the highlight is used, as the highlight layer is checked below for the same
    // radius.
    lit->layer().setCornerRadius(10);
    // Only permits the highlight; setHighlighted adds the layer to the view and takes it out
    // again.
    lit->setHighlightEnabled(true);
    for (const auto& view : {fill, fit, lit}) {
        // File pictures are there when the call returns, so the window can be rendered without a
        // wait.
        view->setUrlPath(fileUrl(path));
        window->addSubview(view);
    }
    lit->setHighlighted(true);
    ASSERT_EQ(lit->highlightLayer()->superview(), lit.get());
    EXPECT_EQ(lit->highlightLayer()->frame(), lit->bounds());
    EXPECT_EQ(lit->highlightLayer()->layer().cornerRadius(), 10);
    Screenshot::save(*window, QStringLiteral("remote-image-fill-fit-highlighted"));

    const Image screen = window->renderImage(1);
    const QColor blue(0x20, 0x60, 0xc0);
    EXPECT_TRUE(pixels::near(pixels::at(screen, 12, 12), blue)) << "aspect fill covers the view";
    EXPECT_TRUE(pixels::near(pixels::at(screen, 112, 12), Qt::white)) << "aspect fit leaves bands";
    // The fitted picture covers y 30 to 70 of the window, so y 40 is inside it, while y 12 above
    // was in the band.
    EXPECT_TRUE(pixels::near(pixels::at(screen, 112, 40), blue));
    EXPECT_TRUE(pixels::near(pixels::at(screen, 150, 50), Qt::white)) << "the overlay in the middle";
    // The expected colour is a quarter of the blue plus 48 in each channel: 32 / 4 + 48 = 56, 96 /
    // 4 + 48 = 72 and 192 / 4 + 48 = 96.
    EXPECT_TRUE(pixels::near(pixels::at(screen, 250, 50), QColor(56, 72, 96)))
        << "the highlight over the picture";

    lit->setHighlighted(false);
    EXPECT_EQ(lit->highlightLayer()->superview(), nullptr);
    fit->setOverlayAlpha(0);
    // Rendered anew, as screen still holds the earlier state. With the overlay at alpha 0 the
    // picture shows in the middle again.
    EXPECT_TRUE(pixels::near(pixels::at(window->renderImage(1), 150, 50), blue));
}

} // namespace
