#pragma once

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>

// Reading and planting stored files, and finding the copies a damaged file was set aside as.
namespace coretest {

inline QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline void writeAll(const QString& path, const QByteArray& data)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(data);
}

// Full paths of "<path>.corrupt-*".
inline QStringList setAsideCopies(const QString& path)
{
    const QFileInfo info(path);
    QStringList copies;
    for (const QString& name :
         QDir(info.absolutePath()).entryList({info.fileName() + QStringLiteral(".corrupt-*")}, QDir::Files))
        copies << info.absolutePath() + QLatin1Char('/') + name;
    return copies;
}

} // namespace coretest
