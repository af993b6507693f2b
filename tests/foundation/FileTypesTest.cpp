/*
 * Checks how a file name leads to an upper-case extension, how such an extension finds its MIME
 * type in a shared table, how a MIME type is sorted into kinds, and how a byte count is written.
 * The steps are tested separately; the extension's upper case is what makes it usable as a key of
 * the table.
 */
#include "foundation/FileTypes.h"

#include <gtest/gtest.h>

#include <QLocale>

#include <clocale>
#include <limits>

// The part after the last dot counts, so "photo.final.jpg" gives "JPG". A leading dot is treated
// like any other. No dot gives a null string, while a dot at the end gives an empty one that is
// not null.
TEST(FileTypesTest, Extension)
{
    struct Case {
        QString name;
        QString expected;
        bool null;
    };
    const Case cases[] = {
        {QStringLiteral("photo.final.jpg"), QStringLiteral("JPG"), false},
        {QStringLiteral("Voice.Caf"), QStringLiteral("CAF"), false},
        {QStringLiteral("README"), QString(), true},
        {QString(), QString(), true},
        {QStringLiteral("trailing."), QString(QLatin1String("")), false},
        {QStringLiteral(".profile"), QStringLiteral("PROFILE"), false},
    };
    for (const Case& c : cases) {
        const QString ext = FileTypes::extension(c.name);
        EXPECT_EQ(ext, c.expected) << c.name.toStdString();
        // QString treats null and empty as equal, so the comparison above cannot tell "README"
        // from "trailing."; this check does.
        EXPECT_EQ(ext.isNull(), c.null) << c.name.toStdString();
    }
}

TEST(FileTypesTest, MimeMapHoldsTheBuiltInTable)
{
    const QHash<QString, QString>& map = MimeMap();
    EXPECT_EQ(map.size(), 32);
    // Repeated calls return the same object, so holding a reference to it is fine and nothing is
    // rebuilt.
    EXPECT_EQ(&map, &MimeMap());
    EXPECT_EQ(map.value(QStringLiteral("JPG")), QStringLiteral("image/jpg"));
    EXPECT_EQ(map.value(QStringLiteral("JPEG")), QStringLiteral("image/jpg"));
    EXPECT_EQ(map.value(QStringLiteral("AAU")), QStringLiteral("audio/mp4"));
    EXPECT_EQ(map.value(QStringLiteral("3GP")), QStringLiteral("video/3gpp"));
    EXPECT_EQ(map.value(QStringLiteral("AVI")), QStringLiteral("video/msvideo"));
    // The lookup is case-sensitive: callers need the upper-case form that extension() gives.
    EXPECT_FALSE(map.contains(QStringLiteral("jpg"))) << "keys are upper case";
    EXPECT_FALSE(map.contains(QStringLiteral("ZIP")));
    for (auto it = map.begin(); it != map.end(); ++it)
        EXPECT_EQ(it.key(), it.key().toUpper());
}

// A kind is decided by the start of the text including its slash, so "audio" alone and
// "application/audio/x" match nothing. Voice notes are three particular audio types, and they
// count as audio too.
TEST(FileTypesTest, TypeTests)
{
    struct Case {
        QString mime;
        bool voice, audio, video, image;
    };
    const Case cases[] = {
        {QStringLiteral("audio/x-caf"), true, true, false, false},
        {QStringLiteral("audio/x-aiff"), true, true, false, false},
        {QStringLiteral("audio/x-wav"), true, true, false, false},
        {QStringLiteral("audio/mp4"), false, true, false, false},
        {QStringLiteral("video/mp4"), false, false, true, false},
        {QStringLiteral("image/jpg"), false, false, false, true},
        {QStringLiteral("text/plain"), false, false, false, false},
        {QStringLiteral("application/audio/x"), false, false, false, false},
        {QStringLiteral("audio"), false, false, false, false},
        {QString(), false, false, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FileTypes::isVoiceNote(c.mime), c.voice) << c.mime.toStdString();
        EXPECT_EQ(FileTypes::isAudio(c.mime), c.audio) << c.mime.toStdString();
        EXPECT_EQ(FileTypes::isVideo(c.mime), c.video) << c.mime.toStdString();
        EXPECT_EQ(FileTypes::isImage(c.mime), c.image) << c.mime.toStdString();
    }
}

TEST(FileTypesTest, FormatFileSize)
{
    struct Case {
        std::int32_t bytes;
        QString text;
    };
    const Case cases[] = {
        {0, QStringLiteral("0 bytes")},
        {-5, QStringLiteral("-5 bytes")},
        {10239, QStringLiteral("10239 bytes")},
        {10240, QStringLiteral("10.0 kb")},
        {15000, QStringLiteral("14.6 kb")},
        {1023999, QStringLiteral("1000.0 kb")},
        {1024000, QStringLiteral("1.0 mb")},
        {1048576, QStringLiteral("1.0 mb")},
        {3565158, QStringLiteral("3.4 mb")},
        {std::numeric_limits<std::int32_t>::max(), QStringLiteral("2048.0 mb")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatFileSize(c.bytes), c.text) << c.bytes;
}

TEST(FileTypesTest, FileSizeIgnoresTheLocaleDecimalComma)
{
    // A default-constructed QLocale takes the current default, which is kept to be put back at the
    // end.
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const char* cPrevious = std::setlocale(LC_NUMERIC, nullptr);
    // Copied, because the buffer behind the returned pointer may be overwritten by the next
    // setlocale call.
    const std::string saved = cPrevious != nullptr ? cPrevious : "C";
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8"); // may be missing on the machine; the Qt default is enough
    EXPECT_EQ(FormatFileSize(15000), QStringLiteral("14.6 kb"));
    EXPECT_EQ(FormatFileSize(1234567), QStringLiteral("1.2 mb"));
    EXPECT_EQ(FormatFileSize(123456), QStringLiteral("120.6 kb"));
    std::setlocale(LC_NUMERIC, saved.c_str());
    QLocale::setDefault(previous);
}
