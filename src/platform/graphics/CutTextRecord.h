#pragma once

#include <QRectF>
#include <QString>

#include <functional>
#include <vector>

class Graphics;

// While recording, every text drawn without all of its characters: lines left out because the
// box had no room for them, a line wider than its box, a line whose glyphs fall outside the
// view drawing it. A text shortened with an ellipsis that was asked for is whole in this sense,
// except where its view says the text is to show whole (a name, a heading): there an ellipsis,
// and a font shrunk below the view's own to fit, count as cut too. The text kit reports what
// each drawing showed; the views say who draws.
class CutTextRecord {
public:
    struct Entry {
        QString view;
        QString text;
        QString shown;
        // Drawn shortened with the ellipsis its view asked for.
        bool ellipsized = false;
        // Drawn in a smaller font than its own, to fit, where the text was to show whole.
        bool shrunk = false;
    };
    // One drawn line: its characters [start, end) of the text and where its glyphs' ink reaches,
    // in the context's user space.
    struct Line {
        int start = 0;
        int end = 0;
        QRectF ink;
    };

    static void setRecording(bool on);
    static bool isRecording();
    // What was recorded since the last take, oldest first.
    static std::vector<Entry> take();
    // Told of each entry instead of keeping it (a driven program reports them as they happen).
    static void setListener(std::function<void(const Entry&)> listener);
    // Also every text drawn whole, for tests that compare what was shown with what was meant.
    static void setKeepingWhole(bool on);
    static std::vector<Entry> takeWhole();

    // A drawing of `text` that showed `lines` (of `shownText`, which is `text` unless an
    // ellipsis replaced part of it) inside `box` (user space; an unbounded side does not cut),
    // shrunk when its font was made smaller to fit.
    static void noteDrawing(Graphics& g, const QString& text, const std::vector<Line>& lines,
                            const QRectF& box, bool ellipsized = false, bool shrunk = false);

    // Texts drawn while one lives are to show whole, in their own font: an ellipsis or a
    // shrunk font is recorded as a cut.
    class Whole {
    public:
        Whole();
        ~Whole();
        Whole(const Whole&) = delete;
        Whole& operator=(const Whole&) = delete;
    };

    // Texts drawn while one lives are cut on purpose (a label sliding under a clip) and are not
    // recorded.
    class Pause {
    public:
        Pause();
        ~Pause();
        Pause(const Pause&) = delete;
        Pause& operator=(const Pause&) = delete;
    };

    // A view drawing: its name (asked only while recording) and its bounds in the user space of
    // the context it draws into, which its text must stay inside.
    class ViewScope {
    public:
        ViewScope(Graphics& g, const QRectF& bounds, const std::function<QString()>& name);
        ~ViewScope();
        ViewScope(const ViewScope&) = delete;
        ViewScope& operator=(const ViewScope&) = delete;

    private:
        bool active_ = false;
    };
};
