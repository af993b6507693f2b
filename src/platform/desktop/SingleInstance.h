#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class QLocalServer;
class QLocalSocket;

// One running client per user. The first start listens on a local socket in a folder only this
// user can reach; a later start hands its launch URL to it and exits before it opens anything.
// A message is one line of UTF-8, at most kMaxMessageBytes, holding a URL of the client's scheme
// or nothing (a plain second start); the answer is "ok" or "refused". A connection that has not
// sent its line within a few seconds is refused and closed.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    // A URL of the client's scheme, or an empty one for a start without URL.
    using LaunchHandler = std::function<void(const QUrl& url)>;

    static constexpr int kMaxMessageBytes = 4096;
    static QString scheme() { return QStringLiteral("pellune"); }

    // main()'s early check, once the application object exists and before the database is opened.
    // When another client of this user runs, it gets the launch URL among the arguments and the
    // answer is none: main() then returns 0. Otherwise this process is the one client and the
    // answer receives the launches of later starts. When no private place for the socket can be
    // had (a folder or socket owned by another user) that is logged and the answer does not
    // listen: the client runs without the check.
    static std::unique_ptr<SingleInstance> claim(const QStringList& arguments);

    // A later start on a profile that a client of another runtime folder holds: hands the launch
    // URL among the arguments to that client's socket. False when the socket is not this user's
    // in a private folder, or nobody answers there.
    static bool handOffTo(const QString& socketPath, const QStringList& arguments);

    // The first argument after the program that is a URL of the client's scheme; empty if none.
    static QString launchUrl(const QStringList& arguments);
    // XDG_RUNTIME_DIR when it is this user's alone, else a folder of this user's under the
    // temporary folder; empty when neither is safe.
    static QString runtimeFolder();

    // A launch message, checked: the URL (empty for a plain start), or none when it is refused.
    static std::optional<QUrl> parseMessage(const QByteArray& line, QString* why);

    ~SingleInstance() override;

    bool isListening() const;
    QString socketPath() const { return socketPath_; }
    // Launches that came before a handler was set are handed to it at once.
    void setLaunchHandler(LaunchHandler handler);

private:
    SingleInstance() = default;
    bool listen(const QString& path);
    void onConnection();
    void onReadable(QLocalSocket* socket);
    void answer(QLocalSocket* socket, bool ok, const QString& why);
    void deliver(const QUrl& url);

    QLocalServer* server_ = nullptr;
    QString socketPath_;
    QHash<QLocalSocket*, QByteArray> buffers_;
    LaunchHandler handler_;
    QList<QUrl> waiting_;
};
