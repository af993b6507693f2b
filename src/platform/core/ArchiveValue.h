#pragma once

#include "platform/core/Archivable.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <concepts>
#include <memory>
#include <type_traits>
#include <variant>

// A value in a keyed archive: nothing, a boolean, an integer, a double, a text, bytes, a date, a
// list, a map from texts to values, or an archivable object. Archive roots and values of any shape
// (a list of lists of objects, a map of texts) are built from these.
class ArchiveValue {
public:
    using List = QList<ArchiveValue>;
    using Map = QMap<QString, ArchiveValue>;
    enum class Type { Null, Bool, Integer, Double, String, Bytes, Date, List, Map, Object };

    ArchiveValue() = default;
    ArchiveValue(std::nullptr_t) {}
    ArchiveValue(bool value) : value_(value) {}
    template <std::integral I>
    requires(!std::same_as<I, bool>) ArchiveValue(I value) : value_(static_cast<qint64>(value)) {}
    ArchiveValue(double value) : value_(value) {}
    ArchiveValue(const QString& value);
    ArchiveValue(const char*) = delete; // would silently become a boolean
    ArchiveValue(const QByteArray& value);
    ArchiveValue(const QDateTime& value);
    ArchiveValue(const QStringList& values);
    ArchiveValue(List values);
    ArchiveValue(Map values);
    template <class T>
    requires std::is_base_of_v<Archivable, T> ArchiveValue(const std::shared_ptr<T>& object)
    {
        if (object != nullptr)
            value_ = ArchivablePtr(object);
    }

    // A list of the objects (null entries are left out).
    template <class T> static ArchiveValue fromObjects(const QList<std::shared_ptr<T>>& objects)
    {
        List list;
        list.reserve(objects.size());
        for (const auto& object : objects) {
            if (object != nullptr)
                list.append(ArchiveValue(object));
        }
        return ArchiveValue(std::move(list));
    }

    Type type() const { return static_cast<Type>(value_.index()); }
    bool isNull() const { return type() == Type::Null; }

    // The value when it has that type, else the type's empty value.
    bool toBool() const;
    qint64 toInteger() const;
    double toDouble() const; // integers too
    QString toString() const;
    QByteArray toBytes() const;
    QDateTime toDate() const;
    List toList() const;
    Map toMap() const;
    ArchivablePtr toObject() const;
    template <class T> std::shared_ptr<T> toObject() const
    {
        return std::dynamic_pointer_cast<T>(toObject());
    }
    // The texts of a list (other entries left out).
    QStringList toStringList() const;
    // The objects of a list that are T (other entries left out).
    template <class T> QList<std::shared_ptr<T>> toObjectList() const
    {
        QList<std::shared_ptr<T>> objects;
        for (const ArchiveValue& item : toList()) {
            if (auto object = item.toObject<T>())
                objects.append(std::move(object));
        }
        return objects;
    }

    // Objects compare by identity, everything else by value.
    bool operator==(const ArchiveValue& other) const;

private:
    std::variant<std::monostate, bool, qint64, double, QString, QByteArray, QDateTime,
                 std::shared_ptr<const List>, std::shared_ptr<const Map>, ArchivablePtr>
        value_;
};
