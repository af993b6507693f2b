/*
 * Loads record ids, last-seen file names and handle orders from one JSON file into hashes and
 * writes them back. load() starts from an empty state and sets two flags that save() obeys: dirty_
 * says there is something to write, and writable_ is false while a file that could be neither read
 * nor moved away may still stand at the path. In between, idForKey(), setFileForKey() and
 * setHandleOrder() change the hashes and raise dirty_ only on a real difference. load() belongs
 * before the first idForKey(), because it clears the ids handed out so far.
 */
#include "platform/contacts/AddressBookIndex.h"

#include "platform/core/CorruptFile.h"
#include "platform/core/DurableFile.h"
#include "platform/core/PlatformLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <limits>

namespace {
// Used twice: to turn away a file by its size, and to bound the read in case the file grew since.
constexpr qint64 kMaxIndexBytes = 4 * 1024 * 1024;
constexpr std::int32_t kMaxID = std::numeric_limits<std::int32_t>::max();

// JSON numbers arrive as doubles, so an id must be a whole number from 1 to 2147483647: 7 passes,
// while 7.5 fails because the cast gives 7. The range is tested first, since casting a double that
// does not fit is undefined.
bool isValidID(const QJsonValue& v)
{
    if (!v.isDouble())
        return false;
    const double d = v.toDouble();
    return d >= 1 && d <= kMaxID && d == static_cast<double>(static_cast<std::int32_t>(d));
}
} // namespace

AddressBookIndex::AddressBookIndex(QString filePath) : filePath_(std::move(filePath)) {}

void AddressBookIndex::load()
{
    ids_.clear();
    files_.clear();
    orders_.clear();
    nextID_ = 1;
    dirty_ = false;
    writable_ = true;
    if (!QFileInfo::exists(filePath_))
        return;
    QFile file;
    auto setAside = [&](const QString& why) {
        if (CorruptFile::setAside(filePath_, QStringLiteral("address book index: ") + why).isEmpty())
            writable_ = false; // never write over what we could not move
    };
    if (QFileInfo(filePath_).size() > kMaxIndexBytes) {
        setAside(QStringLiteral("too large"));
        return;
    }
    QString why;
    const CorruptFile::Opening opened = CorruptFile::openForReading(file, filePath_, &why);
    if (opened != CorruptFile::Opening::Opened) {
        if (opened == CorruptFile::Opening::Failed)
            platformLog(PlatformLogLevel::Error,
                        QStringLiteral("address book index %1 not readable: %2").arg(filePath_, why));
        // A file that vanished after the exists() test leaves nothing to overwrite, so saving
        // stays allowed. Any other result blocks save().
        writable_ = opened == CorruptFile::Opening::Missing;
        return;
    }
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(file.read(kMaxIndexBytes), &error);
    file.close();
    // A parse error gives a null document, so this one test catches broken JSON as well as valid
    // JSON that is an array.
    if (!doc.isObject()) {
        setAside(error.error != QJsonParseError::NoError ? error.errorString()
                                                         : QStringLiteral("not an object"));
        return;
    }
    const QJsonObject root = doc.object();
    QSet<std::int32_t> used;
    std::int32_t highest = 0;
    const QJsonObject ids = root.value(QLatin1String("ids")).toObject();
    for (auto it = ids.begin(); it != ids.end(); ++it) {
        const std::int32_t id = isValidID(it.value()) ? static_cast<std::int32_t>(it.value().toDouble()) : 0;
        // Two keys with one id would make two cards share a record. The first one met keeps it;
        // the other gets a fresh id when idForKey() is next asked.
        if (id == 0 || used.contains(id)) {
            platformLog(PlatformLogLevel::Error,
                        QStringLiteral("address book index: dropped the entry of %1 (bad or repeated id)")
                            .arg(it.key()));
            dirty_ = true;
            continue;
        }
        used.insert(id);
        ids_.insert(it.key(), id);
        highest = std::max(highest, id);
    }
    const QJsonObject files = root.value(QLatin1String("files")).toObject();
    for (auto it = files.begin(); it != files.end(); ++it) {
        // A file name counts only beside an accepted id, so entries dropped above lose theirs too.
        if (ids_.contains(it.key()) && it.value().isString())
            files_.insert(it.key(), it.value().toString());
    }
    const QJsonObject orders = root.value(QLatin1String("orders")).toObject();
    for (auto it = orders.begin(); it != orders.end(); ++it) {
        bool ok = false;
        const int id = it.key().toInt(&ok);
        // JSON keys are text, so "12" is turned back into 12 here. An order whose id was not
        // accepted above is left out.
        if (!ok || !used.contains(id) || !it.value().isArray())
            continue;
        QStringList order;
        for (const QJsonValue& v : it.value().toArray()) {
            if (v.isString())
                order.append(v.toString());
        }
        orders_.insert(id, order);
    }
    const QJsonValue next = root.value(QLatin1String("nextID"));
    // With ids 3 and 8 and no usable counter, nextID_ starts at 1 and is raised to 9; a stored 20
    // stays 20. The value 0 means the ids are used up.
    nextID_ = isValidID(next) ? static_cast<std::int32_t>(next.toDouble()) : 1;
    // Ids are never given twice, even when the counter was lost.
    if (highest == kMaxID)
        nextID_ = 0;
    else if (nextID_ != 0 && nextID_ <= highest)
        nextID_ = highest + 1;
}

std::int32_t AddressBookIndex::idForKey(const QString& key)
{
    const auto found = ids_.constFind(key);
    if (found != ids_.constEnd())
        return *found;
    if (nextID_ == 0) {
        platformLog(PlatformLogLevel::Error,
                    QStringLiteral("address book index: no record id left for %1").arg(key));
        return 0;
    }
    const std::int32_t id = nextID_;
    // Stepping to 0 after the last id keeps the addition from overflowing and makes later calls
    // for new keys fail.
    nextID_ = id == kMaxID ? 0 : id + 1;
    ids_.insert(key, id);
    dirty_ = true;
    return id;
}

void AddressBookIndex::setFileForKey(const QString& key, const QString& fileName)
{
    if (files_.value(key) == fileName)
        return;
    files_.insert(key, fileName);
    dirty_ = true;
}

void AddressBookIndex::setHandleOrder(std::int32_t id, const QStringList& order)
{
    // A missing order reads as an empty list, so clearing one that was never set changes nothing.
    if (orders_.value(id) == order)
        return;
    if (order.isEmpty())
        orders_.remove(id);
    else
        orders_.insert(id, order);
    dirty_ = true;
}

bool AddressBookIndex::save()
{
    if (!dirty_)
        return true;
    if (!writable_) {
        platformLog(
            PlatformLogLevel::Error,
            QStringLiteral("address book index not written: %1 could not be set aside").arg(filePath_));
        return false;
    }
    QJsonObject ids;
    for (auto it = ids_.constBegin(); it != ids_.constEnd(); ++it)
        ids.insert(it.key(), it.value());
    QJsonObject files;
    for (auto it = files_.constBegin(); it != files_.constEnd(); ++it)
        files.insert(it.key(), it.value());
    QJsonObject orders;
    for (auto it = orders_.constBegin(); it != orders_.constEnd(); ++it)
        orders.insert(QString::number(it.key()), QJsonArray::fromStringList(it.value()));
    QJsonObject root;
    root.insert(QLatin1String("nextID"), nextID_);
    root.insert(QLatin1String("ids"), ids);
    root.insert(QLatin1String("files"), files);
    root.insert(QLatin1String("orders"), orders);
    const QByteArray data = QJsonDocument(root).toJson(QJsonDocument::Indented);
    // On failure dirty_ stays set, so the next save() tries again.
    if (!DurableFile::write(filePath_, data))
        return false;
    dirty_ = false;
    return true;
}
