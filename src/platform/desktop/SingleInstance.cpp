/*
 * Lets a second start of the client hand its launch to the one already running, over a local
 * socket. claim() hands the launch URL to a client that answers in the runtime folder, or else
 * listens there itself. On the listening side onConnection() gives each socket a buffer,
 * onReadable() collects one line, parseMessage() checks it, answer() replies and deliver() passes
 * the URL to the handler or queues it until one is set. An entry in buffers_ means that the
 * connection is still unanswered.
 */
#include "platform/desktop/SingleInstance.h"

#include "platform/core/DispatchGuard.h"
#include "platform/core/PlatformLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStringDecoder>
#include <QTimer>

#include <sys/stat.h>
#include <unistd.h>

namespace {
constexpr int kConnectMs = 2000;
constexpr int kAnswerMs = 5000;
constexpr int kMostWaiting = 16;
// A later start sends its line at once; a connection still silent after this is let go.
constexpr int kLineMs = 3000;

void logError(const QString& text)
{
    platformLog(PlatformLogLevel::Error, text);
}

// A folder only this user can reach; made when asked. A folder of another user, or a link in its
// place, is refused.
bool isPrivateFolder(const QString& path, bool create)
{
    const QByteArray native = QFile::encodeName(path);
    // An existing folder is no error here; the checks below apply to it as to a new one.
    if (create && ::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) {
        logError(QStringLiteral("cannot make the folder %1 (errno %2)").arg(path).arg(errno));
        return false;
    }
    struct stat st {};
    if (::lstat(native.constData(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        logError(QStringLiteral("%1 is not a folder").arg(path));
        return false;
    }
    if (st.st_uid != ::getuid()) {
        logError(QStringLiteral("%1 is owned by another user").arg(path));
        return false;
    }
    // 077 masks the group and other bits: 0755 gives 055, 0700 gives 0. Only a folder made for
    // this program (create) is tightened; one that was given is refused and left as it is.
    if ((st.st_mode & 077) != 0 && !(create && ::chmod(native.constData(), 0700) == 0)) {
        logError(QStringLiteral("%1 is open to other users").arg(path));
        return false;
    }
    return true;
}

void handOff(QLocalSocket& socket, const QString& url)
{
    // Without a URL only the newline is sent, which the receiver takes as a plain launch.
    socket.write(url.toUtf8() + '\n');
    socket.waitForBytesWritten(kConnectMs);
    QByteArray reply;
    // The reply serves the log only: a refusal or silence does not bring the launch back to this
    // process.
    if (socket.waitForReadyRead(kAnswerMs))
        reply = socket.readLine(64).trimmed();
    platformLog(PlatformLogLevel::Info,
                QStringLiteral("another Pellune IM runs: launch handed to it (%1)")
                    .arg(reply.isEmpty() ? QStringLiteral("no answer") : QString::fromLatin1(reply)));
    socket.disconnectFromServer();
}
} // namespace

// Null tells the caller that the launch went to another client. An instance that is returned may
// not be listening, since failures here let the start go on.
std::unique_ptr<SingleInstance> SingleInstance::claim(const QStringList& arguments)
{
    std::unique_ptr<SingleInstance> instance(new SingleInstance);
    const QString folder = runtimeFolder();
    if (folder.isEmpty()) {
        logError(QStringLiteral("no private folder for the one-client socket: running without the check"));
        return instance;
    }
    const QString path = folder + QStringLiteral("/pellune-im.socket");
    // Two starts at once must not both find no client and both listen.
    QLockFile lock(folder + QStringLiteral("/pellune-im.lock"));
    if (!lock.tryLock(kAnswerMs))
        logError(QStringLiteral("the one-client lock is held elsewhere: checking without it"));

    struct stat st {};
    const QByteArray native = QFile::encodeName(path);
    if (::lstat(native.constData(), &st) == 0) {
        if (st.st_uid != ::getuid()) {
            logError(QStringLiteral("%1 is owned by another user: running without the one-client check")
                         .arg(path));
            return instance;
        }
        QLocalSocket socket;
        socket.connectToServer(path);
        if (socket.waitForConnected(kConnectMs)) {
            handOff(socket, launchUrl(arguments));
            return nullptr;
        }
        // Left behind by a client that ended without closing it.
        QLocalServer::removeServer(path);
    }
    // The lock file, if it was obtained, is released only on return, so the next start finds this
    // socket already listening.
    instance->listen(path);
    return instance;
}

bool SingleInstance::handOffTo(const QString& socketPath, const QStringList& arguments)
{
    if (socketPath.isEmpty())
        return false;
    // The path comes from a file: only a socket of this user's, in a folder of this user's alone.
    struct stat st {};
    if (!isPrivateFolder(QFileInfo(socketPath).absolutePath(), false) ||
        ::lstat(QFile::encodeName(socketPath).constData(), &st) != 0 || !S_ISSOCK(st.st_mode) ||
        st.st_uid != ::getuid()) {
        logError(QStringLiteral("%1 is no one-client socket of this user's").arg(socketPath));
        return false;
    }
    QLocalSocket socket;
    socket.connectToServer(socketPath);
    if (!socket.waitForConnected(kConnectMs)) {
        logError(QStringLiteral("nobody answers at %1").arg(socketPath));
        return false;
    }
    handOff(socket, launchUrl(arguments));
    return true;
}

QString SingleInstance::launchUrl(const QStringList& arguments)
{
    // Index 0 is the program itself; the first argument with the scheme wins and later ones are
    // ignored.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        if (QUrl(arguments[i]).scheme().compare(scheme(), Qt::CaseInsensitive) == 0)
            return arguments[i];
    }
    return QString();
}

QString SingleInstance::runtimeFolder()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && isPrivateFolder(runtime, false))
        return QDir::cleanPath(runtime);
    // User 1000 with /tmp as the temporary path gets /tmp/pellune-im-1000, so users of one machine
    // do not share a name.
    const QString own = QDir::tempPath() + QStringLiteral("/pellune-im-%1").arg(::getuid());
    return isPrivateFolder(own, true) ? QDir::cleanPath(own) : QString();
}

// No value means refused, with the reason in why; an empty QUrl is a valid result and means a
// launch without a URL.
std::optional<QUrl> SingleInstance::parseMessage(const QByteArray& line, QString* why)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder(line);
    if (decoder.hasError()) {
        *why = QStringLiteral("not UTF-8");
        return std::nullopt;
    }
    // A line ended by CR LF is refused too: only the LF was cut off, and CR is 0x0d.
    for (const QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f) {
            *why = QStringLiteral("control characters");
            return std::nullopt;
        }
    }
    if (text.isEmpty())
        return QUrl();
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().compare(scheme(), Qt::CaseInsensitive) != 0) {
        *why = QStringLiteral("not a %1 URL").arg(scheme());
        return std::nullopt;
    }
    return url;
}

SingleInstance::~SingleInstance()
{
    if (server_)
        server_->close();
}

bool SingleInstance::isListening() const
{
    return server_ != nullptr && server_->isListening();
}

bool SingleInstance::listen(const QString& path)
{
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_->listen(path)) {
        logError(QStringLiteral("cannot listen on %1 (%2): running without the one-client check")
                     .arg(path, server_->errorString()));
        return false;
    }
    socketPath_ = server_->fullServerName();
    connect(server_, &QLocalServer::newConnection, this,
            [this] { guarded("launch connection", [&] { onConnection(); }); });
    return true;
}

void SingleInstance::onConnection()
{
    // One newConnection signal can stand for several connections, so the queue is emptied each
    // time.
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        buffers_.insert(socket, QByteArray());
        connect(socket, &QLocalSocket::readyRead, this,
                [this, socket] { guarded("launch message", [&] { onReadable(socket); }); });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QObject::destroyed, this, [this, socket] { buffers_.remove(socket); });
        // With the socket as its context, the timer is dropped when the socket goes first.
        QTimer::singleShot(kLineMs, socket, [this, socket] {
            guarded("launch connection", [&] {
                if (buffers_.contains(socket))
                    answer(socket, false, QStringLiteral("no line within %1 s").arg(kLineMs / 1000));
            });
        });
        // Bytes that came before readyRead was connected might bring no further signal.
        if (socket->bytesAvailable() > 0)
            onReadable(socket);
    }
}

void SingleInstance::onReadable(QLocalSocket* socket)
{
    const auto it = buffers_.find(socket);
    if (it == buffers_.end())
        return; // answered already
    QByteArray& buffer = it.value();
    // Reads at most one byte past the limit, enough to notice an overlong message without
    // buffering the rest.
    buffer += socket->read(kMaxMessageBytes + 1 - buffer.size());
    if (buffer.size() > kMaxMessageBytes) {
        answer(socket, false, QStringLiteral("over %1 bytes").arg(kMaxMessageBytes));
        return;
    }
    const qsizetype end = buffer.indexOf('\n');
    if (end < 0)
        return;
    // The text ab and a newline give end 2 with size 3 and pass; a byte after the newline,
    // buffered or still in the socket, gets the message refused.
    if (end != buffer.size() - 1 || socket->bytesAvailable() > 0) {
        answer(socket, false, QStringLiteral("more than one line"));
        return;
    }
    QString why;
    const std::optional<QUrl> url = parseMessage(buffer.left(end), &why);
    // answer() erases the entry that buffer refers to, so buffer must not be used from here on.
    // Answering before deliver() spares the other process, which waits up to 5 s, the time the
    // handler takes.
    answer(socket, url.has_value(), why);
    if (url)
        deliver(*url);
}

void SingleInstance::answer(QLocalSocket* socket, bool ok, const QString& why)
{
    // Removed first, so later bytes and the timeout find no entry and the connection is answered
    // once.
    buffers_.remove(socket);
    if (!ok)
        logError(QStringLiteral("launch message refused: %1").arg(why));
    socket->write(ok ? "ok\n" : "refused\n");
    socket->disconnectFromServer();
}

void SingleInstance::setLaunchHandler(LaunchHandler handler)
{
    handler_ = std::move(handler);
    // Emptied before the loop: if the new handler is empty, deliver() appends the URLs to waiting_
    // again.
    const QList<QUrl> waiting = std::exchange(waiting_, {});
    for (const QUrl& url : waiting)
        deliver(url);
}

void SingleInstance::deliver(const QUrl& url)
{
    if (!handler_) {
        // With 16 launches queued the 17th is dropped and the older ones are kept.
        if (waiting_.size() < kMostWaiting)
            waiting_.append(url);
        else
            logError(QStringLiteral("too many launches before the client was ready: one dropped"));
        return;
    }
    guarded("launch handler", [&] { handler_(url); });
}
