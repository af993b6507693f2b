/*
 * Reads keyed archives back into values and objects. The bytes are parsed as CBOR, adopt() checks
 * the map and takes over its objects and root, and decoding then starts at the root and builds
 * objects as references reach them. build() runs the factory registered for the class, which reads
 * its fields through the decode methods from the top frame of frames_. Damage is mostly noted as a
 * problem while the rest is still read, and a damaged file is set aside after decoding. Slices
 * takes the same path in parts. Classes must be registered before their objects are decoded.
 */
#include "platform/core/KeyedUnarchiver.h"

#include "platform/core/ArchiveFormat.h"
#include "platform/core/CorruptFile.h"
#include "platform/core/DeniedFile.h"
#include "platform/core/Exception.h"

#include <QCborParserError>
#include <QCborStreamReader>
#include <QFile>
#include <QFileInfo>
#include <QMutex>

#include <cerrno>
#include <cstring>
#include <limits>

#include <sys/stat.h>

namespace {
// Shared by all unarchivers of the process; factories is touched only with the mutex held.
struct ClassRegistry {
    QMutex mutex;
    QHash<QString, KeyedUnarchiver::Factory> factories;
};

ClassRegistry& registry()
{
    static auto* classes = new ClassRegistry; // never destroyed: archives may be read at exit
    return *classes;
}

KeyedUnarchiver::Factory factoryFor(const QString& className)
{
    QMutexLocker lock(&registry().mutex);
    // Answers a copy, so the lock is released before the factory runs. A factory decodes nested
    // objects and comes back here, which would deadlock on a lock still held.
    return registry().factories.value(className);
}

// A stored empty text reads back as a null QString; keep it apart from a stored nothing.
QString textOf(const QCborValue& value)
{
    QString text = value.toString();
    return text.isNull() ? QString(QLatin1String("")) : text;
}

// Absent keys and stored nothing decode quietly as the empty value.
bool present(const QCborValue& value)
{
    return !value.isUndefined() && !value.isNull();
}

// The stored version as the rejection names it. A double out of the integer range has no integer
// form, so it is never converted.
QString describeVersion(const QCborValue& version)
{
    if (version.isInteger())
        return QString::number(version.toInteger());
    if (version.isDouble())
        return QString::number(version.toDouble());
    if (version.isString())
        return QStringLiteral("text");
    if (!present(version))
        return QStringLiteral("nothing");
    return QStringLiteral("of kind %1").arg(int(version.type()));
}

// Enough to see what went wrong without flooding the log.
constexpr qsizetype kMaxProblemsKept = 20;
} // namespace

// Registering a name again replaces its factory, and an empty factory takes the name out.
void KeyedUnarchiver::registerClass(const QString& className, Factory factory)
{
    QMutexLocker lock(&registry().mutex);
    if (factory)
        registry().factories.insert(className, std::move(factory));
    else
        registry().factories.remove(className);
}

bool KeyedUnarchiver::isClassRegistered(const QString& className)
{
    QMutexLocker lock(&registry().mutex);
    return registry().factories.contains(className);
}

// Does not report failure through its result: the unarchiver that comes back holds the problem, is
// not valid, and decodeRoot() answers nothing.
KeyedUnarchiver KeyedUnarchiver::fromData(const QByteArray& data)
{
    KeyedUnarchiver unarchiver;
    if (data.size() > ArchiveFormat::kMaxBytes) {
        unarchiver.problem(QStringLiteral("archive larger than %1 bytes").arg(ArchiveFormat::kMaxBytes));
        return unarchiver;
    }
    QCborParserError error;
    const QCborValue document = QCborValue::fromCbor(data, &error);
    if (error.error != QCborError::NoError) {
        unarchiver.problem(
            QStringLiteral("not CBOR: %1 at offset %2").arg(error.errorString()).arg(error.offset));
        return unarchiver;
    }
    if (!document.isMap()) {
        unarchiver.problem(QStringLiteral("not a keyed archive"));
        return unarchiver;
    }
    QCborMap archive = document.toMap();
    // Taken out of the map rather than copied, so the map does not keep a second hold on the
    // array. Objects that are absent or not an array are passed on as nullopt, and adopt() rejects
    // them.
    const QCborValue objects = archive.take(ArchiveFormat::kObjectsKey);
    unarchiver.adopt(archive, objects.isArray() ? std::optional(objects.toArray()) : std::nullopt);
    return unarchiver;
}

// Nothing is taken over until every check has passed, so a rejected archive leaves the unarchiver
// empty. Versions from 1 up to kVersion are accepted; a later one is refused rather than half
// understood.
void KeyedUnarchiver::adopt(const QCborMap& archive, std::optional<QCborArray> objects)
{
    const QCborValue version = archive.value(ArchiveFormat::kVersionKey);
    if (archive.value(ArchiveFormat::kArchiverKey).toString() != ArchiveFormat::kArchiverName) {
        problem(QStringLiteral("not a keyed archive"));
    } else if (!version.isInteger() || version.toInteger() < 1 ||
               version.toInteger() > ArchiveFormat::kVersion) {
        problem(QStringLiteral("unsupported archive version %1").arg(describeVersion(version)));
    } else if (!objects || !archive.contains(ArchiveFormat::kTopKey)) {
        // A root stored as null is allowed; only a missing top key is an error.
        problem(QStringLiteral("archive without objects or root"));
    } else {
        objects_ = std::move(*objects);
        top_ = archive.value(ArchiveFormat::kTopKey);
        // The three containers have the same length, so an index checked against objects_ also
        // fits states_ and built_.
        states_.assign(static_cast<size_t>(objects_.size()), State::Fresh);
        built_.resize(static_cast<size_t>(objects_.size()));
        valid_ = true;
    }
}

// Answers nothing for a file that is missing, denied, too large or unreadable. *keptInPlace is
// only ever raised here, not cleared, so the caller sets it to false first.
std::optional<QByteArray> KeyedUnarchiver::readArchiveFile(const QString& path, bool* keptInPlace)
{
    const auto setAside = [&](const QString& reason) {
        // An empty answer means the file was not moved, so the caller learns that it still stands
        // at its path.
        if (CorruptFile::setAside(path, reason).isEmpty() && keptInPlace != nullptr)
            *keptInPlace = true;
    };
    const QFileInfo info(path);
    if (!info.exists()) {
        // A folder on the way that may not be searched hides the file; it is not missing.
        struct stat st {};
        // exists() answers false without saying why, so stat() is asked for the error. Only a
        // denial is reported; otherwise the file counts as plainly missing.
        const int error = ::stat(QFile::encodeName(path).constData(), &st) != 0 ? errno : 0;
        if (DeniedFile::isDenial(error)) {
            DeniedFile::report(info.absolutePath(), QString::fromLocal8Bit(std::strerror(error)));
            if (keptInPlace != nullptr)
                *keptInPlace = true;
        }
        return std::nullopt;
    }
    // Checked before opening, so an oversized file is not loaded into memory just to be refused.
    if (info.size() > ArchiveFormat::kMaxBytes) {
        setAside(QStringLiteral("archive larger than %1 bytes").arg(ArchiveFormat::kMaxBytes));
        return std::nullopt;
    }
    QFile file;
    QString why;
    switch (CorruptFile::openForReading(file, path, &why)) {
    case CorruptFile::Opening::Opened:
        break;
    case CorruptFile::Opening::Missing:
        return std::nullopt;
    // A denied file may be perfectly good, so it is not set aside; the caller is told that it is
    // still there.
    case CorruptFile::Opening::Denied:
        if (keptInPlace != nullptr)
            *keptInPlace = true;
        return std::nullopt;
    case CorruptFile::Opening::Failed:
        setAside(QStringLiteral("archive not readable: ") + why);
        return std::nullopt;
    }
    QByteArray data = file.readAll();
    file.close();
    return data;
}

// Call it once decoding is over: problems inside objects come up only as they are built.
// readSomething changes just the wording of the reason, not what happens to the file.
void KeyedUnarchiver::setAsideIfDamaged(const QString& path, const KeyedUnarchiver& unarchiver,
                                        bool readSomething, bool* keptInPlace)
{
    if (!unarchiver.isDamaged())
        return;
    const QString summary = unarchiver.problems().join(QStringLiteral("; "));
    const QString reason = readSomething ? QStringLiteral("archive partly read: ") + summary
                                         : QStringLiteral("archive not read: ") + summary;
    if (CorruptFile::setAside(path, reason).isEmpty() && keptInPlace != nullptr)
        *keptInPlace = true;
}

std::optional<ArchiveValue> KeyedUnarchiver::unarchiveObjectWithFile(const QString& path, bool* keptInPlace)
{
    if (keptInPlace != nullptr)
        *keptInPlace = false;
    const std::optional<QByteArray> data = readArchiveFile(path, keptInPlace);
    if (!data)
        return std::nullopt;
    KeyedUnarchiver unarchiver = fromData(*data);
    std::optional<ArchiveValue> root = unarchiver.decodeRoot();
    // A root can be returned and the file still set aside, when part of the archive was damaged.
    // The caller then holds what could be read.
    setAsideIfDamaged(path, unarchiver, root.has_value(), keptInPlace);
    return root;
}

// ---- in slices ---------------------------------------------------------------------------------

namespace {

// Checked this often while a slice works, so one item never runs far past the deadline.
constexpr int kItemsBetweenClockReads = 32;

} // namespace

// The file is read here in one go; parsing, decoding and releasing are what step() spreads out.
std::unique_ptr<KeyedUnarchiver::Slices> KeyedUnarchiver::unarchiveObjectWithFileInSlices(const QString& path)
{
    std::unique_ptr<Slices> slices(new Slices());
    slices->path_ = path;
    std::optional<QByteArray> data = readArchiveFile(path, &slices->keptInPlace_);
    if (!data)
        return slices;
    // Checked again on the bytes themselves, as the file may have grown since its size was looked
    // at.
    if (data->size() > ArchiveFormat::kMaxBytes) {
        slices->unarchiver_.problem(
            QStringLiteral("archive larger than %1 bytes").arg(ArchiveFormat::kMaxBytes));
        setAsideIfDamaged(path, slices->unarchiver_, false, &slices->keptInPlace_);
        return slices;
    }
    slices->data_ = std::move(*data);
    slices->reader_ = std::make_unique<QCborStreamReader>(slices->data_);
    slices->phase_ = Slices::Phase::Parse;
    return slices;
}

bool KeyedUnarchiver::Slices::step(const QDeadlineTimer& deadline)
{
    // Every step gets on, however late it is called.
    if (phase_ == Phase::Done)
        return true;
    // The phases follow one another, and one call can pass through several while time is left. The
    // deadline is looked at after the work, so even an expired one gets something done.
    do {
        switch (phase_) {
        case Phase::Parse:
            if (parseStep(deadline))
                finishParse();
            break;
        case Phase::Decode:
            if (decodeStep(deadline))
                phase_ = Phase::Release;
            break;
        case Phase::Release:
            if (releaseStep(deadline)) {
                // Done after Decode, when the problems are complete and it is known whether there
                // is a root.
                setAsideIfDamaged(path_, unarchiver_, root_.has_value(), &keptInPlace_);
                phase_ = Phase::Done;
            }
            break;
        case Phase::Done:
            break;
        }
    } while (phase_ != Phase::Done && !deadline.hasExpired());
    return phase_ == Phase::Done;
}

// The top map entry by entry; the objects one at a time. Answers true at its end or a failure.
bool KeyedUnarchiver::Slices::parseStep(const QDeadlineTimer& deadline)
{
    QCborStreamReader& reader = *reader_;
    // True only before anything was read. A parse that paused did so inside the objects array, so
    // inObjects_ brings it back to its place and the top map is not entered twice.
    if (!inObjects_ && archive_.isEmpty() && !objects_) {
        if (!reader.isMap() || !reader.enterContainer())
            return true;
    }
    int read = 0;
    while (reader.lastError() == QCborError::NoError) {
        if (inObjects_) {
            // The end of the objects array is not the end of the archive: the loop goes back to
            // the keys of the top map, where the root usually follows.
            if (!reader.hasNext()) {
                reader.leaveContainer();
                inObjects_ = false;
                continue;
            }
            QCborValue object = QCborValue::fromCbor(reader);
            // A value read into a failure is not to be touched (Qt leaves it broken).
            if (reader.lastError() != QCborError::NoError)
                return true;
            objects_->append(std::move(object));
            // Pausing here is possible because the reader stands between two objects. The clock is
            // read after objects 32, 64 and so on of this call; the other entries of the top map
            // are read without a pause.
            if (++read % kItemsBetweenClockReads == 0 && deadline.hasExpired())
                return false;
            continue;
        }
        if (!reader.hasNext()) {
            reader.leaveContainer();
            return true;
        }
        if (!reader.isString()) {
            // Not a key the archive has: its entry is read past.
            QCborValue::fromCbor(reader);
            QCborValue::fromCbor(reader);
            continue;
        }
        QString key;
        // Text arrives in chunks and has to be read to its end marker before the reader moves on
        // to the value.
        QCborStreamReader::StringResult<QString> chunk = reader.readString();
        for (; chunk.status == QCborStreamReader::Ok; chunk = reader.readString())
            key += chunk.data;
        if (chunk.status == QCborStreamReader::Error)
            return true;
        // Only the first array under this key is streamed. A value of another kind falls through
        // to the plain entries, leaving objects_ empty, which adopt() then rejects.
        if (key == ArchiveFormat::kObjectsKey && reader.isArray() && !objects_) {
            objects_.emplace();
            if (!reader.enterContainer())
                return true;
            inObjects_ = true;
            continue;
        }
        QCborValue value = QCborValue::fromCbor(reader);
        if (reader.lastError() != QCborError::NoError)
            return true;
        archive_.insert(key, std::move(value));
    }
    return true;
}

// parseStep() answers true at the end and on failure alike; the two are told apart here by the
// reader's last error.
void KeyedUnarchiver::Slices::finishParse()
{
    const QCborError error = reader_->lastError();
    if (error != QCborError::NoError) {
        unarchiver_.problem(QStringLiteral("not CBOR: %1 at offset %2")
                                .arg(error.toString())
                                .arg(reader_->currentOffset()));
    } else if (archive_.isEmpty() && !objects_) {
        unarchiver_.problem(QStringLiteral("not a keyed archive"));
    } else {
        unarchiver_.adopt(archive_, std::move(objects_));
    }
    // The raw bytes and the parser's own containers are let go before decoding, so they do not add
    // to the memory the objects need.
    reader_.reset();
    data_ = QByteArray();
    archive_ = QCborMap();
    objects_.reset();
    // An archive that was not adopted has nothing to decode, but it still passes through Release
    // so that step() sets the file aside.
    phase_ = unarchiver_.isValid() ? Phase::Decode : Phase::Release;
}

// A root list item by item; any other root at once.
bool KeyedUnarchiver::Slices::decodeStep(const QDeadlineTimer& deadline)
{
    KeyedUnarchiver& u = unarchiver_;
    // An object or map as root cannot be paused halfway, so it is decoded within this one step.
    if (!u.top_.isArray()) {
        root_ = u.decodeRoot();
        return true;
    }
    const QCborArray top = u.top_.toArray();
    if (next_ == 0)
        items_.reserve(top.size());
    while (next_ < top.size()) {
        // Depth 2, as value() gives the items of a root list at depth 1. next_ and items_ carry
        // the progress over to the next call.
        items_.append(u.value(top.at(next_++), 2));
        if (next_ % kItemsBetweenClockReads == 0 && deadline.hasExpired())
            return false;
    }
    // Whatever still waits belongs to objects that did not come out, so those back-references stay
    // unset.
    u.waiting_.clear();
    root_ = ArchiveValue(std::move(items_));
    return true;
}

// What the objects were parsed into goes a part at a time: all at once it takes as long as a
// slice.
bool KeyedUnarchiver::Slices::releaseStep(const QDeadlineTimer& deadline)
{
    KeyedUnarchiver& u = unarchiver_;
    int released = 0;
    while (!u.objects_.isEmpty()) {
        // Taken from the end, so the remaining objects need not move.
        u.objects_.removeLast();
        if (++released % kItemsBetweenClockReads == 0 && deadline.hasExpired())
            return false;
    }
    u.top_ = QCborValue();
    // Ends this reader's own hold on the built objects; those the root does not lead to may go
    // away here.
    u.built_.clear();
    return true;
}

// Answers nothing when the archive was rejected, when called from a factory, or when the root
// object could not be built.
std::optional<ArchiveValue> KeyedUnarchiver::decodeRoot()
{
    if (!valid_)
        return std::nullopt;
    // A frame means that a factory is running. Going on would clear the back-references the outer
    // decoding is still waiting for.
    if (!frames_.empty()) {
        problem(QStringLiteral("root decoded from inside an object"));
        return std::nullopt;
    }
    ArchiveValue root = value(top_, 1);
    waiting_.clear();
    // Keeps two cases apart: a root stored as null is a valid answer and comes back as the null
    // value, while a reference that gave no object is a failure.
    if (isReference(top_) && root.isNull())
        return std::nullopt;
    return root;
}

// Problems 1 to 20 are kept, the 21st becomes the closing remark, and later ones are dropped
// because the list then holds 21 entries.
void KeyedUnarchiver::problem(const QString& text)
{
    if (problems_.size() < kMaxProblemsKept)
        problems_.append(text);
    else if (problems_.size() == kMaxProblemsKept)
        problems_.append(QStringLiteral("further problems left out"));
}

void KeyedUnarchiver::wrongType(const QString& key, const char* expected)
{
    problem(QStringLiteral("%1.%2 is not %3").arg(currentClassName(), key, QString::fromLatin1(expected)));
}

// The object must not be null, since the message names its class.
void KeyedUnarchiver::wrongClass(const QString& key, const ArchivablePtr& object)
{
    problem(QStringLiteral("%1.%2 holds an unexpected %3")
                .arg(currentClassName(), key, object->archiveClassName()));
}

QString KeyedUnarchiver::currentClassName() const
{
    return frames_.empty() ? QString() : frames_.back().className;
}

// A key stored as null counts as contained, although the typed decode methods treat it like a
// missing one.
bool KeyedUnarchiver::containsValueForKey(const QString& key) const
{
    return !frames_.empty() && frames_.back().keys.contains(key);
}

// Undefined stands both for a missing key and for a call outside an object; present() turns either
// into the empty value.
QCborValue KeyedUnarchiver::raw(const QString& key) const
{
    if (frames_.empty())
        return QCborValue(QCborValue::Undefined);
    return frames_.back().keys.value(key);
}

// Mirrors the count in KeyedArchiver::encodeValue(): a field is one level below its object, and
// outside an object the root level applies.
int KeyedUnarchiver::valueDepth() const
{
    return frames_.empty() ? 1 : frames_.back().depth + 1;
}

bool KeyedUnarchiver::isReference(const QCborValue& value) const
{
    return value.isTag() && value.tag() == QCborTag(ArchiveFormat::kReferenceTag);
}

// The index comes from the file, so it is checked before it is used on the containers: with 3
// objects, 0 to 2 pass, while -1, 3 or a text give a problem and no index.
std::optional<qsizetype> KeyedUnarchiver::referenceIndex(const QCborValue& value)
{
    const QCborValue index = value.taggedValue();
    if (!index.isInteger() || index.toInteger() < 0 || index.toInteger() >= objects_.size()) {
        problem(QStringLiteral("reference to a missing object"));
        return std::nullopt;
    }
    return static_cast<qsizetype>(index.toInteger());
}

ArchivablePtr KeyedUnarchiver::object(const QCborValue& reference, int depth)
{
    const std::optional<qsizetype> index = referenceIndex(reference);
    return index ? build(*index, depth) : nullptr;
}

// Builds an object once and remembers the result, so further references get the same pointer and
// shared objects stay shared. Its state goes from Fresh to Building to Done or Failed.
ArchivablePtr KeyedUnarchiver::build(qsizetype index, int depth)
{
    const auto at = static_cast<size_t>(index);
    switch (states_[at]) {
    case State::Done:
        // May be null without a problem, if the factory itself answered null.
        return built_[at];
    case State::Failed:
        return nullptr;
    // The object is asked for while its own factory still runs, so there is no pointer to give
    // yet. The state stays Building and the outer call finishes as usual; links back to an owner
    // go through decodeWeakObject() instead.
    case State::Building:
        problem(QStringLiteral("object %1 contains itself").arg(index));
        return nullptr;
    case State::Fresh:
        break;
    }
    // The state is left Fresh, because the depth belongs to this path and not to the object: a
    // shorter path may still build it.
    if (depth > ArchiveFormat::kMaxDepth) {
        problem(QStringLiteral("objects nested deeper than %1 levels").arg(ArchiveFormat::kMaxDepth));
        return nullptr;
    }
    const QCborValue entry = objects_.at(index);
    const QCborArray parts = entry.toArray();
    if (!entry.isArray() || parts.size() != 2 || !parts.at(0).isString() || !parts.at(1).isMap()) {
        problem(QStringLiteral("object %1 is malformed").arg(index));
        // Marked as failed so that later references answer null at once and the same problem is
        // not noted again.
        states_[at] = State::Failed;
        return nullptr;
    }
    const QString className = parts.at(0).toString();
    const Factory factory = factoryFor(className);
    if (!factory) {
        problem(QStringLiteral("unknown class %1").arg(className));
        states_[at] = State::Failed;
        return nullptr;
    }

    // Set before the factory runs, which is how a cycle is noticed. The frame makes the decode
    // methods read the fields of this object.
    states_[at] = State::Building;
    frames_.push_back(Frame{parts.at(1).toMap(), className, depth});
    ArchivablePtr result;
    bool raised = true;
    // Whatever a factory throws stops here, so a broken object costs its own value and not the
    // rest of the archive. It also means the frame below is popped on every path.
    try {
        result = factory(*this);
        raised = false;
    } catch (const PelluneException& e) {
        problem(QStringLiteral("%1 not read: %2").arg(className, e.description()));
    } catch (const std::exception& e) {
        problem(QStringLiteral("%1 not read: %2").arg(className, QString::fromUtf8(e.what())));
    } catch (...) {
        problem(QStringLiteral("%1 not read: unknown exception").arg(className));
    }
    frames_.pop_back();
    states_[at] = raised ? State::Failed : State::Done;
    built_[at] = result;

    if (result != nullptr) {
        // The waiting entries are moved out before any is called, so an assign that adds to
        // waiting_ cannot upset the loop over it.
        std::vector<Waiting> ready;
        for (auto it = waiting_.begin(); it != waiting_.end();) {
            if (it->index == index) {
                ready.push_back(std::move(*it));
                it = waiting_.erase(it);
            } else {
                ++it;
            }
        }
        for (Waiting& waiting : ready) {
            // A failing assign leaves that one link unset; the object and the other links are
            // kept.
            try {
                waiting.assign(result);
            } catch (const std::exception& e) {
                problem(QStringLiteral("%1 back-reference not set: %2")
                            .arg(className, QString::fromUtf8(e.what())));
            }
        }
    }
    return result;
}

// The generic way in, used for the root and for fields without a fixed type. What cannot be read
// becomes the null value with a problem noted, so the caller gets a value in every case.
ArchiveValue KeyedUnarchiver::value(const QCborValue& value, int depth)
{
    if (depth > ArchiveFormat::kMaxDepth) {
        problem(QStringLiteral("values nested deeper than %1 levels").arg(ArchiveFormat::kMaxDepth));
        return ArchiveValue();
    }
    if (!present(value))
        return ArchiveValue();
    if (value.isBool())
        return ArchiveValue(value.toBool());
    if (value.isInteger())
        return ArchiveValue(value.toInteger());
    if (value.isDouble())
        return ArchiveValue(value.toDouble());
    if (value.isString())
        return ArchiveValue(textOf(value));
    if (value.isByteArray())
        return ArchiveValue(value.toByteArray());
    if (value.isDateTime()) {
        const QDateTime date = value.toDateTime();
        if (!date.isValid())
            problem(QStringLiteral("invalid date"));
        return ArchiveValue(date);
    }
    if (value.isArray()) {
        const QCborArray array = value.toArray();
        ArchiveValue::List list;
        list.reserve(array.size());
        // An item that cannot be read is still appended, as null, so the list keeps its length and
        // the others their positions.
        for (const QCborValue& item : array)
            list.append(this->value(item, depth + 1));
        return ArchiveValue(std::move(list));
    }
    if (value.isMap()) {
        const QCborMap source = value.toMap();
        ArchiveValue::Map map;
        for (auto it = source.cbegin(); it != source.cend(); ++it) {
            // Only this entry is skipped; the rest of the map is read.
            if (!it.key().isString()) {
                problem(QStringLiteral("map key that is not text"));
                continue;
            }
            map.insert(textOf(it.key()), this->value(it.value(), depth + 1));
        }
        return ArchiveValue(std::move(map));
    }
    if (isReference(value))
        return ArchiveValue(object(value, depth));
    problem(QStringLiteral("value of unknown kind %1").arg(int(value.type())));
    return ArchiveValue();
}

// The pattern of the typed decoders: the right kind gives the value, a missing key or a stored
// null gives the empty value silently, and another kind gives the empty value with a problem.
QString KeyedUnarchiver::decodeString(const QString& key)
{
    const QCborValue stored = raw(key);
    if (stored.isString())
        return textOf(stored);
    if (present(stored))
        wrongType(key, "text");
    return QString();
}

qint32 KeyedUnarchiver::decodeInt32(const QString& key)
{
    const QCborValue stored = raw(key);
    // A value out of range is refused, not cut down: 3000000000 is above 2147483647, so it gives 0
    // and a problem.
    if (stored.isInteger() && stored.toInteger() >= std::numeric_limits<qint32>::min() &&
        stored.toInteger() <= std::numeric_limits<qint32>::max())
        return static_cast<qint32>(stored.toInteger());
    if (present(stored))
        wrongType(key, "a 32-bit integer");
    return 0;
}

qint64 KeyedUnarchiver::decodeInt64(const QString& key)
{
    const QCborValue stored = raw(key);
    if (stored.isInteger())
        return stored.toInteger();
    if (present(stored))
        wrongType(key, "an integer");
    return 0;
}

double KeyedUnarchiver::decodeDouble(const QString& key)
{
    const QCborValue stored = raw(key);
    if (stored.isDouble())
        return stored.toDouble();
    // A whole number is accepted as well, so a stored 3 reads as 3.0.
    if (stored.isInteger())
        return static_cast<double>(stored.toInteger());
    if (present(stored))
        wrongType(key, "a number");
    return 0;
}

bool KeyedUnarchiver::decodeBool(const QString& key)
{
    const QCborValue stored = raw(key);
    if (stored.isBool())
        return stored.toBool();
    if (present(stored))
        wrongType(key, "a flag");
    return false;
}

QByteArray KeyedUnarchiver::decodeBytes(const QString& key)
{
    const QCborValue stored = raw(key);
    if (stored.isByteArray())
        return stored.toByteArray();
    if (present(stored))
        wrongType(key, "bytes");
    return QByteArray();
}

QDateTime KeyedUnarchiver::decodeDate(const QString& key)
{
    const QCborValue stored = raw(key);
    // An invalid date counts as the wrong type and gives a null date.
    if (stored.isDateTime() && stored.toDateTime().isValid())
        return stored.toDateTime();
    if (present(stored))
        wrongType(key, "a date");
    return QDateTime();
}

QStringList KeyedUnarchiver::decodeStringList(const QString& key)
{
    const QCborValue stored = raw(key);
    QStringList texts;
    if (!stored.isArray()) {
        if (present(stored))
            wrongType(key, "a list of texts");
        return texts;
    }
    // Nulls keep their place as null texts, other kinds are left out with a problem: "a", null, 7
    // gives a list of two.
    for (const QCborValue& item : stored.toArray()) {
        if (item.isString())
            texts.append(textOf(item));
        else if (item.isNull())
            texts.append(QString());
        else
            wrongType(key, "a list of texts");
    }
    return texts;
}

QHash<QString, QString> KeyedUnarchiver::decodeStringMap(const QString& key)
{
    const QCborValue stored = raw(key);
    QHash<QString, QString> texts;
    if (!stored.isMap()) {
        if (present(stored))
            wrongType(key, "a map of texts");
        return texts;
    }
    const QCborMap map = stored.toMap();
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        // A null value keeps its key with a null text; a pair with any other wrong kind is dropped
        // and noted.
        if (it.key().isString() && (it.value().isString() || it.value().isNull()))
            texts.insert(textOf(it.key()), it.value().isNull() ? QString() : textOf(it.value()));
        else
            wrongType(key, "a map of texts");
    }
    return texts;
}

ArchiveValue KeyedUnarchiver::decodeValue(const QString& key)
{
    return value(raw(key), valueDepth());
}

// Builds the object now if needed. A reference to an object still being built gives null and a
// problem.
ArchivablePtr KeyedUnarchiver::decodeArchivable(const QString& key)
{
    const QCborValue stored = raw(key);
    if (isReference(stored))
        return object(stored, valueDepth());
    if (present(stored))
        wrongType(key, "an object");
    return nullptr;
}

QList<ArchivablePtr> KeyedUnarchiver::decodeArchivableList(const QString& key)
{
    const QCborValue stored = raw(key);
    QList<ArchivablePtr> objects;
    if (!stored.isArray()) {
        if (present(stored))
            wrongType(key, "a list of objects");
        return objects;
    }
    // The list is a level of its own: for an object at depth 2 the list is at 3 and its items at
    // 4, as they were counted when written.
    const int depth = valueDepth() + 1;
    for (const QCborValue& item : stored.toArray()) {
        if (!isReference(item)) {
            wrongType(key, "a list of objects");
            continue;
        }
        // Objects that could not be built are left out, so the result holds no nulls but can be
        // shorter than the stored list.
        if (ArchivablePtr built = object(item, depth))
            objects.append(std::move(built));
    }
    return objects;
}

QHash<QString, ArchivablePtr> KeyedUnarchiver::decodeArchivableMap(const QString& key)
{
    const QCborValue stored = raw(key);
    QHash<QString, ArchivablePtr> objects;
    if (!stored.isMap()) {
        if (present(stored))
            wrongType(key, "a map of objects");
        return objects;
    }
    const int depth = valueDepth() + 1;
    const QCborMap map = stored.toMap();
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        // A stored null is not a reference either, so it is noted as a problem and its key left
        // out.
        if (!it.key().isString() || !isReference(it.value())) {
            wrongType(key, "a map of objects");
            continue;
        }
        if (ArchivablePtr built = object(it.value(), depth))
            objects.insert(textOf(it.key()), std::move(built));
    }
    return objects;
}

// For links that may lead back to an object still being built, such as a child's link to its
// owner. assign may run within this call or only after the factory has returned, so it must not
// capture the factory's locals by reference. It is not called when the object cannot be built.
void KeyedUnarchiver::decodeWeakObject(const QString& key, std::function<void(const ArchivablePtr&)> assign)
{
    const QCborValue stored = raw(key);
    if (!present(stored) || !assign)
        return;
    if (!isReference(stored)) {
        wrongType(key, "an object");
        return;
    }
    const std::optional<qsizetype> index = referenceIndex(stored);
    if (!index)
        return;
    // If object 0 is building object 1, which links back to 0, the link waits here and build()
    // sets it once the factory of 0 has answered.
    if (states_[static_cast<size_t>(*index)] == State::Building) {
        waiting_.push_back(Waiting{*index, std::move(assign)});
        return;
    }
    if (ArchivablePtr built = build(*index, valueDepth()))
        assign(built);
}
