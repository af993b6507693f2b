/*
 * Gives the drivers their shared means of waiting, reading files and building a roster scenario.
 * Waiting is done in short turns of a nested Qt event loop, so sockets, processes and timers of
 * the calling thread go on being served, and their handlers may run before a wait returns.
 */
#include "DriveSupport.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

namespace ptest {

// The predicate is tried before the clock, so one that already holds costs no wait, and once more
// after the time is up, so a change during the last turn still counts.
bool waitUntil(const std::function<bool()>& predicate, std::chrono::milliseconds timeout)
{
    QDeadlineTimer deadline(timeout);
    while (!predicate()) {
        if (deadline.hasExpired())
            return predicate();
        spin(std::chrono::milliseconds(5));
    }
    return true;
}

void spin(std::chrono::milliseconds duration)
{
    // A nested loop sleeps in the event dispatcher instead of busy-waiting.
    QEventLoop loop;
    // The timer is started before the loop runs, as exec() returns only when quit() is called.
    QTimer::singleShot(duration, &loop, &QEventLoop::quit);
    loop.exec();
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray rosterScenario(int contacts, const QString& user, const QString& group)
{
    QJsonArray roster;
    for (int i = 0; i < contacts; ++i)
        roster.append(QJsonObject{{QStringLiteral("user"), QStringLiteral("c%1@jabber.example").arg(i)},
                                  {QStringLiteral("nickname"), QStringLiteral("Contact %1").arg(i, 5, 10, QLatin1Char('0'))},
                                  {QStringLiteral("groups"), QJsonArray{group}},
                                  {QStringLiteral("mode"), QStringLiteral("available")}});
    const QJsonObject account{{QStringLiteral("service"), QStringLiteral("jabber")},
                              {QStringLiteral("user"), user},
                              {QStringLiteral("password"), QStringLiteral("secret")},
                              {QStringLiteral("contacts"), roster}};
    return QJsonDocument(QJsonObject{{QStringLiteral("accounts"), QJsonArray{account}}}).toJson();
}

} // namespace ptest
