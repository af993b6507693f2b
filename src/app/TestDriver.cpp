#include "app/TestDriver.h"

#include "app/PelluneApplication.h"

#include "platform/core/DispatchGuard.h"
#include "platform/ui/Responder.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

#include "platform/graphics/CutTextRecord.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeySequence>
#include <QLocalSocket>
#include <QPixmap>
#include <QTest>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <set>
#include <utility>

#include <cstdlib>
#include <cxxabi.h>
#include <functional>
#include <typeinfo>

#include <unistd.h>

namespace {

// Commands are short; a longer line is dropped rather than kept growing.
constexpr qsizetype kMaxLine = 64 * 1024;

// Where the view shows on screen in window coordinates, cut by every superview; empty when it
// or one of its superviews is hidden or transparent.
QRectF shownRect(View& view)
{
    QRectF rect = view.convertRectToView(view.bounds(), nullptr);
    for (View* v = &view; v != nullptr; v = v->superview()) {
        if (v->isHidden() || v->alpha() < 0.01)
            return {};
        if (v != &view && v->superview() != nullptr)
            rect &= v->convertRectToView(v->bounds(), nullptr);
    }
    return rect.isEmpty() ? QRectF() : rect;
}

bool animating(View& view)
{
    for (View* v = &view; v != nullptr; v = v->superview())
        if (v->isAnimating())
            return true;
    return false;
}

// Depth first in subview order: later views are in front of earlier ones.
void visit(View& view, const std::function<void(View&)>& fn)
{
    fn(view);
    for (const View::Ptr& sub : view.subviews())
        visit(*sub, fn);
}

QJsonObject describe(Window& window, View& view, const QRectF& rect)
{
    const QPointF centre = rect.center();
    View* hit = window.hitTest(centre, window.touchEvent());
    const bool reaches =
        hit != nullptr && (hit == &view || hit->isDescendantOfView(&view) || view.isDescendantOfView(hit));
    return QJsonObject{{QStringLiteral("found"), true},
                       {QStringLiteral("x"), rect.x()},
                       {QStringLiteral("y"), rect.y()},
                       {QStringLiteral("w"), rect.width()},
                       {QStringLiteral("h"), rect.height()},
                       {QStringLiteral("hit"), reaches},
                       {QStringLiteral("animating"), animating(view)},
                       {QStringLiteral("id"), view.accessibilityIdentifier()},
                       {QStringLiteral("text"), view.accessibilityLabel()},
                       {QStringLiteral("value"), view.accessibilityValue()}};
}

QJsonObject frontMost(Window& window, const std::function<bool(View&)>& matches)
{
    View* found = nullptr;
    QRectF foundRect;
    visit(window, [&](View& v) {
        if (!matches(v))
            return;
        const QRectF rect = shownRect(v);
        if (!rect.isEmpty()) {
            found = &v;
            foundRect = rect;
        }
    });
    if (found == nullptr)
        return QJsonObject{{QStringLiteral("found"), false}};
    return describe(window, *found, foundRect);
}

bool isPrivateSocketPath(const QString& path)
{
    const QFileInfo socket(path);
    if (!socket.isAbsolute())
        return false;
    const QFileInfo folder(socket.absolutePath());
    constexpr QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                          QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
    return folder.isDir() && !folder.isSymLink() && folder.ownerId() == ::getuid() &&
           (folder.permissions() & others) == 0;
}

// The widget with the keys, by class, and the view it belongs to, by identifier if it has one.
QString focusName()
{
    QWidget* focus = QApplication::focusWidget();
    if (focus == nullptr)
        return QString();
    QString name = QString::fromLatin1(focus->metaObject()->className());
    for (QWidget* w = focus; w != nullptr; w = w->parentWidget())
        if (!w->objectName().isEmpty())
            return name + QLatin1Char(' ') + w->objectName();
    return name;
}

// The responder the window's keys start at, by class, with its view's identifier if it has one.
QString responderName()
{
    Responder* first = Responder::firstResponder();
    if (first == nullptr)
        return QString();
    int status = 0;
    char* readable = abi::__cxa_demangle(typeid(*first).name(), nullptr, nullptr, &status);
    QString name = QString::fromLatin1(status == 0 && readable != nullptr ? readable : typeid(*first).name());
    std::free(readable);
    if (const auto* view = dynamic_cast<View*>(first); view != nullptr && !view->accessibilityIdentifier().isEmpty())
        name += QLatin1Char(' ') + view->accessibilityIdentifier();
    return name;
}

QJsonObject failure(const QString& why)
{
    return QJsonObject{{QStringLiteral("error"), why}};
}

QJsonObject done()
{
    return QJsonObject{{QStringLiteral("ok"), true}};
}

} // namespace

std::unique_ptr<TestDriver> TestDriver::startIfAsked()
{
    const QString path = qEnvironmentVariable("PELLUNE_TEST_DRIVER");
    if (path.isEmpty())
        return nullptr;
    // Whoever holds the socket drives the window: only one in a folder that no one else can
    // enter or write, so a stray variable cannot hand the client to another user.
    if (!isPrivateSocketPath(path)) {
        qWarning("pellune: the test driver's socket must lie in a folder private to this user; not driven");
        return nullptr;
    }
    auto* socket = new QLocalSocket();
    socket->connectToServer(path);
    if (!socket->waitForConnected(30000)) {
        qWarning("pellune: no test driver at %s", qPrintable(path));
        delete socket;
        return nullptr;
    }
    // A driven client tells of every text it draws cut, once per view and text, so the driver's
    // checks can fail the run that showed it.
    CutTextRecord::setRecording(true);
    CutTextRecord::setListener(
        [told = std::set<std::pair<QString, QString>>()](const CutTextRecord::Entry& e) mutable {
            if (told.size() < 200 && told.insert({e.view, e.text}).second)
                qWarning("pellune: text drawn %s: %s drew \"%s\" as \"%s\"", e.shrunk ? "shrunk" : "cut",
                         qPrintable(e.view), qPrintable(e.text), qPrintable(e.shown));
        });
    return std::unique_ptr<TestDriver>(new TestDriver(socket));
}

TestDriver::TestDriver(QLocalSocket* socket) : socket_(socket)
{
    socket_->setParent(this);
    connect(socket_, &QLocalSocket::readyRead, this,
            [this] { guarded("test driver", [this] { readCommands(); }); });
}

TestDriver::~TestDriver()
{
    if (PelluneApplication* app = PelluneApplication::instance(); app != nullptr && timing_)
        app->setEventTimer({});
}

Window* TestDriver::frontWindow()
{
    if (Window* key = Window::keyWindow())
        return key;
    const std::vector<Window*> all = Window::windows();
    return all.empty() ? nullptr : all.front();
}

void TestDriver::readCommands()
{
    // Clicks and keys run the event loop while they are delivered: a command that comes in
    // meanwhile waits for the one before it to be answered.
    if (busy_)
        return;
    busy_ = true;
    while (socket_->bytesAvailable() > 0 || pending_.contains('\n')) {
        pending_.append(socket_->readAll());
        const qsizetype end = pending_.indexOf('\n');
        if (end < 0) {
            if (pending_.size() > kMaxLine)
                pending_.clear();
            break;
        }
        const QString line = QString::fromUtf8(pending_.left(end));
        pending_.remove(0, end + 1);
        QByteArray answer = run(line);
        answer.append('\n');
        socket_->write(answer);
        socket_->flush();
    }
    busy_ = false;
}

QByteArray TestDriver::run(const QString& line)
{
    const QString command = line.section(QLatin1Char(' '), 0, 0);
    const QString rest = line.section(QLatin1Char(' '), 1);
    const QStringList args = rest.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    Window* window = frontWindow();
    QWindow* handle = window != nullptr && window->hasWidget() ? window->widget()->windowHandle() : nullptr;
    QJsonObject answer;
    if (window == nullptr || handle == nullptr) {
        answer = failure(QStringLiteral("no window"));
    } else if (command == QLatin1String("find")) {
        answer = frontMost(*window, [&](View& v) { return v.accessibilityIdentifier() == rest; });
    } else if (command == QLatin1String("label")) {
        answer = frontMost(*window, [&](View& v) { return v.accessibilityLabel() == rest; });
    } else if (command == QLatin1String("tip")) {
        answer = frontMost(*window, [&](View& v) { return v.toolTip() == rest; });
    } else if (command == QLatin1String("labels")) {
        QJsonArray all;
        visit(*window, [&](View& v) {
            if (v.accessibilityLabel().isEmpty())
                return;
            if (const QRectF rect = shownRect(v); !rect.isEmpty())
                all.append(describe(*window, v, rect));
        });
        answer = QJsonObject{{QStringLiteral("labels"), all}};
    } else if (command == QLatin1String("close")) {
        // What the window manager's close button does.
        handle->close();
        answer = done();
    } else if (command == QLatin1String("textchecks")) {
        // What a benchmark times is the client as users run it, without the checks of drawn text.
        CutTextRecord::setRecording(rest != QLatin1String("off"));
        answer = done();
    } else if (command == QLatin1String("longest")) {
        if (!timing_) {
            timing_ = true;
            if (PelluneApplication* app = PelluneApplication::instance())
                app->setEventTimer([this](qint64 ns) { longestNs_ = std::max(longestNs_, ns); });
        }
        answer = QJsonObject{{QStringLiteral("ms"), double(std::exchange(longestNs_, 0)) / 1e6}};
    } else if (command == QLatin1String("window")) {
        const QPoint origin = window->widget()->mapToGlobal(QPoint(0, 0));
        answer = QJsonObject{{QStringLiteral("id"), QString::number(handle->winId())},
                             {QStringLiteral("x"), origin.x()},
                             {QStringLiteral("y"), origin.y()},
                             {QStringLiteral("w"), window->widget()->width()},
                             {QStringLiteral("h"), window->widget()->height()},
                             {QStringLiteral("active"), QGuiApplication::focusWindow() == handle},
                             {QStringLiteral("focus"), focusName()},
                             {QStringLiteral("responder"), responderName()}};
    } else if (command == QLatin1String("resize") && args.size() == 2) {
        // What dragging the window's edge to that size does.
        window->widget()->resize(args.at(0).toInt(), args.at(1).toInt());
        answer = done();
    } else if (command == QLatin1String("activate")) {
        handle->requestActivate();
        answer = done();
    } else if (command == QLatin1String("sync")) {
        // A round trip to the window system: what it sent before the answer is then delivered,
        // and keys held for a new focus have gone there.
        QGuiApplication::sync();
        QDeadlineTimer patience(10000);
        while (window->isHoldingKeys() && !patience.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QCoreApplication::processEvents();
        answer = window->isHoldingKeys() ? failure(QStringLiteral("keys still held")) : done();
    } else if (command == QLatin1String("screenshot")) {
        answer = window->widget()->grab().save(rest, "PNG") ? done() : failure(QStringLiteral("not written"));
    } else if (command == QLatin1String("key")) {
        const QKeySequence sequence = QKeySequence::fromString(rest, QKeySequence::PortableText);
        if (sequence.isEmpty()) {
            answer = failure(QStringLiteral("unknown key"));
        } else {
            // Through the desktop window, as the platform's own key events come: shortcuts see
            // the key first, and it keeps its place among the typed ones.
            QTest::keyClick(handle, sequence[0].key(), sequence[0].keyboardModifiers());
            answer = done();
        }
    } else if (command == QLatin1String("type")) {
        for (const QChar c : rest) {
            if (c.unicode() >= 0x20 && c.unicode() < 0x7f)
                QTest::keyClick(handle, char(c.unicode()));
            else
                QTest::sendKeyEvent(QTest::Click, handle, Qt::Key_unknown, QString(c), Qt::NoModifier);
        }
        answer = done();
    } else if (args.size() == 2) {
        bool xOk = false;
        bool yOk = false;
        const QPoint at(int(args[0].toDouble(&xOk)), int(args[1].toDouble(&yOk)));
        if (!xOk || !yOk)
            answer = failure(QStringLiteral("bad point"));
        else if (command == QLatin1String("click"))
            QTest::mouseClick(handle, Qt::LeftButton, {}, at);
        else if (command == QLatin1String("rightclick"))
            QTest::mouseClick(handle, Qt::RightButton, {}, at);
        else if (command == QLatin1String("press"))
            QTest::mousePress(handle, Qt::LeftButton, {}, at);
        else if (command == QLatin1String("move"))
            QTest::mouseMove(handle, at);
        else if (command == QLatin1String("release"))
            QTest::mouseRelease(handle, Qt::LeftButton, {}, at);
        else
            answer = failure(QStringLiteral("unknown command"));
        if (answer.isEmpty())
            answer = done();
    } else {
        answer = failure(QStringLiteral("unknown command"));
    }
    return QJsonDocument(answer).toJson(QJsonDocument::Compact);
}
