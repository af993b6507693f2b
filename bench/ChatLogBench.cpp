// The e-mailed chat log of a chat of 100,000 stored messages, against the bare library in the same
// run:
// - writing the whole log against a bare walk of the same rows with sqlite3 into the same kind of
//   file (the ratio is reported);
// - the longest the main thread is busy with one event while messages arrive every millisecond,
//   with the log being written and without: the log must not hold the main thread (with it, at
//   most 50 ms; the ratio to the bare arrivals is reported);
// - the memory the log adds while it is written: it streams, so at most 48 MB however long the chat.
// A bound that is missed makes the program fail.
#include "Figures.h"
#include "chat/EmailChatLogController.h"
#include "foundation/Log.h"
#include "model/Chat.h"
#include "model/InstantMessage.h"
#include "model/User.h"
#include "model/UserAccount.h"
#include "platform/core/Paths.h"
#include "store/Persistence.h"
#include "store/SQL.h"
#include "store/StoreDomainPort.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>

namespace {

constexpr int kMessages = 100000;
constexpr int kArrivals = 1500;
// Near what arrivals cost with the log written (a few ms), with room for a loaded machine.
constexpr double kMaxBusyMs = 50;
constexpr double kMaxGrowthMb = 48;

// The process's resident memory now, in megabytes.
double residentMb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return 0;
}

void spinUntil(const std::function<bool()>& done)
{
    QEventLoop loop;
    while (!done())
        loop.processEvents(QEventLoop::AllEvents, 5);
}

std::shared_ptr<Chat> makeChat()
{
    auto alice = user().userAccountFromKey(QStringLiteral("aim:alice"));
    auto chat = user().chatFromBuddyAccountAndCreateIfNotExists(
        user().buddyAccountByHandle(QStringLiteral("bob"), alice, true));
    spinUntil([&] { return chat->chatID() != 0; });
    QElapsedTimer settle;
    settle.start();
    spinUntil([&] { return settle.elapsed() > 50; });
    sqlite3* db = SQL::persistence()->connection();
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(
        db,
        "INSERT INTO Message (MessageID,ChatID,Username,Outgoing,ServerTime,LocalTime,ErrorCode,"
        "Message,IsFile) VALUES (?,?,'bob',?,?,?,0,?,0)",
        -1, &insert, nullptr);
    for (int i = 0; i < kMessages; ++i) {
        const QByteArray text =
            QStringLiteral("Are we still on for lunch at noon? Message %1").arg(i).toUtf8();
        sqlite3_bind_int(insert, 1, i + 1);
        sqlite3_bind_int(insert, 2, chat->chatID());
        sqlite3_bind_int(insert, 3, i % 10 == 0 ? 1 : 0);
        sqlite3_bind_double(insert, 4, 1700000000.0 + 60 * i);
        sqlite3_bind_double(insert, 5, 1700000000.0 + 60 * i);
        sqlite3_bind_text(insert, 6, text.constData(), int(text.size()), SQLITE_TRANSIENT);
        sqlite3_step(insert);
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    chat->lazyLoadWithMessageCount(kMessages);
    chat->setFirstMessageID(1);
    chat->setLastMessageID(kMessages);
    return chat;
}

// The same rows walked by sqlite3 alone and written as plain lines.
double bareWalkMs(int chatID, const QString& path)
{
    QElapsedTimer timer;
    timer.start();
    sqlite3* db = nullptr;
    sqlite3_open_v2(QFile::encodeName(Persistence::databasePath()).constData(), &db, SQLITE_OPEN_READONLY,
                    nullptr);
    sqlite3_stmt* select = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT Username,ServerTime,Message FROM Message WHERE ChatID=? ORDER BY MessageID",
                       -1, &select, nullptr);
    sqlite3_bind_int(select, 1, chatID);
    QFile out(path);
    out.open(QIODevice::WriteOnly);
    while (sqlite3_step(select) == SQLITE_ROW) {
        out.write(reinterpret_cast<const char*>(sqlite3_column_text(select, 0)));
        out.write(" (");
        out.write(QByteArray::number(sqlite3_column_double(select, 1)));
        out.write("): ");
        out.write(reinterpret_cast<const char*>(sqlite3_column_text(select, 2)));
        out.write("\n\n");
    }
    sqlite3_finalize(select);
    sqlite3_close(db);
    return double(timer.nsecsElapsed()) / 1e6;
}

// Messages arriving every millisecond; answers the longest the main thread was busy with one event
// (the gap between two ticks less the tick itself), and the most memory the process held meanwhile.
double longestBusyMs(const std::shared_ptr<Chat>& chat, const std::function<bool()>& busy,
                     double* mostMb = nullptr)
{
    auto alice = user().userAccountFromKey(QStringLiteral("aim:alice"));
    QElapsedTimer clock;
    clock.start();
    qint64 last = clock.nsecsElapsed();
    double longest = 0;
    int arrived = 0;
    QTimer tick;
    tick.setInterval(1);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        longest = std::max(longest, double(now - last) / 1e6 - 1.0);
        auto m =
            InstantMessage::initWithUserAccount(alice, QStringLiteral("bob"), QString(), false,
                                                QDateTime::currentDateTime(), QStringLiteral("arriving"));
        m->setLocalTime(QDateTime::currentDateTime());
        m->setChatID(chat->chatID());
        chat->addMessage(m);
        if (++arrived % 25 == 0 && mostMb != nullptr)
            *mostMb = std::max(*mostMb, residentMb());
        last = clock.nsecsElapsed();
    });
    tick.start();
    spinUntil([&] { return arrived >= kArrivals && !busy(); });
    return std::max(0.0, longest);
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    qputenv("PELLUNE_DOCUMENTS_DIR", QDir(home.path()).filePath(QStringLiteral("documents")).toUtf8());
    qputenv("XDG_CONFIG_HOME", QDir(home.path()).filePath(QStringLiteral("config")).toUtf8());
    QDir(home.path()).mkpath(QStringLiteral("documents"));
    // The mail program takes the file and is done.
    const QString program = QDir(home.path()).filePath(QStringLiteral("xdg-email"));
    {
        QFile script(program);
        script.open(QIODevice::WriteOnly);
        script.write("#!/bin/sh\necho mailed >> \"$(dirname \"$0\")/mailed\"\n");
    }
    QFile::setPermissions(program, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("PATH", QFile::encodeName(home.path()) + ':' + qgetenv("PATH"));

    QApplication app(argc, argv);
    Log::setLevel(Log::Silent);
    Paths::reset();
    SQL::setPersistence(std::make_unique<Persistence>());
    StoreDomainPort::install();
    const std::shared_ptr<Chat> chat = makeChat();
    const auto writing = [] { return EmailChatLogController::runningJobs() > 0; };

    const double bare = bareWalkMs(chat->chatID(), QDir(home.path()).filePath(QStringLiteral("bare.txt")));
    const double quiet = longestBusyMs(chat, [] { return false; });
    const double before = residentMb();
    double most = before;
    EmailChatLogController::launchWithChat(chat);
    const double loaded = longestBusyMs(chat, writing, &most);
    const double growth = most - before;

    QElapsedTimer timer;
    timer.start();
    EmailChatLogController::launchWithChat(chat);
    spinUntil([&] { return !writing(); });
    const double ours = double(timer.nsecsElapsed()) / 1e6;

    // The mail program hands back before the client goes.
    const QString mailed = QDir(home.path()).filePath(QStringLiteral("mailed"));
    spinUntil([&] {
        QFile file(mailed);
        return file.open(QIODevice::ReadOnly) && file.readAll().count('\n') >= 2;
    });
    QElapsedTimer grace;
    grace.start();
    spinUntil([&] { return grace.elapsed() > 200; });

    std::printf("chat log of %d messages: %.1f ms; bare sqlite3 walk: %.1f ms; ratio bare/ours %.3f\n",
                kMessages, ours, bare, bare / ours);
    std::printf("longest main-thread event while messages arrive: %.1f ms writing the log, %.1f ms without; "
                "ratio without/with %.3f\n",
                loaded, quiet, loaded > 0 ? quiet / loaded : 1.0);
    bench::figures().atMost("longest main-thread event while messages arrive and the log is written, ms", loaded,
                            kMaxBusyMs);
    bench::figures().atMost("most memory added while the log is written, MB", growth, kMaxGrowthMb);
    std::fflush(stdout);
    SQL::setPersistence(nullptr);
    return bench::figures().exitCode();
}
