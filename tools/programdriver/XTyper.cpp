/*
 * Turns a key text into X key events and sends them, with pointer moves and clicks, through XTest.
 * type() has parse() translate the whole text into strokes first, by strokeForCharacter() or
 * strokeForName(), and sends only afterwards, so a text with one untypable key types nothing. Each
 * sending method starts with valid() and ends in sync(), where a connection lost on the way shows
 * up. Without PELLUNE_HAVE_XTEST the operations all answer false and the constructor leaves the
 * reason in error_.
 */
#include "XTyper.h"

#include <QStringList>

#include <thread>

#ifdef PELLUNE_HAVE_XTEST
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#endif

// One key with the modifiers held around it: "{Ctrl+Shift+Tab}" becomes the codes of Ctrl and
// Shift in modifiers and that of Tab in code.
struct XTyper::Stroke {
    std::vector<unsigned> modifiers; // key codes, pressed in order
    unsigned code = 0;
};

#ifdef PELLUNE_HAVE_XTEST

namespace {

// A server that went first (a test's own Xvfb ends before its typer) fails the typer's calls;
// Xlib would end the whole test program.
int quietIOError(Display*)
{
    return 0;
}

// Xlib calls this after the I/O error handler, where its default would exit the process. Returning
// lets the failed call come back, and lost, a pointer to Connection::lost, tells valid() and
// sync().
void noExit(Display*, void* lost)
{
    *static_cast<bool*>(lost) = true;
}

} // namespace

struct XTyper::Connection {
    Display* display = nullptr;
    bool lost = false;
    ~Connection()
    {
        if (display != nullptr && !lost)
            XCloseDisplay(display);
    }
};

XTyper::XTyper(const QString& display) : x_(std::make_unique<Connection>())
{
    x_->display = XOpenDisplay(display.toLocal8Bit().constData());
    if (x_->display == nullptr) {
        error_ = QStringLiteral("cannot open display %1").arg(display);
        return;
    }
    // The first handler holds for the whole process, the second for this display alone. Both are
    // needed, since Xlib goes on to the exit handler when the first one returns.
    XSetIOErrorHandler(quietIOError);
    XSetIOErrorExitHandler(x_->display, noExit, &x_->lost);
    int event = 0, error = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(x_->display, &event, &error, &major, &minor)) {
        error_ = QStringLiteral("display %1 has no XTest").arg(display);
        XCloseDisplay(x_->display);
        // Null makes valid() answer false and keeps ~Connection() from closing the display a
        // second time.
        x_->display = nullptr;
    }
}

XTyper::~XTyper() = default;

bool XTyper::valid() const
{
    return x_->display != nullptr && !x_->lost;
}

// Looks up the key that carries the character, then finds out whether it needs Shift. On a US map
// "A" sits on the key whose first level is "a", so level 0 differs, level 1 matches and Shift is
// added. A character found on neither level is refused.
bool XTyper::strokeForCharacter(uint ucs, Stroke& stroke)
{
    // Latin-1 keysyms are their code points; the rest of Unicode sits above 0x01000000.
    const KeySym sym = ucs < 0x100 ? KeySym(ucs) : KeySym(0x01000000 | ucs);
    const KeyCode code = XKeysymToKeycode(x_->display, sym);
    if (code == 0) {
        error_ = QStringLiteral("no key types U+%1").arg(ucs, 4, 16, QLatin1Char('0'));
        return false;
    }
    stroke.code = code;
    if (XkbKeycodeToKeysym(x_->display, code, 0, 0) != sym) {
        if (XkbKeycodeToKeysym(x_->display, code, 0, 1) != sym) {
            error_ =
                QStringLiteral("U+%1 is on no level the typer reaches").arg(ucs, 4, 16, QLatin1Char('0'));
            return false;
        }
        stroke.modifiers.push_back(XKeysymToKeycode(x_->display, XK_Shift_L));
    }
    return true;
}

// The last part of the name is the key and those before it are modifiers, pressed in the order
// written. Modifier names are matched without regard to case.
bool XTyper::strokeForName(const QString& name, Stroke& stroke)
{
    QStringList parts = name.split(QLatin1Char('+'));
    // "Ctrl++" is Ctrl with the plus key.
    if (name.endsWith(QLatin1String("++"))) {
        // "Ctrl++" splits into "Ctrl", "" and "". Dropping one empty part and making the other "+"
        // leaves the modifier and its key.
        parts.removeLast();
        parts.last() = QStringLiteral("+");
    }
    QString key = parts.takeLast();
    for (const QString& modifier : parts) {
        KeySym sym = NoSymbol;
        if (modifier.compare(QLatin1String("Ctrl"), Qt::CaseInsensitive) == 0)
            sym = XK_Control_L;
        else if (modifier.compare(QLatin1String("Shift"), Qt::CaseInsensitive) == 0)
            sym = XK_Shift_L;
        else if (modifier.compare(QLatin1String("Alt"), Qt::CaseInsensitive) == 0)
            sym = XK_Alt_L;
        else if (modifier.compare(QLatin1String("Meta"), Qt::CaseInsensitive) == 0)
            sym = XK_Super_L;
        const KeyCode code = sym == NoSymbol ? 0 : XKeysymToKeycode(x_->display, sym);
        if (code == 0) {
            error_ = QStringLiteral("unknown modifier %1 in {%2}").arg(modifier, name);
            return false;
        }
        stroke.modifiers.push_back(code);
    }
    if (key.size() == 1) {
        // As Qt writes shortcuts: "Ctrl+A" is the A key without Shift.
        Stroke plain;
        if (!strokeForCharacter(key.at(0).toLower().unicode(), plain))
            return false;
        // The character may bring a Shift of its own: "{Ctrl++}" on a US map becomes Ctrl, Shift
        // and the key that carries "+".
        stroke.modifiers.insert(stroke.modifiers.end(), plain.modifiers.begin(), plain.modifiers.end());
        stroke.code = plain.code;
        return true;
    }
    // Qt's names where X names the key otherwise.
    static const std::pair<const char*, const char*> kNames[] = {
        {"Esc", "Escape"},    {"PgUp", "Prior"}, {"PgDown", "Next"},         {"PageUp", "Prior"},
        {"PageDown", "Next"}, {"Del", "Delete"}, {"Backspace", "BackSpace"}, {"Enter", "KP_Enter"},
        {"Space", "space"},   {"Ins", "Insert"}};
    // A name outside the table goes to X as written, and X keysym names are case-sensitive:
    // "{esc}" is found through the table, while "{Down}" has to be spelled so.
    QByteArray xname = key.toLatin1();
    for (const auto& [qt, x] : kNames)
        if (key.compare(QLatin1String(qt), Qt::CaseInsensitive) == 0)
            xname = x;
    const KeySym sym = XStringToKeysym(xname.constData());
    const KeyCode code = sym == NoSymbol ? 0 : XKeysymToKeycode(x_->display, sym);
    if (code == 0) {
        error_ = QStringLiteral("unknown key {%1}").arg(name);
        return false;
    }
    stroke.code = code;
    return true;
}

// Strokes made before a failure stay in the list, so a caller must discard it when this answers
// false, as type() does.
bool XTyper::parse(const QString& keys, std::vector<Stroke>& strokes)
{
    for (qsizetype i = 0; i < keys.size(); ++i) {
        Stroke stroke;
        const QChar c = keys.at(i);
        bool ok = false;
        if (c == QLatin1Char('{') && i + 1 < keys.size() && keys.at(i + 1) == QLatin1Char('{')) {
            ok = strokeForCharacter('{', stroke);
            ++i;
        } else if (c == QLatin1Char('{')) {
            // The search starts one character late so that a name has at least one character:
            // "{}}" is the "}" key.
            const qsizetype end = keys.indexOf(QLatin1Char('}'), i + 2);
            if (end < 0) {
                error_ = QStringLiteral("no } after { at %1").arg(i);
                return false;
            }
            ok = strokeForName(keys.mid(i + 1, end - i - 1), stroke);
            i = end;
        } else if (c == QLatin1Char('\n')) {
            ok = strokeForName(QStringLiteral("Return"), stroke);
        } else if (c == QLatin1Char('\t')) {
            ok = strokeForName(QStringLiteral("Tab"), stroke);
        } else if (c.isHighSurrogate() && i + 1 < keys.size()) {
            // A surrogate pair is one character in two QChars; the second is consumed here so that
            // the loop does not take it for a key.
            ok = strokeForCharacter(QChar::surrogateToUcs4(c, keys.at(i + 1)), stroke);
            ++i;
        } else {
            ok = strokeForCharacter(c.unicode(), stroke);
        }
        if (!ok)
            return false;
        strokes.push_back(stroke);
    }
    return true;
}

bool XTyper::type(const QString& keys, std::chrono::milliseconds gap)
{
    if (!valid())
        return false;
    std::vector<Stroke> strokes;
    if (!parse(keys, strokes))
        return false;
    for (size_t i = 0; i < strokes.size(); ++i) {
        const Stroke& s = strokes[i];
        for (const unsigned modifier : s.modifiers)
            XTestFakeKeyEvent(x_->display, modifier, True, CurrentTime);
        XTestFakeKeyEvent(x_->display, s.code, True, CurrentTime);
        XTestFakeKeyEvent(x_->display, s.code, False, CurrentTime);
        // Modifiers are released in reverse order, the last pressed first, so that none stays down
        // for the next stroke.
        for (auto m = s.modifiers.rbegin(); m != s.modifiers.rend(); ++m)
            XTestFakeKeyEvent(x_->display, *m, False, CurrentTime);
        // Requests wait in Xlib's buffer, so without the flush the pause would not separate the
        // keys on the server. There is no pause after the last stroke.
        if (gap.count() > 0 && i + 1 < strokes.size()) {
            XFlush(x_->display);
            std::this_thread::sleep_for(gap);
        }
    }
    return sync();
}

bool XTyper::moveTo(const QPoint& at)
{
    if (!valid())
        return false;
    // Screen -1 stands for the screen the pointer is on.
    XTestFakeMotionEvent(x_->display, -1, at.x(), at.y(), CurrentTime);
    return sync();
}

bool XTyper::click(const QPoint& at, int button)
{
    if (!valid())
        return false;
    XTestFakeMotionEvent(x_->display, -1, at.x(), at.y(), CurrentTime);
    XTestFakeButtonEvent(x_->display, unsigned(button), True, CurrentTime);
    XTestFakeButtonEvent(x_->display, unsigned(button), False, CurrentTime);
    return sync();
}

// XSync makes a round trip to the server. If the connection breaks during it, noExit() sets lost
// before the call returns, which is why lost is read again afterwards.
bool XTyper::sync()
{
    if (!valid())
        return false;
    XSync(x_->display, False);
    if (x_->lost)
        error_ = QStringLiteral("the X server is gone");
    return !x_->lost;
}

#else // no libXtst at build time

// Even an empty Connection must be a complete type here, because the constructor creates one and
// the unique_ptr destroys it.
struct XTyper::Connection {};

XTyper::XTyper(const QString&) : x_(std::make_unique<Connection>())
{
    error_ = QStringLiteral("built without libXtst (scripts/install-deps.sh installs libxtst-dev)");
}
XTyper::~XTyper() = default;
bool XTyper::valid() const
{
    return false;
}
bool XTyper::type(const QString&, std::chrono::milliseconds)
{
    return false;
}
bool XTyper::moveTo(const QPoint&)
{
    return false;
}
bool XTyper::click(const QPoint&, int)
{
    return false;
}
bool XTyper::sync()
{
    return false;
}

#endif
