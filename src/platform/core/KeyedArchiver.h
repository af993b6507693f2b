#pragma once

#include "platform/core/ArchiveValue.h"
#include "platform/core/DurableFile.h"

#include <QByteArray>
#include <QCborArray>
#include <QCborMap>
#include <QCborValue>
#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

// Writes a keyed archive (ArchiveFormat). Objects are stored once each: an object reached twice,
// or reached again from inside itself, is written as a reference, so shared objects come back
// shared. An object writes its fields from encodeWithCoder() with the encode methods below.
class KeyedArchiver {
public:
    // The archive of the root value. Raises what an object's encodeWithCoder raises, and a
    // PelluneException for nesting deeper than an archive may be read back.
    static QByteArray archivedDataWithRootObject(const ArchiveValue& root);
    // Writes the archive to the file atomically, readable and writable by the owner only;
    // answers success. Failures are logged.
    static bool archiveRootObject(const ArchiveValue& root, const QString& path);
    // The same archive encoded a part at a time, so a large one can be built across run-loop turns.
    class Slices;

    // A null text, bytes or date is stored as nothing and decodes as the null value.
    void encodeString(const QString& value, const QString& key);
    void encodeInt32(qint32 value, const QString& key);
    void encodeInt64(qint64 value, const QString& key);
    void encodeDouble(double value, const QString& key);
    void encodeBool(bool value, const QString& key);
    void encodeBytes(const QByteArray& value, const QString& key);
    void encodeDate(const QDateTime& value, const QString& key);
    void encodeStringList(const QStringList& value, const QString& key);
    void encodeStringMap(const QHash<QString, QString>& value, const QString& key);
    void encodeObject(const ArchivablePtr& object, const QString& key);
    template <class T> void encodeObjectList(const QList<std::shared_ptr<T>>& objects, const QString& key)
    {
        encodeValue(ArchiveValue::fromObjects(objects), key);
    }
    // Null objects are left out.
    template <class T>
    void encodeObjectMap(const QHash<QString, std::shared_ptr<T>>& objects, const QString& key)
    {
        ArchiveValue::Map map;
        for (auto it = objects.cbegin(); it != objects.cend(); ++it) {
            if (it.value() != nullptr)
                map.insert(it.key(), ArchiveValue(it.value()));
        }
        encodeValue(ArchiveValue(std::move(map)), key);
    }
    void encodeValue(const ArchiveValue& value, const QString& key);

private:
    KeyedArchiver() = default;

    // The archive's bytes in order: its head, each object's entry, its top.
    static std::vector<QByteArray> archivedPieces(const ArchiveValue& root);
    static QByteArray head(qsizetype objects);
    QCborValue encode(const ArchiveValue& value, int depth);
    QCborValue reference(const ArchivablePtr& object, int depth);
    QByteArray entry(const Archivable& object, int depth);

    enum class Pass {
        Whole,    // each entry encoded as its object is complete, all kept
        Discover, // objects numbered, nothing encoded
        Stream,   // the numbered objects encoded one at a time
    };
    Pass pass_ = Pass::Whole;
    struct Unnumbered {};

    struct Frame {
        QCborMap keys;
        int depth = 0;
    };
    // Each object's entry, encoded as soon as it is complete: a roster's archive never holds
    // the decoded tree of every contact at once.
    std::vector<QByteArray> objects_;
    QHash<const Archivable*, qsizetype> ids_;
    std::vector<ArchivablePtr> kept_; // addresses stay unique while the archive is built
    std::vector<int> depths_;         // each numbered object's nesting
    std::vector<Frame> frames_;
};

// Each part encodes the objects as they are then; the bytes are those archivedDataWithRootObject
// gives when nothing changes in between. The encoded bytes are kept until the file is written.
class KeyedArchiver::Slices {
public:
    explicit Slices(ArchiveValue root);
    // The bytes made go on to the file at the path as they come rather than wait in memory;
    // write() to that path then only puts it in place.
    void streamTo(const QString& path);
    // Encodes for about the time given (nothing above zero: to the end); true once nothing is left.
    bool advance(std::chrono::nanoseconds budget);
    // Encodes what is left, then writes the archive as archiveRootObject does.
    bool write(const QString& path);

private:
    enum class Phase { Discover, Stream, Done };
    void step();
    void keep(QByteArray bytes);

    ArchiveValue root_;
    ArchiveValue::List items_; // a list's items are numbered one at a time
    KeyedArchiver archiver_;
    Phase phase_ = Phase::Discover;
    qsizetype next_ = 0;
    std::vector<QByteArray> pieces_;
    std::optional<QString> failure_; // why it cannot be written
    std::unique_ptr<DurableFile::Stream> stream_;
};
