#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <vector>

namespace ptest {

// Stands in for the user's mail program: a script named xdg-email, first on PATH while the object
// lives, that records the arguments of every call and answers with the exit code set here.
class RecordingMailProgram {
public:
    RecordingMailProgram();
    ~RecordingMailProgram();
    RecordingMailProgram(const RecordingMailProgram&) = delete;
    RecordingMailProgram& operator=(const RecordingMailProgram&) = delete;

    void setExitCode(int code);
    // Each call's arguments, in order; a call still being recorded is not among them.
    QList<QStringList> calls() const;
    std::vector<QStringList> mails() const;
    // Waits for the first call; an empty list when none came.
    QStringList waitForMail() const;
    // The value after the option in a call; empty when absent.
    static QString option(const QStringList& call, const QString& name);

    // Nothing named xdg-email on PATH while it lives.
    class Absent {
    public:
        Absent();
        ~Absent();

    private:
        QByteArray path_;
    };

private:
    QTemporaryDir dir_;
    QByteArray oldPath_;
};

} // namespace ptest
