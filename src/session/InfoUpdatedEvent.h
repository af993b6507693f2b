#pragma once

#include <QString>

// A named piece of information the relay server pushes (for example the session time-out).
class InfoUpdatedEvent {
public:
    InfoUpdatedEvent(QString name, QString value);

    const QString& name() const { return name_; }
    const QString& value() const { return value_; }

private:
    QString name_;
    QString value_;
};
