#pragma once

#include "platform/core/Lifetime.h"

#include <QList>
#include <QPair>
#include <QSet>
#include <QString>

// Tells the user of stored files the client could not read or write: each file or folder it may
// not read, once; each file set aside as unreadable, once, with where it was kept; and saves that
// fail, once until every failing file has been saved again.
class FileAlerts {
public:
    // Files set aside within this long are told in one alert: a start that finds several broken
    // files reads them over a few turns.
    static constexpr double kSetAsideGathering = 1.0;

    // Tells of the files that may not be read (DeniedFile) and of those set aside (CorruptFile),
    // those found so far and later ones.
    void start();
    void stop();
    ~FileAlerts();

    // A save of the file failed or went through.
    void saveFailed(const QString& path);
    void saveSucceeded(const QString& path);

    // The alert's title and text for files set aside (path, path kept as), in the order found.
    static QPair<QString, QString> setAsideAlert(const QList<QPair<QString, QString>>& files);

private:
    void setAside(const QString& path, const QString& keptAs);
    void tellSetAside();

    bool started_ = false;
    QSet<QString> failing_;
    QList<QPair<QString, QString>> setAside_;
    Lifetime lifetime_;
};
