/*
 * Decides for each reported text drawing whether characters were lost, and files the result.
 * ViewScope objects keep a stack of the views being drawn, while Whole and Pause objects raise
 * counters that noteDrawing() consults. It tests the lines against the text's box and the
 * innermost view, then hands a cut text to the listener or stores it until take(). All of this is
 * file-wide state without a lock, so it belongs to one thread.
 */
#include "platform/graphics/CutTextRecord.h"

#include "platform/graphics/Graphics.h"

#include <QPainter>
#include <QPolygonF>
#include <QTransform>

#include <cmath>
#include <utility>

namespace {

struct DrawingView {
    QString name;
    // The view's bounds on the device, where its texts must stay.
    QRectF deviceBounds;
};

bool recording = false;
bool keepingWhole = false;
// Counters rather than flags, so that nested Pause or Whole scopes end only with the outermost
// one.
int pauses = 0;
int wholes = 0;
std::vector<CutTextRecord::Entry> entries;
std::vector<CutTextRecord::Entry> wholeEntries;
std::vector<DrawingView> views;
std::function<void(const CutTextRecord::Entry&)> listener;

// Antialiased edges and rounding: ink may reach this far (points) past a box and still count as in.
constexpr qreal kTolerance = 0.75;

// Characters that leave no ink of their own; losing them, say at a line break, does not make a
// text cut.
bool isBlank(QChar c)
{
    return c.isSpace() || c == QChar(0x200B) || c == QChar(0x2028) || c == QChar(0x2029) ||
           c == QChar(0xFFFC);
}

bool within(const QRectF& inner, const QRectF& outer, qreal tolerance)
{
    // A side whose extent is not finite is skipped. With a box from 0 to 100, ink reaching 100.7
    // is in and 100.8 is out.
    const bool xOk = !std::isfinite(outer.width()) ||
                     (inner.left() >= outer.left() - tolerance && inner.right() <= outer.right() + tolerance);
    const bool yOk = !std::isfinite(outer.height()) ||
                     (inner.top() >= outer.top() - tolerance && inner.bottom() <= outer.bottom() + tolerance);
    return xOk && yOk;
}

// Under a rotation mapRect() gives the upright rectangle around the result, so the check is then
// looser than the true shape.
QRectF onDevice(Graphics& g, const QRectF& r)
{
    if (!g.isActive())
        return r;
    return g.painter().transform().mapRect(r);
}

} // namespace

// Switching off drops the view stack but keeps the stored entries, which take() can still fetch.
void CutTextRecord::setRecording(bool on)
{
    recording = on;
    if (!on)
        views.clear();
}

bool CutTextRecord::isRecording()
{
    return recording;
}

std::vector<CutTextRecord::Entry> CutTextRecord::take()
{
    std::vector<Entry> out;
    out.swap(entries);
    return out;
}

void CutTextRecord::setListener(std::function<void(const Entry&)> l)
{
    listener = std::move(l);
}

void CutTextRecord::setKeepingWhole(bool on)
{
    keepingWhole = on;
    if (!on)
        wholeEntries.clear();
}

std::vector<CutTextRecord::Entry> CutTextRecord::takeWhole()
{
    std::vector<Entry> out;
    out.swap(wholeEntries);
    return out;
}

void CutTextRecord::noteDrawing(Graphics& g, const QString& text, const std::vector<Line>& lines,
                                const QRectF& box, bool ellipsized, bool shrunk)
{
    if (!recording || pauses > 0)
        return;
    const DrawingView* view = views.empty() ? nullptr : &views.back();
    std::vector<bool> shown(size_t(text.size()), false);
    QString shownText;
    bool cut = false;
    for (const Line& line : lines) {
        // A line of blanks has no ink to cut.
        bool inside = line.ink.isEmpty() || within(line.ink, box, kTolerance);
        // The transform may have changed since the view's scope opened, so ink and bounds are
        // compared on the device.
        if (inside && view != nullptr && !line.ink.isEmpty())
            inside = within(onDevice(g, line.ink), view->deviceBounds, kTolerance);
        if (!inside) {
            cut = true;
            continue;
        }
        if (!shownText.isEmpty())
            shownText += QLatin1Char('\n');
        shownText += text.mid(line.start, line.end - line.start);
        // Clamped because line positions can count in the ellipsized string, whose length may
        // differ from that of text.
        for (int i = std::max(0, line.start); i < std::min<int>(line.end, int(text.size())); ++i)
            shown[size_t(i)] = true;
    }
    // An ellipsis explains missing characters, so only other texts are searched for them. If
    // "Hello world" shows just [0, 5), the space at 5 is forgiven but the "w" at 6 makes it cut.
    if (!ellipsized) {
        for (qsizetype i = 0; i < text.size() && !cut; ++i)
            if (!shown[size_t(i)] && !isBlank(text[i]))
                cut = true;
    }
    // A name or a heading is whole only in full and in its view's own font.
    if (wholes > 0 && (ellipsized || shrunk))
        cut = true;
    const QString name = view != nullptr ? view->name : QStringLiteral("(no view)");
    if (!cut) {
        if (keepingWhole)
            wholeEntries.push_back(Entry{name, text, shownText, ellipsized, false});
        return;
    }
    Entry entry{name, text, shownText, ellipsized, wholes > 0 && shrunk};
    if (listener)
        listener(entry);
    else
        entries.push_back(std::move(entry));
}

CutTextRecord::Whole::Whole()
{
    ++wholes;
}

CutTextRecord::Whole::~Whole()
{
    --wholes;
}

CutTextRecord::Pause::Pause()
{
    ++pauses;
}

CutTextRecord::Pause::~Pause()
{
    --pauses;
}

CutTextRecord::ViewScope::ViewScope(Graphics& g, const QRectF& bounds, const std::function<QString()>& name)
{
    if (!recording)
        return;
    // Remembers that this scope pushed a view, so one opened while recording was off pops nothing.
    // The bounds are mapped now, under the transform in force at the start.
    active_ = true;
    views.push_back(DrawingView{name ? name() : QString(), onDevice(g, bounds)});
}

CutTextRecord::ViewScope::~ViewScope()
{
    if (active_ && !views.empty())
        views.pop_back();
}
