#pragma once

// A stand-in `xdg-email` first on the PATH for the test program's life: each run writes its
// arguments, NUL-separated, to a file of its own in a folder the test reads. Header-only.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "TestSupport.h"

namespace ptest {

class RecordingMailProgram {
public:
    RecordingMailProgram()
    {
        bin_ = QDir(folder_.path()).filePath(QStringLiteral("bin"));
        records_ = QDir(folder_.path()).filePath(QStringLiteral("mails"));
        QDir().mkpath(bin_);
        QDir().mkpath(records_);
        const QString script = QDir(bin_).filePath(QStringLiteral("xdg-email"));
        writeFile(script, "#!/bin/sh\nout=\"" + records_.toUtf8() +
                              "/mail-$$\"\nfor a in \"$@\"; do printf '%s\\0' \"$a\"; done > \"$out.part\"\n"
                              "mv \"$out.part\" \"$out\"\n");
        QFile::setPermissions(script,
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        oldPath_ = qgetenv("PATH");
        qputenv("PATH", bin_.toUtf8() + ':' + oldPath_);
    }
    ~RecordingMailProgram() { qputenv("PATH", oldPath_); }

    // The argument lists of the runs so far, in no particular order.
    std::vector<QStringList> mails() const
    {
        std::vector<QStringList> all;
        const QStringList files = QDir(records_).entryList({QStringLiteral("mail-*")}, QDir::Files);
        for (const QString& name : files) {
            if (name.endsWith(QLatin1String(".part")))
                continue;
            const QByteArray bytes = readFile(QDir(records_).filePath(name));
            QStringList args;
            for (const QByteArray& arg : bytes.split('\0'))
                args << QString::fromUtf8(arg);
            if (!args.isEmpty())
                args.removeLast(); // after the last NUL
            all.push_back(args);
        }
        return all;
    }
    // Waits for the first mail; an empty list when none came.
    QStringList waitForMail() const
    {
        waitUntil([this] { return !mails().empty(); });
        const auto all = mails();
        return all.empty() ? QStringList() : all.front();
    }

private:
    QTemporaryDir folder_;
    QString bin_;
    QString records_;
    QByteArray oldPath_;
};

} // namespace ptest
