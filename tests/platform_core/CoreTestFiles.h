#pragma once

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>

#include "TestSupport.h"

// Reading and planting stored files, and finding the copies a damaged file was set aside as.
namespace coretest {

using ptest::readFile;
using ptest::writeFile;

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
