/*
 * Puts a shell script in a temporary folder ahead of the rest of PATH, so a mail program started
 * by name runs the script and its arguments land in a file. The script and the object talk through
 * that folder: the object writes the exit code the script reads, and the script appends the calls
 * the object parses. Nothing is cached, so each look at the calls reads the file anew.
 */
#include "RecordingMailProgram.h"

#include "TestSupport.h"

#include <QDir>
#include <QFile>

namespace ptest {

RecordingMailProgram::RecordingMailProgram() : oldPath_(qgetenv("PATH"))
{
    const QString script = dir_.filePath(QStringLiteral("xdg-email"));
    QFile file(script);
    if (file.open(QIODevice::WriteOnly)) {
        // Each argument ends with a NUL byte, each call with an extra one.
        file.write("#!/bin/sh\n"
                   "dir=$(dirname \"$0\")\n"
                   "for a in \"$@\"; do printf '%s\\0' \"$a\" >> \"$dir/calls\"; done\n"
                   "printf '\\0' >> \"$dir/calls\"\n"
                   "exit $(cat \"$dir/exit\" 2>/dev/null || echo 0)\n");
        file.close();
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    // The old PATH stays behind the folder because the script itself needs dirname and cat.
    qputenv("PATH", QFile::encodeName(dir_.path()) + ':' + oldPath_);
}

RecordingMailProgram::~RecordingMailProgram()
{
    qputenv("PATH", oldPath_);
}

void RecordingMailProgram::setExitCode(int code)
{
    QFile file(dir_.filePath(QStringLiteral("exit")));
    if (file.open(QIODevice::WriteOnly))
        file.write(QByteArray::number(code));
}

QList<QStringList> RecordingMailProgram::calls() const
{
    QFile file(dir_.filePath(QStringLiteral("calls")));
    QList<QStringList> out;
    if (!file.open(QIODevice::ReadOnly))
        return out;
    // A call with arguments a and b is stored as a, NUL, b, NUL, NUL, which splits into a, b and
    // two empty parts. With the last one removed, the other empty part closes the call; arguments
    // without such a part are left out.
    QList<QByteArray> parts = file.readAll().split('\0');
    // The last NUL leaves an empty part after it.
    if (!parts.isEmpty())
        parts.removeLast();
    QStringList call;
    for (const QByteArray& part : parts) {
        if (part.isEmpty()) {
            out.append(call);
            call.clear();
        } else {
            call.append(QString::fromUtf8(part));
        }
    }
    return out;
}

std::vector<QStringList> RecordingMailProgram::mails() const
{
    const QList<QStringList> all = calls();
    return std::vector<QStringList>(all.cbegin(), all.cend());
}

QStringList RecordingMailProgram::waitForMail() const
{
    // A timeout is not reported here; it shows as an empty list.
    waitUntil([this] { return !calls().isEmpty(); });
    const QList<QStringList> all = calls();
    return all.isEmpty() ? QStringList() : all.first();
}

QString RecordingMailProgram::option(const QStringList& call, const QString& name)
{
    const qsizetype at = call.indexOf(name);
    return at >= 0 && at + 1 < call.size() ? call.at(at + 1) : QString();
}

RecordingMailProgram::Absent::Absent() : path_(qgetenv("PATH"))
{
    // This replaces the whole PATH, so other programs looked up by name are not found either.
    qputenv("PATH", "/nonexistent-pellune-path");
}

RecordingMailProgram::Absent::~Absent()
{
    qputenv("PATH", path_);
}

} // namespace ptest
