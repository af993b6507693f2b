/*
 * Wraps a QFont sized in whole pixels beside the exact point size asked for. The factories and
 * withSize() all go through the one constructor, so its size rules hold for them too. The metrics
 * are computed from the rounded font on each call, with signs and rounding adjusted here.
 */
#include "platform/graphics/Font.h"

#include <QFontDatabase>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace {
QString findSystemFamily()
{
    const QString preferred = QStringLiteral("DejaVu Sans");
    if (QFontDatabase::families().contains(preferred))
        return preferred;
    return QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
}
} // namespace

QString Font::systemFamily()
{
    // Looked up once and kept. QFontDatabase needs the GUI application to exist, so no default
    // Font may be made before it, for instance in a global.
    static const QString family = findSystemFamily();
    return family;
}

Font::Font() : Font(systemFamily(), 12.0) {}

Font::Font(const QString& family, qreal pointSize, bool bold, bool italic)
{
    // Zero, negative, infinite and NaN sizes become 12.
    pointSize_ = std::isfinite(pointSize) && pointSize > 0 ? pointSize : 12.0;
    font_.setFamily(family);
    // Pixel sizes keep points and pixels 1:1 whatever dots per inch the screen reports.
    font_.setPixelSize(std::max(1, int(std::lround(pointSize_))));
    font_.setWeight(bold ? QFont::Bold : QFont::Normal);
    font_.setItalic(italic);
    font_.setHintingPreference(QFont::PreferNoHinting);
}

Font Font::systemFont(qreal pointSize)
{
    return Font(systemFamily(), pointSize);
}
Font Font::boldSystemFont(qreal pointSize)
{
    return Font(systemFamily(), pointSize, true, false);
}
Font Font::italicSystemFont(qreal pointSize)
{
    return Font(systemFamily(), pointSize, false, true);
}

Font Font::withSize(qreal pointSize) const
{
    return Font(family(), pointSize, isBold(), isItalic());
}

qreal Font::lineHeight() const
{
    const QFontMetricsF m = metrics();
    // The small subtraction absorbs floating-point noise: a sum of 14.0000001 gives 14, not 15.
    return std::ceil(m.ascent() + m.descent() + std::max<qreal>(0.0, m.leading()) - 1e-6);
}

qreal Font::ascender() const
{
    return metrics().ascent();
}
qreal Font::descender() const
{
    // Qt reports descent as a positive distance, so 3 becomes -3.
    return -metrics().descent();
}
qreal Font::leading() const
{
    return std::max<qreal>(0.0, metrics().leading());
}
qreal Font::capHeight() const
{
    return metrics().capHeight();
}
qreal Font::xHeight() const
{
    return metrics().xHeight();
}

bool Font::operator==(const Font& other) const
{
    // Sizes 12.2 and 12.4 share a 12-pixel font but still compare unequal.
    return pointSize_ == other.pointSize_ && font_ == other.font_;
}
