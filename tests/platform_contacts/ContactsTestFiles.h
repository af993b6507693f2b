#pragma once

#include "platform/core/PlatformLog.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

namespace contactstest {

inline void writeFile(const QString& path, const QByteArray& data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(f.write(data), data.size());
}

inline QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Every file of the folder (hidden ones too) with its bytes.
inline QMap<QString, QByteArray> snapshot(const QString& folder)
{
    QMap<QString, QByteArray> out;
    const QDir dir(folder);
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name))
        out.insert(name, readFile(dir.filePath(name)));
    return out;
}

// The text with every LF made CRLF, as cards are usually written.
inline QByteArray crlf(const QByteArray& text)
{
    QByteArray out = text;
    out.replace("\n", "\r\n");
    return out;
}

// Base64 of the data as a folded vCard value: continuation lines start with a space.
inline QByteArray foldedBase64(const QByteArray& data, int firstLineRoom)
{
    const QByteArray b64 = data.toBase64();
    QByteArray out = b64.left(firstLineRoom);
    for (qsizetype at = firstLineRoom; at < b64.size(); at += 74)
        out += "\n " + b64.mid(at, 74);
    return out;
}

// Collects what the platform layer logs while it lives.
class LogCapture {
public:
    LogCapture()
    {
        setPlatformLogSink([this](PlatformLogLevel, const QString& line) { lines << line; });
    }
    ~LogCapture() { setPlatformLogSink(nullptr); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    int count(const QString& text) const
    {
        int n = 0;
        for (const QString& l : lines)
            n += l.contains(text) ? 1 : 0;
        return n;
    }
    QString all() const { return lines.join(QLatin1Char('\n')); }

    QStringList lines;
};

} // namespace contactstest
