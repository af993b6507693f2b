/*
 * Runs a simulator and fetches from it with Qt's own HTTP client, checking how folders mapped to
 * URL prefixes are served. The test lays out a temporary tree, maps one folder of it, then
 * compares status, content type and body of good and refused addresses. A second folder, mapped
 * while the simulator already runs, covers the index page.
 */
#include "RelaySim.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTemporaryDir>

#include <memory>

namespace {

struct Got {
    int status = 0;
    QByteArray contentType;
    QByteArray body;
};

// The reply is destroyed on return, so its values are read out into Got first. When no HTTP answer
// came, the status attribute is missing and status reads 0.
Got get(QNetworkAccessManager& manager, const QString& url)
{
    std::unique_ptr<QNetworkReply> reply(manager.get(QNetworkRequest(QUrl(url))));
    EXPECT_TRUE(ptest::waitUntil([&] { return reply->isFinished(); })) << url.toStdString();
    return {reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
            reply->header(QNetworkRequest::ContentTypeHeader).toByteArray(), reply->readAll()};
}

} // namespace

// A folder under a prefix answers its files and nothing outside it.
TEST(StaticFoldersTest, AFolderServesItsFilesAndNothingOutsideIt)
{
    QTemporaryDir root;
    ASSERT_TRUE(QDir(root.path()).mkdir(QStringLiteral("web")));
    const QString web = QDir(root.path()).filePath(QStringLiteral("web"));
    ptest::writeFile(QDir(web).filePath(QStringLiteral("wallpaper_fish.jpg")), "jpeg bytes");
    // The file lies beside the served folder, so it really exists where the climbing path below
    // points; a 404 then means refusal and not a missing file.
    ptest::writeFile(QDir(root.path()).filePath(QStringLiteral("secret.txt")), "not served");
    RelaySim sim;
    ASSERT_TRUE(sim.start());
    sim.staticFolders().add(QStringLiteral("/wallpapers/"), web);
    QNetworkAccessManager manager;
    const Got fish = get(manager, sim.bootstrapUrl() + QStringLiteral("/wallpapers/wallpaper_fish.jpg"));
    EXPECT_EQ(fish.status, 200);
    EXPECT_EQ(fish.contentType, QByteArray("image/jpeg"));
    EXPECT_EQ(fish.body, QByteArray("jpeg bytes"));
    // These are a name that is not there, a climb to secret.txt, the parent folder itself, and the
    // folder's own address while it has no index.html.
    for (const char* path :
         {"/wallpapers/missing.jpg", "/wallpapers/..%2Fsecret.txt", "/wallpapers/%2E%2E", "/wallpapers/"}) {
        const Got refused = get(manager, sim.bootstrapUrl() + QLatin1String(path));
        EXPECT_EQ(refused.status, 404) << path;
        EXPECT_TRUE(refused.body.isEmpty()) << path;
    }
    // Only the one good fetch counts for this path; the four refused ones leave its number alone.
    EXPECT_EQ(sim.staticFolders().requestCount(QStringLiteral("/wallpapers/wallpaper_fish.jpg")), 1);
    // A folder's own address is its index page, where it has one.
    ASSERT_TRUE(QDir(root.path()).mkdir(QStringLiteral("pages")));
    const QString pages = QDir(root.path()).filePath(QStringLiteral("pages"));
    ptest::writeFile(QDir(pages).filePath(QStringLiteral("index.html")), "<html></html>");
    sim.staticFolders().add(QStringLiteral("/support/"), pages);
    const Got index = get(manager, sim.bootstrapUrl() + QStringLiteral("/support/"));
    EXPECT_EQ(index.status, 200);
    EXPECT_EQ(index.contentType, QByteArray("text/html; charset=utf-8"));
    EXPECT_EQ(index.body, QByteArray("<html></html>"));
    // Other paths are the simulator's own as before.
    EXPECT_EQ(get(manager, sim.bootstrapUrl() + QStringLiteral("/pictures/none.png")).status, 404);
}
