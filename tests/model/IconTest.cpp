/*
 * Checks icons and their history from bytes to file and back: decoding at the size shown, the
 * markers for having no icon, the building of file names, and storing and reloading for accounts
 * and contacts. The tests work on real files in the documents folder, which the fixture empties
 * before each case. An icon's hash is passed in beside its bytes, so tests can tell icons apart by
 * hash while the picture stays the same. The history tests follow two lists that must stay in
 * step, the hashes and the file suffixes, both newest first.
 */
#include "model/Icon.h"
#include "model/BuddyAccount.h"
#include "model/IconHistory.h"
#include "platform/core/KeyedArchiver.h"
#include "platform/core/KeyedUnarchiver.h"

#include "ModelTestSupport.h"
#include "TestSupport.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QSet>

using modeltest::ModelTest;
using modeltest::NoticeRecorder;

namespace {

using ptest::pngData;

// The picture is the same whatever the hash, so a test may compare image bytes with those of an
// icon made under another hash. It is 4 by 2 so that scaling shows whether the shape is kept.
std::shared_ptr<Icon> icon(const QString& hash)
{
    return std::make_shared<Icon>(hash, pngData(4, 2, qRgb(10, 20, 30)));
}

// A real large icon in a few kilobytes: one flat colour, as a camera picture someone cropped
// badly would be.
QByteArray largeIcon(int side)
{
    // One bit per pixel keeps the unpacked picture near 4 MB for a side of 5700, where 32 bits per
    // pixel would need about 130 MB. The flat colour then packs down to very little.
    QImage picture(side, side, QImage::Format_Mono);
    picture.fill(1);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return bytes;
}

} // namespace

class IconTest : public ModelTest {};

TEST_F(IconTest, LargeIconsAreDecodedAtTheSizeTheyAreShown)
{
    const QByteArray bytes = largeIcon(5700);
    // The case rests on a small file that unpacks to a huge picture, so it stops here if the file
    // is not small.
    ASSERT_LT(bytes.size(), 200 * 1024);
    auto owner = account(ServiceAIM, QStringLiteral("me"));
    auto contact = state(owner, QStringLiteral("Pal"), ModeAvailable);
    contact->setIcon(std::make_shared<Icon>(QStringLiteral("big-hash"), bytes));
    contact->clearIconCache(); // as after a restart: the icon comes back from its file
    contact->forceLoadIcon();

    // The count covers images alive elsewhere too, so only the difference from here on is judged.
    // A 42 by 42 tile is 1764 pixels, well under the limit of 10000, while the full picture has
    // 32,490,000.
    const qint64 before = Image::livePixels();
    const Image tile = contact->iconForDisplay(42, 42);
    ASSERT_FALSE(tile.isNull());
    EXPECT_EQ(tile.size(), QSizeF(42, 42));
    // Nothing near the full picture's 32 million pixels is held while the tile is shown.
    EXPECT_LT(Image::livePixels() - before, 100 * 100);
    // Asking again for the same size must hand back the tile already made, not decode the file a
    // second time.
    EXPECT_TRUE(contact->iconForDisplay(42, 42).isSameObject(tile));
    EXPECT_EQ(Icon::iconForBuddyAccount(*contact)->imageData(), bytes); // the stored bytes stay

    // The full picture still comes where one is shown large.
    EXPECT_EQ(contact->iconObject()->image().pixelSize(), QSize(5700, 5700));
}

TEST_F(IconTest, NoIconMarkers)
{
    EXPECT_EQ(Icon::noIconHash(), QStringLiteral("AgHSBHI="));
    EXPECT_TRUE(Icon::isNoIconHash(QStringLiteral("AgHSBHI=")));
    EXPECT_TRUE(Icon::isNoIconHash(QLatin1String("")));
    // A null hash is not the marker, yet an icon built with a null hash still counts as no icon
    // below: isNoIcon() needs both a usable hash and some data to say false.
    EXPECT_FALSE(Icon::isNoIconHash(QString()));
    EXPECT_FALSE(Icon::isNoIconHash(QStringLiteral("abc")));
    EXPECT_TRUE(Icon(QStringLiteral("real-hash"), QByteArray()).isNoIcon());
    EXPECT_TRUE(Icon(QString(), pngData(1, 1, 0)).isNoIcon());
    EXPECT_FALSE(Icon(QStringLiteral("real-hash"), pngData(1, 1, 0)).isNoIcon());
    EXPECT_TRUE(Icon::noIconIcon()->isNoIcon());
    // Compares pointers: both calls return one shared icon.
    EXPECT_EQ(Icon::noIconIcon(), Icon::noIconIcon());
    EXPECT_EQ(Icon::iconSizeMedium(), QSizeF(42, 42));
}

TEST_F(IconTest, ImageIsMadeFromTheData)
{
    const Icon i(QStringLiteral("h"), pngData(4, 2, qRgb(1, 2, 3)));
    EXPECT_EQ(i.image().pixelSize(), QSize(4, 2));
    // The second call gives the same image object, so the data is not decoded anew each time.
    EXPECT_TRUE(i.image().isSameObject(i.image()));
    // Bytes that are no picture give a null image, which callers have to test for.
    EXPECT_TRUE(Icon(QStringLiteral("h"), QByteArray("not an image")).image().isNull());
}

TEST_F(IconTest, FileNamesStayInTheFolderAndNeverCollide)
{
    struct Row {
        const char* name;
        const char* part;
    };
    const Row rows[] = {
        {"john.doe@example.com", "john.doe@example.com"}, // ordinary names are unchanged
        {"my name", "my name"},
        {"..", ".."},
        {"../../etc/passwd", "..%2F..%2Fetc%2Fpasswd"},
        {"back\\slash", "back%5Cslash"},
        {"100%", "100%25"},
        {"a%2Fb", "a%252Fb"},
        {"tab\there", "tab%09here"},
    };
    // The percent sign must be escaped along with the separators. Otherwise the names a/b and
    // a%2Fb would both become a%2Fb and share one file; as it is, the second becomes a%252Fb. The
    // set shows that the rows stay distinct.
    QSet<QString> parts;
    for (const Row& r : rows) {
        const QString part = Icon::fileNamePart(QString::fromUtf8(r.name));
        EXPECT_EQ(part, QString::fromUtf8(r.part)) << r.name;
        EXPECT_FALSE(part.contains(QLatin1Char('/')));
        parts.insert(part);
    }
    EXPECT_EQ(parts.size(), static_cast<qsizetype>(std::size(rows)));

    UserAccount owner(ServiceAIM, QStringLiteral("../Me"));
    const QString path = Icon::iconFilePath(owner, QStringLiteral("../../x"), QString());
    EXPECT_EQ(QFileInfo(path).absolutePath(), QFileInfo(Util::docPath()).absoluteFilePath());
    // The name is icon, service, account and contact joined by dots, with the account in lower
    // case. Here the parts are aim, ..%2Fme and ..%2F..%2Fx, so the run of three dots is one
    // joining dot followed by two from the name.
    EXPECT_EQ(QFileInfo(path).fileName(), QStringLiteral("icon.aim...%2Fme...%2F..%2Fx"));
    // A null contact name is left out along with its dot, so the suffix follows the account
    // directly.
    EXPECT_EQ(QFileInfo(Icon::iconFilePath(UserAccount(ServiceGTalk, QStringLiteral("me")), QString(),
                                           QStringLiteral("3")))
                  .fileName(),
              QStringLiteral("icon.gtalk.me.3"));
    EXPECT_EQ(QFileInfo(IconHistory::historyFilePath(owner)).fileName(),
              QStringLiteral("history.aim...%2Fme"));
}

TEST_F(IconTest, AccountAndContactIconsRoundTripThroughTheirFiles)
{
    auto owner = account(ServiceAIM, QStringLiteral("me"));
    EXPECT_TRUE(Icon::iconForUserAccount(*owner)->hash().isNull()); // no file: an empty icon

    ASSERT_TRUE(icon(QStringLiteral("own-hash"))->storeForUserAccount(*owner));
    const auto own = Icon::iconForUserAccount(*owner);
    EXPECT_EQ(own->hash(), QStringLiteral("own-hash"));
    EXPECT_EQ(own->imageData(), icon(QString())->imageData());
    EXPECT_EQ(owner->iconHash(), QStringLiteral("own-hash"));

    auto contact = state(owner, QStringLiteral("Pal"), ModeAvailable);
    // Must be listening before setIcon(), since the notice is counted right after that call.
    NoticeRecorder notices({BuddyIconChangeNotification.name()});
    contact->setIcon(icon(QStringLiteral("pal-hash")));
    EXPECT_EQ(notices.count(BuddyIconChangeNotification.name(), contact.get()), 1);
    EXPECT_TRUE(QFile::exists(Util::docPath() + QStringLiteral("/icon.aim.me.pal")));
    EXPECT_EQ(Icon::iconForBuddyAccount(*contact)->hash(), QStringLiteral("pal-hash"));
    // The 4 by 2 picture is scaled by the smaller of 2/4 and 2/2, which gives 2 by 1.
    EXPECT_EQ(contact->iconForDisplay(2, 2).pixelSize(), QSize(2, 1)); // fits, keeping the shape

    // The no-icon hash removes the file; reading then gives an empty icon.
    contact->setIcon(std::make_shared<Icon>(Icon::noIconHash(), QByteArray()));
    EXPECT_FALSE(QFile::exists(Util::docPath() + QStringLiteral("/icon.aim.me.pal")));
    EXPECT_TRUE(Icon::iconForBuddyAccount(*contact)->hash().isNull());
    EXPECT_FALSE(Icon::noIconIcon()->storeForBuddyAccount(*contact)); // nothing left to delete
}

TEST_F(IconTest, DamagedIconFileReadsAsMissing)
{
    auto owner = account(ServiceAIM, QStringLiteral("me"));
    const QString path = Icon::iconFilePath(*owner, QString(), QString());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Written to the path the account's own icon is read from, so the load below finds a file it
    // cannot parse.
    file.write("junk");
    file.close();
    const auto loaded = Icon::iconForUserAccount(*owner);
    ASSERT_NE(loaded, nullptr);
    EXPECT_TRUE(loaded->hash().isNull());
    // With a suffix, a missing file gives a null pointer; without one, as above, the caller gets
    // an empty icon instead.
    EXPECT_EQ(Icon::iconForUserAccount(*owner, QStringLiteral("1")), nullptr);
}

TEST_F(IconTest, HistoryKeepsTheNewestTwentyAndMovesRepeatsToTheFront)
{
    auto owner = account(ServiceAIM, QStringLiteral("me"));
    auto history = IconHistory::iconHistoryForOwner(owner);
    for (int i = 1; i <= 20; ++i)
        history->addToHistory(*icon(QStringLiteral("h%1").arg(i)));
    EXPECT_EQ(history->count(), 20);
    EXPECT_EQ(history->historySuffixes().first(), QStringLiteral("20"));

    // A repeat moves to the front: no new file, nothing trimmed.
    const QStringList before = documents();
    // The entry h5 keeps its suffix 5 when it moves, so suffixes are not in falling order after
    // this. The documents comparison goes by file names, not by their contents.
    history->addToHistory(*icon(QStringLiteral("h5")));
    EXPECT_EQ(history->historyHashes().first(), QStringLiteral("h5"));
    EXPECT_EQ(history->historySuffixes().first(), QStringLiteral("5"));
    EXPECT_EQ(history->count(), 20);
    EXPECT_EQ(documents(), before);

    // The 21st different icon deletes the oldest entry's file.
    EXPECT_TRUE(QFile::exists(Icon::iconFilePath(*owner, QString(), QStringLiteral("1"))));
    // Entry h1 is still last, since only h5 was moved, so it is the one dropped. Its suffix is not
    // used again: the new entry gets 21.
    history->addToHistory(*icon(QStringLiteral("h21")));
    EXPECT_EQ(history->count(), 20);
    EXPECT_FALSE(QFile::exists(Icon::iconFilePath(*owner, QString(), QStringLiteral("1"))));
    EXPECT_FALSE(history->historyHashes().contains(QStringLiteral("h1")));
    EXPECT_EQ(history->historySuffixes().first(), QStringLiteral("21"));

    // Read back from its file, it continues numbering after the highest suffix.
    auto reread = IconHistory::iconHistoryForOwner(owner);
    EXPECT_EQ(reread->userAccount(), owner);
    EXPECT_EQ(reread->historySuffixes(), history->historySuffixes());
    EXPECT_EQ(reread->historyHashes(), history->historyHashes());
    // This is the highest suffix handed out, not the number of entries, which is 20.
    EXPECT_EQ(reread->maxCount(), 21);
    reread->addToHistory(*icon(QStringLiteral("h22")));
    EXPECT_EQ(reread->historySuffixes().first(), QStringLiteral("22"));
}

TEST_F(IconTest, HistorySkipsEntriesWhoseFileIsGone)
{
    auto owner = account(ServiceAIM, QStringLiteral("me"));
    auto history = IconHistory::iconHistoryForOwner(owner);
    for (int i = 1; i <= 3; ++i)
        history->addToHistory(*icon(QStringLiteral("h%1").arg(i)));
    ASSERT_TRUE(QFile::remove(Icon::iconFilePath(*owner, QString(), QStringLiteral("2"))));
    // Loading the icons also prunes: the entry without a file leaves both the suffixes and the
    // hashes, which keeps the two lists matched by position.
    const auto icons = history->icons();
    ASSERT_EQ(icons.size(), 2);
    EXPECT_EQ(icons[0]->hash(), QStringLiteral("h3"));
    EXPECT_EQ(icons[1]->hash(), QStringLiteral("h1"));
    EXPECT_EQ(history->historySuffixes(), (QStringList{QStringLiteral("3"), QStringLiteral("1")}));
    EXPECT_EQ(history->historyHashes(), (QStringList{QStringLiteral("h3"), QStringLiteral("h1")}));

    history->clearHistory();
    EXPECT_EQ(history->count(), 0);
    // A second history read for the same owner is empty too, so clearing reaches the stored
    // history and not just this object.
    EXPECT_EQ(IconHistory::iconHistoryForOwner(owner)->count(), 0);
    EXPECT_FALSE(QFile::exists(Icon::iconFilePath(*owner, QString(), QStringLiteral("3"))));
}

TEST_F(IconTest, HistoryFromAnArchiveOfAnUnknownAccountRegistersNothing)
{
    // Built directly, not through account(), so the registry does not know this account.
    auto owner = std::make_shared<UserAccount>(ServiceAIM, QStringLiteral("ghost"));
    IconHistory history(owner);
    history.addToHistory(*icon(QStringLiteral("h")));
    ASSERT_EQ(user().userAccountCount(), 0);
    const auto reread = IconHistory::iconHistoryForOwner(owner);
    EXPECT_EQ(reread->count(), 1);
    // The reread history must hold the very account passed in, not a copy made while reading the
    // archive.
    EXPECT_EQ(reread->userAccount(), owner);
    EXPECT_EQ(user().userAccountCount(), 0);
}
