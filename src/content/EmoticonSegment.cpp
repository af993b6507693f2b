/*
 * Keeps room for a picture in running text and paints it there later. The constructor turns the
 * picture's width into a number of spaces, using a space width that is measured once and shared by
 * the segments. Drawing then needs only the two ends of that run.
 */
#include "content/EmoticonSegment.h"

#include "platform/graphics/Font.h"
#include "platform/graphics/Graphics.h"
#include "platform/graphics/StringDrawing.h"

#include <QGuiApplication>

#include <cmath>

namespace {

QString spacesFor(const Emoticon* emoticon)
{
    if (emoticon == nullptr)
        return QString();
    // Without a picture the code itself stands in the text, so the message loses nothing.
    if (emoticon->image().isNull())
        return emoticon->escapes().value(0);
    const qreal space = EmoticonSegment::spaceWidth();
    // Adding 0.7 before cutting off rounds up from a remainder of 0.3: at 6 points a space, a
    // width of 20 gives 4 spaces and 19 gives 3.
    const qsizetype n = space > 0 ? qsizetype(emoticon->image().size().width() / space + 0.7) : 0;
    return QString(n, QChar(0x00A0));
}

} // namespace

EmoticonSegment::EmoticonSegment(std::shared_ptr<const Emoticon> emoticon)
    : Segment("EmoticonSegment", spacesFor(emoticon.get())), emoticon_(std::move(emoticon))
{
}

qreal EmoticonSegment::spaceWidth()
{
    // Zero means not measured yet. The headless answer is not stored, so a later call with a GUI
    // application still measures.
    static qreal measured = 0;
    if (measured > 0)
        return measured;
    // Fonts need a GUI application; headless tools without one get the face's usual ratio.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr)
        return std::ceil(kTextFontSize * 0.318);
    measured = StringDrawing::sizeWithFont(QStringLiteral(" "), Font::systemFont(kTextFontSize)).width();
    return measured;
}

QPointF EmoticonSegment::imageOrigin(const QPointF& start, const QPointF& end) const
{
    if (start.x() > end.x()) {
        const qreal width = emoticon_ ? emoticon_->image().size().width() : 0;
        return QPointF(end.x() - width, end.y() + 2);
    }
    return QPointF(start.x(), start.y() + 2);
}

void EmoticonSegment::drawBetweenPoints(const QPointF& start, const QPointF& end) const
{
    if (Graphics* g = Graphics::current())
        drawBetweenPoints(*g, start, end);
}

void EmoticonSegment::drawBetweenPoints(Graphics& g, const QPointF& start, const QPointF& end) const
{
    if (!emoticon_ || emoticon_->image().isNull())
        return;
    emoticon_->image().drawAtPoint(g, imageOrigin(start, end));
}
