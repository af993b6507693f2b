/*
 * Turns a tree of values into one CBOR map: a head, one entry per distinct object, then the root
 * value. encode() walks the values, reference() numbers an object when its address is first met,
 * and entry() lets the object write its fields through the encode methods into the top frame of
 * frames_. An archive is made either in one pass that keeps the entries, or in two: Discover
 * numbers the objects, then Stream encodes them one by one. The object count must be settled
 * before the head is written. Slices runs the two passes in steps.
 */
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
    // The major type fills the top three bits and the length, or a code for its width, the low
    // five. A map of 4 pairs is the single byte 0xA4; an array of 300 items is 0x99 0x01 0x2C.
    const char type = char(major << 5);
    if (length < 24) {
        out += char(type | char(length));
        return;
    }
    // Starts from the widest form, eight bytes with code 27, and narrows it when the length fits
    // in fewer.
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
    // CBOR numbers are big-endian, so the highest byte goes out first.
    for (int i = bytes - 1; i >= 0; --i)
        out += char((length >> (8 * i)) & 0xff);
}

constexpr quint8 kCborArray = 4;
constexpr quint8 kCborMap = 5;
} // namespace

QByteArray KeyedArchiver::head(qsizetype objects)
{
    // The same bytes as the whole archive encoded as one map, put together from its parts.
    QByteArray head;
    // The 4 counts the pairs of the finished map: archiver, version, objects and top. Adding a key
    // means raising it, or a reader stops short of the last pair.
    appendHead(head, kCborMap, 4);
    head += QCborValue(ArchiveFormat::kArchiverKey).toCbor();
    head += QCborValue(ArchiveFormat::kArchiverName).toCbor();
    head += QCborValue(ArchiveFormat::kVersionKey).toCbor();
    head += QCborValue(ArchiveFormat::kVersion).toCbor();
    head += QCborValue(ArchiveFormat::kObjectsKey).toCbor();
    // Just the head of the array: exactly this many entries have to follow, and then the top key
    // with its value.
    appendHead(head, kCborArray, quint64(objects));
    return head;
}

std::vector<QByteArray> KeyedArchiver::archivedPieces(const ArchiveValue& root)
{
    KeyedArchiver archiver;
    // The root is encoded first although its bytes go last, because encoding it is what fills
    // objects_ and settles the count the head needs.
    const QByteArray top = archiver.encode(root, 1).toCbor();
    std::vector<QByteArray> pieces;
    pieces.reserve(archiver.objects_.size() + 2);
    pieces.push_back(head(qsizetype(archiver.objects_.size())));
    for (QByteArray& object : archiver.objects_)
        pieces.push_back(std::move(object));
    pieces.push_back(QCborValue(ArchiveFormat::kTopKey).toCbor() + top);
    return pieces;
}

QByteArray KeyedArchiver::archivedDataWithRootObject(const ArchiveValue& root)
{
    std::vector<QByteArray> pieces = archivedPieces(root);
    // The sizes are summed first so the result is allocated once.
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
    const auto notWritten = [&path](const QString& reason) {
        platformLog(PlatformLogLevel::Error, QStringLiteral("archive %1 not written: %2").arg(path, reason));
        return false;
    };
    // Every object is numbered before any entry is written: the head counts them, and an entry
    // refers to objects whose entries come after it. Then each entry goes to the file as it is
    // encoded, so the archive of a large roster is never held in memory.
    KeyedArchiver archiver;
    // Numbering runs every encodeWithCoder once before the file is touched, so what an object
    // raises here ends the call with no write begun.
    try {
        archiver.pass_ = Pass::Discover;
        archiver.encode(root, 1);
    } catch (const PelluneException& e) {
        return notWritten(e.description());
    } catch (const std::exception& e) {
        return notWritten(QString::fromUtf8(e.what()));
    }
    archiver.pass_ = Pass::Stream;
    bool unnumbered = false;
    using Produced = DurableFile::Produced;
    // Archives hold credentials and the session token: the writer makes them the owner's alone.
    const bool written = DurableFile::write(path, [&](const DurableFile::Put& put, QString* reason) {
        // Exceptions are turned into an answer inside the callback, so the writer gets a Produced
        // value and a reason rather than an exception passing through it.
        try {
            if (!put(head(qsizetype(archiver.kept_.size()))))
                return Produced::Failed;
            // kept_ cannot grow in this loop: in the Stream pass a new object throws Unnumbered
            // instead, so the count in the head stays true. Each entry is encoded at the depth
            // where it was found, which keeps the nesting check the same as in Discover.
            for (size_t id = 0; id < archiver.kept_.size(); ++id) {
                if (!put(archiver.entry(*archiver.kept_[id], archiver.depths_[id])))
                    return Produced::Failed;
            }
            return put(QCborValue(ArchiveFormat::kTopKey).toCbor() + archiver.encode(root, 1).toCbor())
                       ? Produced::Done
                       : Produced::Failed;
        } catch (const Unnumbered&) {
            // write() answers false for a failed write and for an abandoned one; this flag tells
            // them apart, so only the abandoned one is tried again.
            unnumbered = true;
            return Produced::Abandoned;
        } catch (const PelluneException& e) {
            *reason = e.description();
        } catch (const std::exception& e) {
            *reason = QString::fromUtf8(e.what());
        }
        return Produced::Failed;
    });
    if (!unnumbered)
        return written;
    // An object made anew each time its owner is encoded has no number of its own: the archive
    // is put together whole.
    std::vector<QByteArray> pieces;
    try {
        pieces = archivedPieces(root);
    } catch (const PelluneException& e) {
        return notWritten(e.description());
    } catch (const std::exception& e) {
        return notWritten(QString::fromUtf8(e.what()));
    }
    return DurableFile::write(path, std::move(pieces));
}

namespace {
// Entries are gathered into pieces of about this size: a roster is not held as one allocation
// per contact.
constexpr qsizetype kPieceBytes = 64 * 1024;
} // namespace

// A list root is split into its items so numbering can pause between them; any other root is
// numbered in one step.
KeyedArchiver::Slices::Slices(ArchiveValue root) : root_(std::move(root))
{
    archiver_.pass_ = Pass::Discover;
    if (root_.type() == ArchiveValue::Type::List)
        items_ = root_.toList();
}

// May be called with pieces already made: they go to the stream with the next full piece, or in
// write(). Call it at most once, since a second stream would get just the pieces still held.
void KeyedArchiver::Slices::streamTo(const QString& path)
{
    stream_ = std::make_unique<DurableFile::Stream>(path);
}

// A piece takes entries until it reaches kPieceBytes, so it can run over by part of an entry: 60
// KiB plus an entry of 10 KiB gives a piece of 70 KiB, and the next entry starts a new one. The
// last piece stays here because it may still grow.
void KeyedArchiver::Slices::keep(QByteArray bytes)
{
    if (pieces_.empty() || pieces_.back().size() >= kPieceBytes)
        pieces_.push_back(std::move(bytes));
    else
        pieces_.back() += bytes;
    // The full pieces go on; a stream that failed says why when it is put in place.
    if (stream_ && pieces_.size() > 1) {
        for (size_t i = 0; i + 1 < pieces_.size(); ++i)
            stream_->put(pieces_[i]);
        pieces_.erase(pieces_.begin(), pieces_.end() - 1);
    }
}

// One object numbered, one entry encoded, or the top.
void KeyedArchiver::Slices::step()
{
    // Items are numbered at depth 2, as encode() would do below a list root at depth 1. An empty
    // list numbers nothing and moves on to Stream in its first step.
    if (phase_ == Phase::Discover) {
        // The numbers come in the order encoding the root whole gives them.
        if (root_.type() != ArchiveValue::Type::List)
            archiver_.encode(root_, 1);
        else if (next_ < items_.size())
            archiver_.encode(items_[next_++], 2);
        if (root_.type() != ArchiveValue::Type::List || next_ >= items_.size()) {
            // root_ still holds the items for the final encoding. next_ is used again in the next
            // phase, now as an index into kept_, so it goes back to zero.
            items_.clear();
            phase_ = Phase::Stream;
            archiver_.pass_ = Pass::Stream;
            next_ = 0;
            // The head can be made only now that the number of objects is known, and it has to be
            // the first piece.
            pieces_.push_back(head(qsizetype(archiver_.kept_.size())));
        }
        return;
    }
    if (next_ < qsizetype(archiver_.kept_.size())) {
        keep(archiver_.entry(*archiver_.kept_[size_t(next_)], archiver_.depths_[size_t(next_)]));
        ++next_;
        return;
    }
    // By now the objects have their numbers, so the root turns into references to them.
    keep(QCborValue(ArchiveFormat::kTopKey).toCbor() + archiver_.encode(root_, 1).toCbor());
    phase_ = Phase::Done;
}

// Runs at least one step unless already done, and looks at the clock only between steps, so one
// large object can overrun the budget. A failure also ends in Done; write() is what reports it.
bool KeyedArchiver::Slices::advance(std::chrono::nanoseconds budget)
{
    const auto until = std::chrono::steady_clock::now() + budget;
    while (phase_ != Phase::Done) {
        try {
            step();
        } catch (const Unnumbered&) {
            // An object made anew each time its owner is encoded has no number of its own: the
            // archive is put together whole.
            try {
                // The stream may already hold entries of the attempt given up, so it is dropped
                // uncommitted and the pieces are replaced as a whole. This rebuild runs to its end
                // in one go, whatever the budget.
                stream_.reset();
                pieces_ = archivedPieces(root_);
            } catch (const PelluneException& e) {
                failure_ = e.description();
            } catch (const std::exception& e) {
                failure_ = QString::fromUtf8(e.what());
            }
            phase_ = Phase::Done;
        } catch (const PelluneException& e) {
            failure_ = e.description();
            phase_ = Phase::Done;
        } catch (const std::exception& e) {
            failure_ = QString::fromUtf8(e.what());
            phase_ = Phase::Done;
        }
        if (budget.count() > 0 && std::chrono::steady_clock::now() >= until)
            break;
    }
    return phase_ == Phase::Done;
}

bool KeyedArchiver::Slices::write(const QString& path)
{
    advance(std::chrono::nanoseconds(0));
    // Moved to a local so it is gone when this call returns: on a failure it is dropped without a
    // commit, which leaves the old file as it was. The pieces are used up too, so write() serves
    // once.
    std::unique_ptr<DurableFile::Stream> stream = std::move(stream_);
    if (failure_) {
        platformLog(PlatformLogLevel::Error, QStringLiteral("archive %1 not written: %2").arg(path, *failure_));
        return false;
    }
    if (!stream || stream->path() != path)
        return DurableFile::write(path, std::move(pieces_));
    for (QByteArray& piece : pieces_) {
        // The answer of put() is not needed here, since a failed stream makes commit() answer
        // false. Each piece is freed as soon as it is handed over.
        stream->put(piece);
        piece = QByteArray();
    }
    pieces_.clear();
    return stream->commit();
}

QCborValue KeyedArchiver::encode(const ArchiveValue& value, int depth)
{
    // Checked before the Discover shortcut below, so a plain value nested too deep is raised while
    // numbering too. The root counts as 1; list items, map values and object fields are one deeper
    // than what holds them, the same count the reader uses.
    if (depth > ArchiveFormat::kMaxDepth)
        raiseInvalid(QStringLiteral("archive nested deeper than %1 levels").arg(ArchiveFormat::kMaxDepth));
    const bool container = value.type() == ArchiveValue::Type::List ||
                           value.type() == ArchiveValue::Type::Map ||
                           value.type() == ArchiveValue::Type::Object;
    // Lists and maps are still walked in Discover, because objects may sit inside them.
    if (pass_ == Pass::Discover && !container)
        return {}; // only the objects are looked for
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
        // In UTC the same instant is stored as the same text, whatever time zone the date was held
        // in.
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

// Objects are told apart by address, not content: two equal objects get two entries, while one
// object met twice gets one entry and two references.
QCborValue KeyedArchiver::reference(const ArchivablePtr& object, int depth)
{
    if (object == nullptr)
        return QCborValue(nullptr);
    const auto known = ids_.constFind(object.get());
    if (known != ids_.cend())
        return QCborValue(QCborTag(ArchiveFormat::kReferenceTag), QCborValue(qint64(known.value())));
    // The head with its count is already out, so a new object can no longer be added; the caller
    // starts over in the Whole pass.
    if (pass_ == Pass::Stream)
        throw Unnumbered{};

    // The number is registered before the object is encoded, so a path leading back to it finds
    // the number and stops there instead of recursing without end.
    const auto id = qsizetype(kept_.size());
    ids_.insert(object.get(), id);
    kept_.push_back(object);
    depths_.push_back(depth);
    if (pass_ == Pass::Discover) {
        // Run for its side effect: the object's fields are visited and the objects among them get
        // their numbers.
        entry(*object, depth);
    } else {
        objects_.emplace_back(); // placeholder: the object may refer to itself
        // Objects inside this one append to objects_ meanwhile and may move its storage, so the
        // slot is reached by index afterwards and not through a reference taken before.
        QByteArray bytes = entry(*object, depth);
        objects_[size_t(id)] = std::move(bytes);
    }
    return QCborValue(QCborTag(ArchiveFormat::kReferenceTag), QCborValue(qint64(id)));
}

QByteArray KeyedArchiver::entry(const Archivable& object, int depth)
{
    // The frame collects the fields of this object alone; objects nested in it push their own
    // frames on top and pop them again.
    frames_.push_back(Frame{QCborMap(), depth});
    struct Pop {
        std::vector<Frame>& frames;
        ~Pop() { frames.pop_back(); }
    };
    QCborMap keys;
    {
        Pop pop{frames_};
        // Pop removes the frame even if the object raises. The keys have to be copied out within
        // this block, before Pop runs.
        object.encodeWithCoder(*this);
        keys = frames_.back().keys;
    }
    if (pass_ == Pass::Discover)
        return {};
    // An entry is an array of two, class name and field map, which is the shape
    // KeyedUnarchiver::build() insists on.
    return QCborValue(QCborArray{object.archiveClassName(), keys}).toCbor();
}

// The typed encode methods all end here. Encoding can push and pop frames for nested objects, so
// the depth is read beforehand and the frame is looked up again afterwards. A key used twice keeps
// the later value.
void KeyedArchiver::encodeValue(const ArchiveValue& value, const QString& key)
{
    if (frames_.empty())
        raiseInvalid(QStringLiteral("value for key %1 encoded outside an object").arg(key));
    const int depth = frames_.back().depth + 1;
    QCborValue encoded = encode(value, depth);
    if (pass_ != Pass::Discover)
        frames_.back().keys.insert(key, encoded);
}

// This method and the typed ones below just wrap the value, so the nesting limit and the rule
// about being inside an object hold for them alike.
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

// The field itself holds a reference; the object's own entry is written where its number puts it.
void KeyedArchiver::encodeObject(const ArchivablePtr& object, const QString& key)
{
    encodeValue(ArchiveValue(object), key);
}
