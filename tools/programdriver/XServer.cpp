/*
 * Launches one Xvfb process and hands out its display name until the destructor kills it. start()
 * makes the server report its display number on standard output, gathers that in a polling loop
 * and keeps the name in display_, which later calls return without starting anything.
 */
#include "XServer.h"

#include "DriveSupport.h"

#include <QStandardPaths>

XServer::~XServer()
{
    if (process_.state() != QProcess::NotRunning) {
        process_.kill();
        process_.waitForFinished(10000);
    }
}

QString XServer::start(const QString& screen)
{
    if (!display_.isEmpty())
        return display_;
    const QString program = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (program.isEmpty())
        return QString();
    // The server writes the number it found free, so runs side by side never meet.
    process_.start(program,
                   {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                    QStringLiteral("0"), screen, QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    if (!process_.waitForStarted(10000))
        return QString();
    QByteArray number;
    // The number may arrive in pieces, so output is gathered up to its line end; a server that
    // exits ends the wait early.
    ptest::waitUntil([&] {
        number += process_.readAllStandardOutput();
        return number.contains('\n') || process_.state() == QProcess::NotRunning;
    });
    number = number.trimmed();
    if (number.isEmpty() || process_.state() == QProcess::NotRunning)
        return QString();
    display_ = QStringLiteral(":") + QString::fromLatin1(number);
    return display_;
}
