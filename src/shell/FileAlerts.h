#pragma once

#include <QSet>
#include <QString>

// Tells the user of stored files the client could not read or write: each file it may not read,
// once; and saves that fail, once until every failing file has been saved again.
class FileAlerts {
public:
    // Tells of the files that may not be read (DeniedFile), those found so far and later ones.
    void start();
    void stop();
    ~FileAlerts();

    // A save of the file failed or went through.
    void saveFailed(const QString& path);
    void saveSucceeded(const QString& path);

private:
    bool started_ = false;
    QSet<QString> failing_;
};
