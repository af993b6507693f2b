/*
 * Stores each value in a variant and reads it back without failing: a getter that finds another
 * type answers an empty default. Lists and maps sit behind shared pointers to const, so copying a
 * value shares their contents. type() is the variant's index, so the Type enum and the variant's
 * alternatives must keep the same order.
 */
#include "platform/core/ArchiveValue.h"

ArchiveValue::ArchiveValue(const QString& value)
{
    // A null text leaves the variant empty and so becomes Null; an empty text that is not null
    // stays a String.
    if (!value.isNull())
        value_ = value;
}

ArchiveValue::ArchiveValue(const QByteArray& value)
{
    if (!value.isNull())
        value_ = value;
}

ArchiveValue::ArchiveValue(const QDateTime& value)
{
    if (value.isValid())
        value_ = value;
}

ArchiveValue::ArchiveValue(const QStringList& values)
{
    List list;
    list.reserve(values.size());
    // A null text becomes a Null entry, which toStringList leaves out: {"a", QString()} makes a
    // list of two but reads back as {"a"}.
    for (const QString& text : values)
        list.append(ArchiveValue(text));
    value_ = std::make_shared<const List>(std::move(list));
}

ArchiveValue::ArchiveValue(List values) : value_(std::make_shared<const List>(std::move(values))) {}

ArchiveValue::ArchiveValue(Map values) : value_(std::make_shared<const Map>(std::move(values))) {}

bool ArchiveValue::toBool() const
{
    const bool* value = std::get_if<bool>(&value_);
    return value != nullptr && *value;
}

qint64 ArchiveValue::toInteger() const
{
    const qint64* value = std::get_if<qint64>(&value_);
    return value != nullptr ? *value : 0;
}

double ArchiveValue::toDouble() const
{
    if (const double* value = std::get_if<double>(&value_))
        return *value;
    // An integer 3 reads as 3.0; for other types toInteger supplies the 0.
    return static_cast<double>(toInteger());
}

QString ArchiveValue::toString() const
{
    const QString* value = std::get_if<QString>(&value_);
    return value != nullptr ? *value : QString();
}

QByteArray ArchiveValue::toBytes() const
{
    const QByteArray* value = std::get_if<QByteArray>(&value_);
    return value != nullptr ? *value : QByteArray();
}

QDateTime ArchiveValue::toDate() const
{
    const QDateTime* value = std::get_if<QDateTime>(&value_);
    return value != nullptr ? *value : QDateTime();
}

ArchiveValue::List ArchiveValue::toList() const
{
    const auto* value = std::get_if<std::shared_ptr<const List>>(&value_);
    return value != nullptr ? **value : List();
}

ArchiveValue::Map ArchiveValue::toMap() const
{
    const auto* value = std::get_if<std::shared_ptr<const Map>>(&value_);
    return value != nullptr ? **value : Map();
}

ArchivablePtr ArchiveValue::toObject() const
{
    const ArchivablePtr* value = std::get_if<ArchivablePtr>(&value_);
    return value != nullptr ? *value : ArchivablePtr();
}

QStringList ArchiveValue::toStringList() const
{
    QStringList texts;
    for (const ArchiveValue& item : toList()) {
        if (item.type() == Type::String)
            texts.append(item.toString());
    }
    return texts;
}

bool ArchiveValue::operator==(const ArchiveValue& other) const
{
    if (type() != other.type())
        return false;
    // Comparing the shared pointers would tell apart equal lists that were built separately, so
    // the contents are compared.
    switch (type()) {
    case Type::List:
        return toList() == other.toList();
    case Type::Map:
        return toMap() == other.toMap();
    default:
        return value_ == other.value_;
    }
}
