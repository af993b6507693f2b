#pragma once

#include <QString>

// A row that shows a name and a value and tells its owner which row it is by its key.
class NameValueCell {
public:
    virtual ~NameValueCell() = default;
    virtual void setValueString(const QString& value) = 0;
    virtual QString valueString() const = 0;
    virtual void setNameString(const QString& name) = 0;
    virtual QString nameString() const = 0;
    virtual const QString& key() const = 0;
};
