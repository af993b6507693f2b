#include "platform/core/KeyedArchiver.h"

#include "platform/core/ArchiveFormat.h"
#include "platform/core/DurableFile.h"
#include "platform/core/Exception.h"
#include "platform/core/PlatformLog.h"


#include <algorithm>

namespace {
[[noreturn]] void raiseInvalid(const QString& reason)
{
    throw PelluneException(QStringLiteral("NSInvalidArchiveOperationException"), reason);
}

// The head of a CBOR array or map of known length, in its shortest form as Qt writes it.
void appendHead(QByteArray& out, quint8 major, quint64 length)
{
    const char type = char(major << 5);
    if (length < 24) {
        out += char(type | char(length));
        return;
    }
    int bytes = 8;
    char size = 27;
    if (length <= 0xff) {
        bytes = 1;
        size = 24;
    } else if (length <= 0xffff) {
        bytes = 2;
        size = 25;
    } else if (length <= 0xffffffffULL) {
        bytes = 4;
        size = 26;
    }
    out += char(type | size);
    for (int i = bytes - 1; i >= 0; --i)
        out += char((length >> (8 * i)) & 0xff);
}

constexpr quint8 kCborArray = 4;
constexpr quint8 kCborMap = 5;
} // namespace

std::vector<QByteArray> KeyedArchiver::archivedPieces(const ArchiveValue& root)
{
    KeyedArchiver archiver;
    const QByteArray top = archiver.encode(root, 1).toCbor();
    // The same bytes as the whole archive encoded as one map, put together from its parts.
    QByteArray head;
    appendHead(head, kCborMap, 4);
    head += QCborValue(ArchiveFormat::kArchiverKey).toCbor();
    head += QCborValue(ArchiveFormat::kArchiverName).toCbor();
    head += QCborValue(ArchiveFormat::kVersionKey).toCbor();
    head += QCborValue(ArchiveFormat::kVersion).toCbor();
    head += QCborValue(ArchiveFormat::kObjectsKey).toCbor();
    appendHead(head, kCborArray, archiver.objects_.size());
    std::vector<QByteArray> pieces;
    pieces.reserve(archiver.objects_.size() + 2);
    pieces.push_back(std::move(head));
    for (QByteArray& object : archiver.objects_)
        pieces.push_back(std::move(object));
    pieces.push_back(QCborValue(ArchiveFormat::kTopKey).toCbor() + top);
    return pieces;
}

QByteArray KeyedArchiver::archivedDataWithRootObject(const ArchiveValue& root)
{
    std::vector<QByteArray> pieces = archivedPieces(root);
    qsizetype size = 0;
    for (const QByteArray& piece : pieces)
        size += piece.size();
    QByteArray out;
    out.reserve(size);
    for (const QByteArray& piece : pieces)
        out += piece;
    return out;
}

bool KeyedArchiver::archiveRootObject(const ArchiveValue& root, const QString& path)
{
    std::vector<QByteArray> pieces;
    try {
        pieces = archivedPieces(root);
    } catch (const PelluneException& e) {
        platformLog(PlatformLogLevel::Error,
                    QStringLiteral("archive %1 not written: %2").arg(path, e.description()));
        return false;
    } catch (const std::exception& e) {
        platformLog(PlatformLogLevel::Error,
                    QStringLiteral("archive %1 not written: %2").arg(path, QString::fromUtf8(e.what())));
        return false;
    }
    // Archives hold credentials and the session token: the writer makes them the owner's alone.
    return DurableFile::write(path, std::move(pieces));
}

QCborValue KeyedArchiver::encode(const ArchiveValue& value, int depth)
{
    if (depth > ArchiveFormat::kMaxDepth)
        raiseInvalid(QStringLiteral("archive nested deeper than %1 levels").arg(ArchiveFormat::kMaxDepth));
    switch (value.type()) {
    case ArchiveValue::Type::Null:
        return QCborValue(nullptr);
    case ArchiveValue::Type::Bool:
        return QCborValue(value.toBool());
    case ArchiveValue::Type::Integer:
        return QCborValue(value.toInteger());
    case ArchiveValue::Type::Double:
        return QCborValue(value.toDouble());
    case ArchiveValue::Type::String:
        return QCborValue(value.toString());
    case ArchiveValue::Type::Bytes:
        return QCborValue(value.toBytes());
    case ArchiveValue::Type::Date:
        return QCborValue(value.toDate().toUTC());
    case ArchiveValue::Type::List: {
        QCborArray array;
        for (const ArchiveValue& item : value.toList())
            array.append(encode(item, depth + 1));
        return array;
    }
    case ArchiveValue::Type::Map: {
        QCborMap map;
        const ArchiveValue::Map source = value.toMap();
        for (auto it = source.cbegin(); it != source.cend(); ++it)
            map.insert(it.key(), encode(it.value(), depth + 1));
        return map;
    }
    case ArchiveValue::Type::Object:
        return reference(value.toObject(), depth);
    }
    return QCborValue(nullptr);
}

QCborValue KeyedArchiver::reference(const ArchivablePtr& object, int depth)
{
    if (object == nullptr)
        return QCborValue(nullptr);
    const auto known = ids_.constFind(object.get());
    if (known != ids_.cend())
        return QCborValue(QCborTag(ArchiveFormat::kReferenceTag), QCborValue(qint64(known.value())));

    const auto id = qsizetype(objects_.size());
    ids_.insert(object.get(), id);
    kept_.push_back(object);
    objects_.emplace_back(); // placeholder: the object may refer to itself
    frames_.push_back(Frame{QCborMap(), depth});
    struct Pop {
        std::vector<Frame>& frames;
        ~Pop() { frames.pop_back(); }
    };
    QCborMap keys;
    {
        Pop pop{frames_};
        object->encodeWithCoder(*this);
        keys = frames_.back().keys;
    }
    objects_[size_t(id)] = QCborValue(QCborArray{object->archiveClassName(), keys}).toCbor();
    return QCborValue(QCborTag(ArchiveFormat::kReferenceTag), QCborValue(qint64(id)));
}

void KeyedArchiver::encodeValue(const ArchiveValue& value, const QString& key)
{
    if (frames_.empty())
        raiseInvalid(QStringLiteral("value for key %1 encoded outside an object").arg(key));
    const int depth = frames_.back().depth + 1;
    QCborValue encoded = encode(value, depth);
    frames_.back().keys.insert(key, encoded);
}

void KeyedArchiver::encodeString(const QString& value, const QString& key)
{
    encodeValue(ArchiveValue(value), key);
}

void KeyedArchiver::encodeInt32(qint32 value, const QString& key)
{
    encodeValue(ArchiveValue(value), key);
}

void KeyedArchiver::encodeInt64(qint64 value, const QString& key)
{
    encodeValue(ArchiveValue(value), key);
}

void KeyedArchiver::encodeDouble(double value, const QString& key)
{
    encodeValue(ArchiveValue(value), key);
}

void KeyedArchiver::encodeBool(bool value, const QString& key)
{
    encodeValue(ArchiveValue(value), key);
}

void KeyedArchiver::encodeBytes(const QByteArray& value, const QString& key)
{
    encodeValue(ArchiveValue(value), key);
}

void KeyedArchiver::encodeDate(const QDateTime& value, const QString& key)
{
    encodeValue(ArchiveValue(value), key);
}

void KeyedArchiver::encodeStringList(const QStringList& value, const QString& key)
{
    encodeValue(ArchiveValue(value), key);
}

void KeyedArchiver::encodeStringMap(const QHash<QString, QString>& value, const QString& key)
{
    ArchiveValue::Map map; // sorted, so equal content gives equal bytes
    for (auto it = value.cbegin(); it != value.cend(); ++it)
        map.insert(it.key(), ArchiveValue(it.value()));
    encodeValue(ArchiveValue(std::move(map)), key);
}

void KeyedArchiver::encodeObject(const ArchivablePtr& object, const QString& key)
{
    encodeValue(ArchiveValue(object), key);
}
