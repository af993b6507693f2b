/*
 * Exercises Image through its results: pictures are painted in memory, encoded, decoded, looked up
 * by name, stretched, flipped, cut or drawn, and the pixels that come out are compared with known
 * colours. Drawing goes through drawnInto(), which runs a callback on a fresh ImageContext and
 * hands back its picture, so a test needs no screen. Sizes and caps are in points and sampled
 * positions in device pixels, so many checks turn on the scale between the two. A few tests change
 * state shared by the whole process, such as the log sink and an environment variable, and put it
 * back at the end.
 */
#include "platform/graphics/Image.h"
#include "platform/core/PlatformLog.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Graphics.h"
#include "platform/graphics/ImageContext.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QTemporaryDir>

#include "PixelSupport.h"

namespace {

// Nine bands of a stretchable test image, one colour each: row band r, column band c.
QColor bandColour(int c, int r)
{
    // The bands use 40, 140 and 240 in red for the column and in green for the row. Neighbours
    // differ by 100, so a sample from the wrong band can't pass a tolerance of 4.
    return QColor(40 + 100 * c, 40 + 100 * r, 200, 255);
}

// A 5 x 4 point image for left cap 2, top cap 1: columns 0-1 | 2 | 3-4, rows 0 | 1 | 2-3.
Image capImage(int scale)
{
    // Left cap 2 leaves column 2 as the one that stretches, and the right cap is what remains: 5 -
    // 2 - 1 = 2 columns. The rows work the same way: 4 - 1 - 1 = 2 for the bottom cap.
    const auto colBand = [](int x) { return x < 2 ? 0 : x == 2 ? 1 : 2; };
    const auto rowBand = [](int y) { return y < 1 ? 0 : y == 1 ? 1 : 2; };
    // Dividing by the scale paints each point as a block of equal pixels. At scale 2 the picture
    // is 10 x 8 pixels, and pixel columns 4 and 5 both fall on point 2, the middle band. The caps
    // are still given in points.
    return Image(pixels::painted(
                     5 * scale, 4 * scale,
                     [&](int x, int y) { return bandColour(colBand(x / scale), rowBand(y / scale)); }),
                 scale)
        .stretchable(2, 1);
}

Image drawnInto(const QSizeF& size, qreal scale, const std::function<void(Graphics&)>& draw)
{
    // The context starts out clear: checks that count inked pixels or read an alpha of 0 rely on
    // untouched pixels staying transparent.
    ImageContext context(size, false, scale);
    draw(context.graphics());
    return context.image();
}

} // namespace

TEST(Image, PicturesAreDecodedToFitTheSizeTheyAreShownAt)
{
    // The picture is fitted inside the place with its proportions kept, in device pixels. For 200
    // x 400 shown at 42 x 42 and scale 1.5, the box is 63 x 63, the height takes all 63, and the
    // width is 63 * 200 / 400 = 31.5, rounded to 32.
    const struct {
        QSize picture;
        QSizeF shown;
        qreal scale;
        QSize pixels;
    } cases[] = {
        {{3000, 3000}, {42, 42}, 1, {42, 42}},
        {{3000, 3000}, {42, 42}, 2, {84, 84}},
        {{400, 200}, {42, 42}, 1, {42, 21}},
        {{200, 400}, {42, 42}, 1.5, {32, 63}},
        {{10, 10}, {42, 42}, 1, {42, 42}}, // small pictures fill the place like the tiles always did
    };
    for (const auto& c : cases) {
        const QByteArray data =
            Image(pixels::filled(c.picture.width(), c.picture.height(), Qt::darkGreen)).pngData();
        const Image image = Image::fromData(data, c.shown, c.scale);
        ASSERT_FALSE(image.isNull()) << c.picture.width();
        EXPECT_EQ(image.pixelSize(), c.pixels) << c.picture.width() << " at " << c.scale;
        EXPECT_EQ(image.scale(), c.scale);
        // A flat colour has to survive the resampling exactly, so this comparison has no
        // tolerance.
        EXPECT_EQ(image.qimage().pixelColor(c.pixels.width() / 2, c.pixels.height() / 2), QColor(Qt::darkGreen));
    }
    EXPECT_TRUE(Image::fromData(QByteArray("not an image"), QSizeF(42, 42), 1).isNull());
}

TEST(Image, PicturesOfTooManyPixelsAreRefusedBeforeDecoding)
{
    QStringList log;
    // The sink collects lines into a local list, which lets the refusal be checked by its message
    // as well as by the null image.
    setPlatformLogSink([&](PlatformLogLevel, const QString& line) { log << line; });
    // A flat picture of 6,000 by 6,000 is a few kilobytes of PNG and 144 MB decoded.
    QImage flat(6000, 6000, QImage::Format_Mono);
    // A new QImage has undefined contents; one uniform value also makes the PNG compress to almost
    // nothing.
    flat.fill(0);
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(flat.save(&buffer, "PNG"));
    EXPECT_TRUE(Image::fromData(data).isNull());
    // Asking for a small result doesn't lift the limit: it is held against the picture's own
    // 36,000,000 pixels, not the 42 x 42 wanted.
    EXPECT_TRUE(Image::fromData(data, QSizeF(42, 42), 1).isNull());
    // The sink refers to the local list, so it must not outlive this test.
    setPlatformLogSink(nullptr);
    // The list's contains() matches a whole entry, so the wording and the numbers must agree
    // exactly.
    EXPECT_TRUE(log.contains(QStringLiteral("image of 6000 by 6000 pixels not decoded: more than 33554432 pixels")))
        << log.join(QLatin1Char('\n')).toStdString();
}

TEST(Image, GarbageDataGivesANullImageThatDrawsNothing)
{
    QByteArray pngHeaderOnly("\x89PNG\r\n\x1a\n", 8);
    // A PNG opens with an 8 byte signature and a 25 byte header chunk, so 30 bytes stop inside
    // that chunk, before any picture data.
    QByteArray truncated = Image(pixels::filled(20, 20, Qt::red)).pngData().left(30);
    QByteArray jpegStart("\xff\xd8\xff\xe0garbage", 11);
    for (const QByteArray& data :
         {QByteArray(), QByteArray("not an image"), pngHeaderOnly, truncated, jpegStart}) {
        // Each bad input must end in the same null image, and the calls below check that asking it
        // for a size, data or a derived image gives something empty or null again.
        const Image image = Image::fromData(data);
        EXPECT_TRUE(image.isNull());
        EXPECT_TRUE(image.size().isEmpty());
        EXPECT_TRUE(image.pngData().isEmpty());
        EXPECT_TRUE(image.stretchable(3, 3).isNull());
        EXPECT_TRUE(image.scaledToSize(QSizeF(10, 10)).isNull());
        const Image drawn = drawnInto(QSizeF(4, 4), 1, [&](Graphics& g) {
            image.drawInRect(g, QRectF(0, 0, 4, 4));
            // A pattern colour made from a null image has to paint nothing either, not fall back
            // to a solid fill.
            g.setFillColor(Color::patternWithImage(image));
            g.fillRect(QRectF(0, 0, 4, 4));
        });
        EXPECT_EQ(pixels::inked(drawn, QRect(0, 0, 4, 4)), 0);
    }
    EXPECT_TRUE(Image::fromFile(QStringLiteral("/nonexistent/file.png")).isNull());
}

TEST(Image, PngRoundTripKeepsPixelsAndAlpha)
{
    // Every channel stays in range over 7 x 3 pixels: at x = 6 the alpha is 255 - 180 = 75, the
    // lowest. No pixel is fully clear, since such a pixel could lose its colour.
    const QImage source = pixels::painted(
        7, 3, [](int x, int y) { return QColor(x * 30, y * 80, 255 - x * 20, 255 - x * 30); });
    const Image original(source, 1);
    ASSERT_TRUE(original.hasAlphaChannel());
    const QByteArray png = original.pngData();
    ASSERT_FALSE(png.isEmpty());
    const Image decoded = Image::fromData(png);
    ASSERT_FALSE(decoded.isNull());
    EXPECT_EQ(decoded.pixelSize(), QSize(7, 3));
    EXPECT_TRUE(decoded.hasAlphaChannel());
    // The tolerance of 2 leaves room for rounding through premultiplied colour: at alpha 75 one
    // step is 255 / 75 = 3.4 levels, so rounding to the nearest is off by up to 1.7.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 7; ++x)
            EXPECT_TRUE(pixels::near(pixels::at(decoded, x, y), source.pixelColor(x, y), 2)) << x << "," << y;

    // An opaque picture comes back opaque.
    const Image opaque(pixels::filled(4, 4, QColor(10, 20, 30)).convertToFormat(QImage::Format_RGB32));
    // filled() makes an ARGB32 picture even from a solid colour; the conversion to RGB32 takes
    // away the channel itself.
    EXPECT_FALSE(opaque.hasAlphaChannel());
    EXPECT_FALSE(Image::fromData(opaque.pngData()).hasAlphaChannel());
}

TEST(Image, JpegIsOpaqueAndFollowsItsQuality)
{
    // Neighbouring pixels differ sharply, which is costly for JPEG to keep. A flat picture would
    // shrink to much the same size at either quality and make the comparison below meaningless.
    const QImage noisy = pixels::painted(64, 64, [](int x, int y) {
        return QColor((x * 37 + y * 11) % 256, (x * y) % 256, (x ^ y) * 4 % 256);
    });
    const Image image(noisy);
    const QByteArray low = image.jpegData(0.1);
    const QByteArray high = image.jpegData(1.0);
    ASSERT_FALSE(low.isEmpty());
    ASSERT_FALSE(high.isEmpty());
    EXPECT_LT(low.size(), high.size());
    const Image decoded = Image::fromData(high);
    EXPECT_EQ(decoded.pixelSize(), QSize(64, 64));
    // The source picture is ARGB32, but JPEG stores no alpha, so the channel is gone after
    // decoding.
    EXPECT_FALSE(decoded.hasAlphaChannel());
    // Out-of-range qualities are clamped, not refused.
    EXPECT_FALSE(image.jpegData(7.0).isEmpty());
    EXPECT_FALSE(image.jpegData(-1.0).isEmpty());
}

TEST(Image, NamedResourcesTakeTheDenseVariantAtScaleTwo)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(pixels::filled(3, 2, Qt::red).save(dir.path() + QStringLiteral("/dot.png")));
    ASSERT_TRUE(pixels::filled(6, 4, Qt::blue).save(dir.path() + QStringLiteral("/dot@2x.png")));
    ASSERT_TRUE(pixels::filled(4, 4, Qt::green).save(dir.path() + QStringLiteral("/only@2x.png")));
    // The variable holds for the whole process, so it is set before the first lookup and cleared
    // at the end. The directory deletes itself when dir goes out of scope.
    qputenv("PELLUNE_RESOURCE_DIR", dir.path().toUtf8());

    const Image plain = Image::named(QStringLiteral("dot.png"), 1.0);
    EXPECT_EQ(plain.scale(), 1.0);
    EXPECT_EQ(plain.size(), QSizeF(3, 2));
    EXPECT_TRUE(pixels::near(pixels::at(plain, 0, 0), Qt::red));

    const Image dense = Image::named(QStringLiteral("dot.png"), 2.0);
    EXPECT_EQ(dense.scale(), 2.0);
    // The dense file has 6 x 4 pixels, which at scale 2 are 3 x 2 points: the same size in a
    // layout as the plain one. The blue pixel below proves which file was read.
    EXPECT_EQ(dense.size(), QSizeF(3, 2));
    EXPECT_EQ(dense.pixelSize(), QSize(6, 4));
    EXPECT_TRUE(pixels::near(pixels::at(dense, 0, 0), Qt::blue));

    // A name without an extension finds the same file.
    EXPECT_EQ(Image::named(QStringLiteral("dot"), 1.0).size(), QSizeF(3, 2));
    const Image onlyDense = Image::named(QStringLiteral("only.png"), 1.0);
    // With only a dense file there, it is used even at scale 1 and keeps its own scale: 4 x 4
    // pixels become 2 x 2 points.
    EXPECT_EQ(onlyDense.scale(), 2.0);
    EXPECT_EQ(onlyDense.size(), QSizeF(2, 2));
    EXPECT_TRUE(Image::named(QStringLiteral("missing.png"), 1.0).isNull());
    EXPECT_TRUE(Image::named(QStringLiteral("../dot.png"), 1.0).isNull());
    qunsetenv("PELLUNE_RESOURCE_DIR");
}

TEST(Image, StretchableCapsKeepTheirCornersAtAnySize)
{
    struct Case {
        QSizeF target;
        int imageScale;
        qreal contextScale;
    };
    // The targets cover the image's own size, stretching both ways or mostly one way, and image
    // scales that differ from the context's.
    const Case cases[] = {
        {{5, 4}, 1, 1},   {{40, 30}, 1, 1}, {{100, 5}, 1, 1}, {{6, 60}, 1, 1},
        {{40, 30}, 2, 1}, {{40, 30}, 2, 2}, {{33, 17}, 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.target.width() << "x" << c.target.height() << " image@"
                                        << c.imageScale << " context@" << c.contextScale);
        const Image image = capImage(c.imageScale);
        ASSERT_EQ(image.leftCapWidth(), 2);
        ASSERT_EQ(image.topCapHeight(), 1);
        const Image out = drawnInto(c.target, c.contextScale, [&](Graphics& g) {
            image.drawInRect(g, QRectF(QPointF(0, 0), c.target));
        });
        const qreal s = c.contextScale;
        const int w = int(c.target.width() * s);
        const int h = int(c.target.height() * s);
        // Takes a position in points, turns it into a pixel and expects that band's colour there.
        // With a 40 point width at scale 2, 39.5 becomes pixel 79, the last one; the clamp keeps
        // samples at the far edges inside the picture.
        const auto expectBand = [&](qreal xPt, qreal yPt, int col, int row) {
            const int x = std::min(w - 1, int(xPt * s));
            const int y = std::min(h - 1, int(yPt * s));
            EXPECT_TRUE(pixels::near(pixels::at(out, x, y), bandColour(col, row), 4))
                << "at " << x << "," << y;
        };
        // Corners and their whole cap extents stay put.
        expectBand(0, 0, 0, 0);
        // The caps are 2 points wide and 1 high at the top left, so 1.5 lands in the second column
        // of the cap. A cap drawn at half its width would fail here.
        expectBand(1.5, 0.5, 0, 0);
        expectBand(c.target.width() - 0.5, 0, 2, 0);
        expectBand(c.target.width() - 1.5, 0.5, 2, 0);
        expectBand(0, c.target.height() - 0.5, 0, 2);
        expectBand(0.5, c.target.height() - 1.5, 0, 2);
        expectBand(c.target.width() - 0.5, c.target.height() - 0.5, 2, 2);
        // Everything between the caps is the stretched column and row.
        const qreal midX = (2 + c.target.width() - 2) / 2;
        // The middle runs from the end of the top cap (1) to the start of the bottom one (height -
        // 2). For 40 x 30 the centre is (20, 14.5); for the unstretched 5 x 4 it is (2.5, 1.5),
        // the single middle pixel.
        const qreal midY = (1 + c.target.height() - 2) / 2;
        expectBand(midX, midY, 1, 1);
        expectBand(midX, 0.5, 1, 0);
        expectBand(midX, c.target.height() - 0.5, 1, 2);
        expectBand(0.5, midY, 0, 1);
        expectBand(c.target.width() - 0.5, midY, 2, 1);
        // The stretch starts right after the left cap and ends right before the right cap.
        expectBand(2.5, midY, 1, 1);
        expectBand(c.target.width() - 2.5, midY, 1, 1);
    }
}

TEST(Image, ZeroCapStretchesTheWholeImageThatWay)
{
    // Top half red, bottom half blue, top cap 0: stretched tall it stays half and half.
    const Image image = Image(pixels::painted(4, 2, [](int, int y) {
                            return y == 0 ? QColor(Qt::red) : QColor(Qt::blue);
                        })).stretchable(1, 0);
    const Image out =
        drawnInto(QSizeF(10, 40), 1, [&](Graphics& g) { image.drawInRect(g, QRectF(0, 0, 10, 40)); });
    // Had a cap of 0 meant that only the first row stretches, blue would keep just row 39 and the
    // sample at row 37 would be red.
    EXPECT_TRUE(pixels::near(pixels::at(out, 5, 2), Qt::red));
    EXPECT_TRUE(pixels::near(pixels::at(out, 5, 37), Qt::blue));
    // A shape smaller than its caps squeezes them rather than overflowing.
    const Image tiny =
        drawnInto(QSizeF(10, 10), 1, [](Graphics& g) { capImage(1).drawInRect(g, QRectF(0, 0, 3, 2)); });
    // The caps need 4 x 3 points but get 3 x 2. The two strips checked are what lies right of
    // column 2 and below row 1, where nothing may be inked.
    EXPECT_EQ(pixels::inked(tiny, QRect(3, 0, 7, 10)), 0);
    EXPECT_EQ(pixels::inked(tiny, QRect(0, 2, 10, 8)), 0);
}

TEST(Image, FlipsMirrorThePixelsAndKeepOpacity)
{
    // A single red corner shows both the direction and the extent of a flip: in 3 x 2 pixels it
    // moves to (2, 0) horizontally and to (0, 1) vertically.
    const auto left = [](int x, int y) { return x == 0 && y == 0 ? QColor(Qt::red) : QColor(Qt::white); };
    const Image image(pixels::painted(3, 2, left).convertToFormat(QImage::Format_RGB32));
    const Image h = image.flippedHorizontally();
    const Image v = image.flippedVertically();
    EXPECT_TRUE(pixels::near(pixels::at(h, 2, 0), Qt::red));
    EXPECT_TRUE(pixels::near(pixels::at(h, 0, 0), Qt::white));
    EXPECT_TRUE(pixels::near(pixels::at(v, 0, 1), Qt::red));
    EXPECT_TRUE(pixels::near(pixels::at(v, 0, 0), Qt::white));
    EXPECT_FALSE(h.hasAlphaChannel());
    EXPECT_EQ(h.size(), image.size());
}

TEST(Image, ScaledAndCutImagesKeepTheirScale)
{
    // The picture is 8 x 4 pixels at scale 2, so 4 x 2 points. Scaling to 8 x 4 points gives 16 x
    // 8 pixels with the seam at 8; the samples at 2 and 13 keep clear of any blending there.
    const Image image(
        pixels::painted(8, 4, [](int x, int) { return x < 4 ? QColor(Qt::red) : QColor(Qt::green); }), 2);
    const Image scaled = image.scaledToSize(QSizeF(8, 4));
    EXPECT_EQ(scaled.size(), QSizeF(8, 4));
    EXPECT_EQ(scaled.pixelSize(), QSize(16, 8));
    EXPECT_TRUE(pixels::near(pixels::at(scaled, 2, 4), Qt::red));
    EXPECT_TRUE(pixels::near(pixels::at(scaled, 13, 4), Qt::green));

    // The rectangle is in points: x from 2 to 4 covers pixels 4 to 7, the green half.
    const Image right = image.subImage(QRectF(2, 0, 2, 2));
    EXPECT_EQ(right.size(), QSizeF(2, 2));
    EXPECT_EQ(right.scale(), 2.0);
    EXPECT_TRUE(pixels::near(pixels::at(right, 0, 0), Qt::green));
    EXPECT_TRUE(image.subImage(QRectF(50, 50, 2, 2)).isNull());
}

TEST(Image, DrawnMirroredThroughTheTransform)
{
    const Image image(
        pixels::painted(10, 4, [](int x, int) { return x < 3 ? QColor(Qt::red) : QColor(Qt::blue); }));
    const Image out = drawnInto(QSizeF(10, 4), 1, [&](Graphics& g) {
        g.saveGState();
        // Together the two calls map x to 10 - x, so the picture stays in view while the red
        // columns 0 to 2 land on 7 to 9.
        g.translate(10, 0);
        g.scale(-1, 1);
        image.drawInRect(g, QRectF(0, 0, 10, 4));
        g.restoreGState();
    });
    EXPECT_TRUE(pixels::near(pixels::at(out, 9, 1), Qt::red));
    EXPECT_TRUE(pixels::near(pixels::at(out, 7, 1), Qt::red));
    EXPECT_TRUE(pixels::near(pixels::at(out, 0, 1), Qt::blue));

    // A mirrored balloon: its right cap lands on the left, corners intact.
    const Image balloon = capImage(1);
    const Image mirrored = drawnInto(QSizeF(40, 30), 2, [&](Graphics& g) {
        g.translate(40, 0);
        g.scale(-1, 1);
        balloon.drawInRect(g, QRectF(0, 0, 40, 30));
    });
    // The context is 80 x 60 pixels. Its top left now shows the image's top right band, and its
    // bottom right the image's bottom left one.
    EXPECT_TRUE(pixels::near(pixels::at(mirrored, 0, 0), bandColour(2, 0), 4));
    EXPECT_TRUE(pixels::near(pixels::at(mirrored, 79, 59), bandColour(0, 2), 4));
    EXPECT_TRUE(pixels::near(pixels::at(mirrored, 40, 30), bandColour(1, 1), 4));
}

TEST(Image, DrawingAtAnAlphaAndTilingAsAPattern)
{
    const Image black(pixels::filled(4, 4, Qt::black));
    const Image out = drawnInto(QSizeF(4, 4), 1, [&](Graphics& g) {
        g.setFillColor(Color::whiteColor());
        g.fillRect(QRectF(0, 0, 4, 4));
        black.drawInRect(g, QRectF(0, 0, 4, 4), BlendMode::Normal, 0.5);
    });
    // Black at half strength over white leaves 255 * 0.5 = 127.5, rounded to 128, and the result
    // stays opaque.
    EXPECT_TRUE(pixels::near(pixels::at(out, 2, 2), QColor(128, 128, 128), 2));

    // A 2 x 1 tile of red and clear repeats across the fill.
    const Image tile(
        pixels::painted(2, 1, [](int x, int) { return x == 0 ? QColor(Qt::red) : QColor(Qt::transparent); }));
    const Image tiled =
        drawnInto(QSizeF(8, 2), 1, [&](Graphics& g) { tile.drawAsPatternInRect(g, QRectF(0, 0, 8, 2)); });
    // Reading row 1 checks the repeat downwards too, as the tile is only one row high.
    for (int x = 0; x < 8; ++x)
        EXPECT_EQ(qAlpha(tiled.qimage().pixel(x, 1)), x % 2 == 0 ? 255 : 0) << x;
}

TEST(Image, APictureShownSmallerIsScaledOnceAndDrawnAsBefore)
{
    // Left half red, right half blue: a scaled copy that slipped or was squeezed shows at the seam.
    const Image picture(
        pixels::painted(96, 96, [](int x, int) { return x < 48 ? QColor(Qt::red) : QColor(Qt::blue); }));
    // Taken once the picture exists, so that later differences count only what drawing adds.
    const qint64 before = Image::livePixels();
    const auto drawAt = [&](const QRectF& rect, qreal scale) {
        return drawnInto(QSizeF(64, 64), scale, [&](Graphics& g) { picture.drawInRect(g, rect); });
    };
    const Image first = drawAt(QRectF(8, 8, 48, 48), 1);
    // The returned picture is alive and holds 64 * 64 = 4,096 pixels of its own. What remains is
    // the copy kept for drawing: 48 * 48 = 2,304.
    const qint64 kept = Image::livePixels() - before - 64 * 64;
    EXPECT_EQ(kept, 48 * 48) << "the copy at the size drawn is kept";
    const Image again = drawAt(QRectF(8, 8, 48, 48), 1);
    // Both results are alive now, so twice 4,096 is taken off.
    EXPECT_EQ(Image::livePixels() - before - 2 * 64 * 64, kept) << "drawn again, nothing more is made";
    // The copy covers columns 8 to 55 with the seam at 8 + 24 = 32. Sampling both sides of the
    // seam and of the outer edges catches a shift of a single pixel.
    for (const Image& out : {first, again}) {
        EXPECT_TRUE(pixels::near(pixels::at(out, 8, 30), Qt::red));
        EXPECT_TRUE(pixels::near(pixels::at(out, 31, 30), Qt::red));
        EXPECT_TRUE(pixels::near(pixels::at(out, 32, 30), Qt::blue));
        EXPECT_TRUE(pixels::near(pixels::at(out, 55, 30), Qt::blue));
        EXPECT_EQ(qAlpha(out.qimage().pixel(7, 30)), 0);
        EXPECT_EQ(qAlpha(out.qimage().pixel(56, 30)), 0);
    }
    // At twice the density, the copy has the pixels of the screen, and lands in the same place.
    const Image dense = drawAt(QRectF(8, 8, 24, 24), 2);
    // At scale 2 the rectangle starts at pixel 16 and is 48 pixels wide, which puts the seam at 40
    // and the last column at 63.
    EXPECT_TRUE(pixels::near(pixels::at(dense, 16, 30), Qt::red));
    EXPECT_TRUE(pixels::near(pixels::at(dense, 39, 30), Qt::red));
    EXPECT_TRUE(pixels::near(pixels::at(dense, 40, 30), Qt::blue));
    EXPECT_TRUE(pixels::near(pixels::at(dense, 63, 30), Qt::blue));
    EXPECT_EQ(qAlpha(dense.qimage().pixel(15, 30)), 0);
    EXPECT_EQ(qAlpha(dense.qimage().pixel(64, 30)), 0);
    // A size between whole pixels is left to the painter: no copy of it is made.
    const qint64 held = Image::livePixels();
    // The result is dropped at once, so its own pixels are gone again before the count is
    // compared.
    drawAt(QRectF(8, 8, 30.5, 30.5), 1);
    EXPECT_EQ(Image::livePixels(), held);
}
