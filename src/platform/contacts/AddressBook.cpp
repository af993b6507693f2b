/*
 * Keeps a folder of vCard files as records with ids that an index remembers between loads. A
 * reload parses every acceptable file, gives each card a key made from its UID or its path, and
 * asks the index for the id of that key. New records are first filed in memory and reach the disk
 * on a save. Before a known card is written, its file is read again, so that changes by other
 * programs are kept and ours go on top. The record lists, the keys in use and the index must
 * change together.
 */
#include "platform/contacts/AddressBook.h"

#include "platform/contacts/VCardFile.h"
#include "platform/core/DurableFile.h"
#include "platform/core/PlatformLog.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QUuid>

namespace {

QByteArray digestOf(const QByteArray& data)
{
    return QCryptographicHash::hash(data, QCryptographicHash::Sha1);
}

void logError(const QString& text)
{
    platformLog(PlatformLogLevel::Error, text);
}

// Refuses names that could lead to another folder or hold control characters. A leading dot is
// refused too, which covers "." and "..".
bool isPlainFileName(const QString& name)
{
    if (name.isEmpty() || name.size() > 255 || name.startsWith(QLatin1Char('.')))
        return false;
    for (const QChar c : name) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() < 0x20 || c.unicode() == 0x7F)
            return false;
    }
    return true;
}

// Nothing when the file is missing or cannot be read; the reason in `why`.
std::optional<QByteArray> readCard(const QString& path, QString* why)
{
    QFile file(path);
    if (!file.exists()) {
        *why = QStringLiteral("missing");
        return std::nullopt;
    }
    // The size is checked before opening, so an oversized file is not read into memory.
    if (file.size() > VCard::kMaxBytes) {
        *why = QStringLiteral("larger than %1 bytes").arg(VCard::kMaxBytes);
        return std::nullopt;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        *why = file.errorString();
        return std::nullopt;
    }
    // A file that grows after the size check yields at most one byte more than the limit.
    return file.read(VCard::kMaxBytes + 1);
}

// Where the record's card stands in the file now: found by its UID, else at its old place when
// that card has no UID either; -1 when it is gone.
qsizetype cardOf(const VCardFile& file, const AddressBookRecord& record)
{
    const QString uid = record.uid();
    const QList<VCard>& cards = file.cards();
    // Wraps the card in a temporary record so that its UID is read by the same rules as the
    // record's own.
    auto uidAt = [&](qsizetype i) { return AddressBookRecord(cards[i], QString()).uid(); };
    const qsizetype old = record.cardIndex();
    if (uid.isEmpty())
        return old < cards.size() && uidAt(old).isEmpty() ? old : -1;
    // The old place is tried first, so two cards of one file that share a UID each find themselves
    // rather than both finding the first.
    if (old < cards.size() && uidAt(old) == uid)
        return old;
    for (qsizetype i = 0; i < cards.size(); ++i) {
        if (uidAt(i) == uid)
            return i;
    }
    return -1;
}

} // namespace

AddressBook::AddressBook(QString folder, QString indexPath)
    : folder_(std::move(folder)), index_(std::move(indexPath))
{
    reload();
}

void AddressBook::reload()
{
    // Records handed out earlier leave the book here: save() no longer reaches them, and changes
    // not yet written stay behind with them.
    records_.clear();
    byID_.clear();
    keysInUse_.clear();
    index_.load();
    const QDir dir(folder_);
    if (!dir.exists()) {
        platformLog(PlatformLogLevel::Info,
                    QStringLiteral("address book folder %1 does not exist").arg(folder_));
        return;
    }
    // The closing slash matters: without it a folder "/data/book" would also accept files from
    // "/data/book2".
    const QString root = dir.canonicalPath() + QLatin1Char('/');
    const QFileInfoList files =
        dir.entryInfoList({QStringLiteral("*.vcf"), QStringLiteral("*.vcard")}, QDir::Files, QDir::Name);
    struct Loaded {
        std::shared_ptr<AddressBookRecord> record;
        QString path;
    };
    QList<Loaded> loaded;
    QHash<QString, QList<qsizetype>> byUID;
    for (const QFileInfo& info : files) {
        const QString name = info.fileName();
        // The canonical path has links resolved, so a link inside the folder that points elsewhere
        // is skipped.
        if (!isPlainFileName(name) || !info.canonicalFilePath().startsWith(root)) {
            logError(QStringLiteral("address book: skipped %1, which leads out of the folder").arg(name));
            continue;
        }
        QString why;
        QStringList skipped;
        const std::optional<QByteArray> data = readCard(info.filePath(), &why);
        const std::optional<VCardFile> file = data ? VCardFile::parse(*data, &why, &skipped) : std::nullopt;
        for (const QString& line : skipped)
            logError(QStringLiteral("address book: %1: skipped %2").arg(name, line));
        if (!file) {
            logError(QStringLiteral("address book: skipped malformed card %1: %2").arg(name, why));
            continue;
        }
        for (qsizetype at = 0; at < file->cards().size(); ++at) {
            const VCard& card = file->cards()[at];
            auto record = std::make_shared<AddressBookRecord>(card, name, at);
            // The digest covers this card as serialized here, not the file's bytes, so
            // writeRecord() can tell a change to this card from one to its neighbours.
            record->digest_ = digestOf(card.serialize());
            if (!record->uid().isEmpty())
                byUID[record->uid()].append(loaded.size());
            // The first card of a file keeps the key a file of one card always had.
            const QString path = info.absoluteFilePath();
            // Later cards get their position added, counted from 1: the second card of family.vcf
            // ends in "family.vcf#2".
            loaded.append({record, at == 0 ? path : path + QLatin1Char('#') + QString::number(at + 1)});
        }
    }
    // A copied card shares its UID with the original: the file the UID was last seen in keeps
    // it, the others are known by their paths.
    QSet<qsizetype> byPath;
    for (auto it = byUID.constBegin(); it != byUID.constEnd(); ++it) {
        const QList<qsizetype>& same = it.value();
        const QString known = index_.fileForKey(QStringLiteral("uid:") + it.key());
        // If the index names none of these files, the first one loaded keeps the UID. Example:
        // a.vcf and b.vcf share a UID and the index knows b.vcf, so b's card is keyed by UID and
        // a's by its path.
        qsizetype keeper = same.first();
        for (const qsizetype i : same) {
            if (loaded[i].record->fileName_ == known)
                keeper = i;
        }
        for (const qsizetype i : same) {
            if (i != keeper)
                byPath.insert(i);
        }
    }
    for (qsizetype i = 0; i < loaded.size(); ++i) {
        const auto& record = loaded[i].record;
        const QString uid = record->uid();
        const bool keyedByUID = !uid.isEmpty() && !byPath.contains(i);
        const QString key =
            keyedByUID ? QStringLiteral("uid:") + uid : QStringLiteral("file:") + loaded[i].path;
        const std::int32_t id = index_.idForKey(key);
        // Id 0 means that the index gave none. Such a card is left out, since 0 also marks a
        // record that belongs to no book.
        if (id == 0)
            continue;
        // Noted for the next reload, which uses it to choose among copies sharing this UID.
        if (keyedByUID)
            index_.setFileForKey(key, record->fileName_);
        record->recordID_ = id;
        keysInUse_.insert(key, id);
        records_.append(record);
        byID_.insert(id, record);
    }
    index_.save();
}

bool AddressBook::addRecord(const std::shared_ptr<AddressBookRecord>& record)
{
    // A non-zero id means that the record is already filed in a book. removeUnsavedRecord() sets
    // it back to 0, so a record taken out can be added again.
    if (record == nullptr || record->recordID_ != 0 || records_.contains(record))
        return false;
    QString uid = record->uid();
    // A card without a UID gets one before filing, so its key does not depend on the file name and
    // cardOf() can find the card if it moves within its file.
    if (uid.isEmpty()) {
        uid = QUuid::createUuid().toString(QUuid::WithoutBraces);
        record->card_.replace(
            VCardProperty(QString(), QStringLiteral("UID"), {}, VCardProperty::escapeText(uid).toUtf8()));
    }
    const QString fileName = uniqueFileName(uid);
    QString key = QStringLiteral("uid:") + uid;
    // Another record already holds this UID, so this one is keyed by its path, written the way
    // reload() writes it for a file's first card.
    if (keysInUse_.contains(key))
        key = QStringLiteral("file:") + QDir(folder_).absoluteFilePath(fileName);
    // The id is fetched before the lists are touched, so a refusal leaves them as they were.
    const std::int32_t id = index_.idForKey(key);
    if (id == 0)
        return false;
    if (key.startsWith(QLatin1String("uid:")))
        index_.setFileForKey(key, fileName);
    record->recordID_ = id;
    record->fileName_ = fileName;
    // Marks the card as still to be created, which makes writeRecord() avoid any file that already
    // has this name.
    record->onDisk_ = false;
    keysInUse_.insert(key, id);
    records_.append(record);
    byID_.insert(id, record);
    return true;
}

bool AddressBook::hasUnsavedChanges() const
{
    if (index_.isDirty())
        return true;
    for (const auto& r : records_) {
        if (r->hasUnsavedChanges())
            return true;
    }
    return false;
}

bool AddressBook::save()
{
    bool ok = true;
    for (const auto& r : records_) {
        // The write stands before "&& ok" so that one failed card does not keep the remaining ones
        // from being tried.
        if (r->hasUnsavedChanges())
            ok = writeRecord(*r) == RecordSave::Written && ok;
    }
    return index_.save() && ok;
}

AddressBook::RecordSave AddressBook::saveRecord(AddressBookRecord& record)
{
    const RecordSave result = record.hasUnsavedChanges() ? writeRecord(record) : RecordSave::Written;
    // The index is saved even when the card was not written. A failure there turns only Written
    // into Failed; Gone and Failed are reported as they are.
    if (!index_.save() && result == RecordSave::Written)
        return RecordSave::Failed;
    return result;
}

void AddressBook::removeUnsavedRecord(const std::shared_ptr<AddressBookRecord>& record)
{
    // A card already on disk is not taken out here, as that would leave its file behind.
    if (record == nullptr || record->onDisk_ || !records_.contains(record))
        return;
    records_.removeAll(record);
    byID_.remove(record->recordID_);
    // The key may be of either kind, UID or path, so the entry is looked up by id instead.
    for (auto it = keysInUse_.begin(); it != keysInUse_.end();) {
        if (it.value() == record->recordID_)
            it = keysInUse_.erase(it);
        else
            ++it;
    }
    record->recordID_ = 0;
    record->fileName_.clear();
}

QString AddressBook::pathFor(const QString& fileName) const
{
    // An empty path means refused; writeRecord() checks for it before it reads or writes.
    if (!isPlainFileName(fileName))
        return QString();
    const QDir dir(folder_);
    const QString path = dir.absoluteFilePath(fileName);
    const QFileInfo info(path);
    // An existing file must still be the folder's own (not a link put there since it was read).
    if (info.exists() || info.isSymLink()) {
        if (!dir.exists() || !info.canonicalFilePath().startsWith(dir.canonicalPath() + QLatin1Char('/')))
            return QString();
    }
    return path;
}

QString AddressBook::uniqueFileName(const QString& base) const
{
    QString stem;
    for (const QChar c : base) {
        // Everything but ASCII letters, digits, "-", "_" and "." becomes "_", so a UID such as
        // "a/b c" gives "a_b_c".
        const bool plain = (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
                           (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
                           (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('-') ||
                           c == QLatin1Char('_') || c == QLatin1Char('.');
        stem += plain ? c : QChar(QLatin1Char('_'));
    }
    // isPlainFileName() refuses a leading dot, so a stem that kept one could not be written.
    while (stem.startsWith(QLatin1Char('.')))
        stem.remove(0, 1);
    // Leaves ample room for a number and the extension within the 255 characters that
    // isPlainFileName() allows.
    stem.truncate(64);
    if (stem.isEmpty())
        stem = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QDir dir(folder_);
    auto taken = [&](const QString& name) {
        // A link without a target counts as taken too, although exists() denies it.
        if (QFileInfo::exists(dir.absoluteFilePath(name)) ||
            QFileInfo(dir.absoluteFilePath(name)).isSymLink())
            return true;
        // Records filed but not yet written have no file to find, so their names are compared as
        // well. Case is ignored because some file systems treat "A.vcf" and "a.vcf" as one file.
        for (const auto& r : records_) {
            if (r->fileName_.compare(name, Qt::CaseInsensitive) == 0)
                return true;
        }
        return false;
    };
    QString name = stem + QStringLiteral(".vcf");
    // Numbering starts at 2: if abc.vcf is taken, abc-2.vcf is tried, then abc-3.vcf.
    for (int n = 2; taken(name); ++n)
        name = stem + QLatin1Char('-') + QString::number(n) + QStringLiteral(".vcf");
    return name;
}

AddressBook::RecordSave AddressBook::writeRecord(AddressBookRecord& record)
{
    QString path = pathFor(record.fileName_);
    if (path.isEmpty()) {
        logError(QStringLiteral("address book: card %1 not written: its file leads out of the folder")
                     .arg(record.fileName_));
        return RecordSave::Failed;
    }
    QByteArray data;
    // A card that was on disk is merged into the file as it stands now; a new one gets a file of
    // its own.
    if (record.onDisk_) {
        QString why;
        const std::optional<QByteArray> current = readCard(path, &why);
        if (!current) {
            // Deleted (or made unreadable) by somebody else: not ours to bring back.
            logError(QStringLiteral("address book: card %1 not written: %2").arg(record.fileName_, why));
            record.pending_.clear();
            return RecordSave::Gone;
        }
        std::optional<VCardFile> file = VCardFile::parse(*current, &why);
        if (!file) {
            logError(QStringLiteral("address book: card %1 not written: changed by another program and "
                                    "now malformed: %2")
                         .arg(record.fileName_, why));
            record.pending_.clear();
            return RecordSave::Gone;
        }
        const qsizetype at = cardOf(*file, record);
        if (at < 0) {
            logError(QStringLiteral("address book: card %1 of %2 not written: another program removed it")
                         .arg(QString::number(record.cardIndex_ + 1), record.fileName_));
            record.pending_.clear();
            return RecordSave::Gone;
        }
        const VCard& newer = file->cards()[at];
        // The stored digest was made from the same kind of serialization, so a mismatch means that
        // this card's content differs, not merely other cards in the file.
        if (digestOf(newer.serialize()) != record.digest_) {
            platformLog(PlatformLogLevel::Info,
                        QStringLiteral("address book: card %1 changed by another program; "
                                       "our changes go on top")
                            .arg(record.fileName_));
            record.rebase(newer);
        }
        // Only this card is written anew: the file's other cards and text stay as they are.
        file->setCard(at, record.card_);
        // Others may have added or removed cards before this one. If it was third and the first
        // was deleted, it is now at index 1.
        record.cardIndex_ = at;
        data = file->serialize();
    } else if (QFileInfo::exists(path) || QFileInfo(path).isSymLink()) {
        // A file of that name appeared since the record was filed; never write over it.
        record.fileName_ = uniqueFileName(QFileInfo(record.fileName_).completeBaseName());
        path = pathFor(record.fileName_);
        const QString key = QStringLiteral("uid:") + record.uid();
        // The index must follow the new name, but only if this record is the holder of the UID key
        // and not a copy keyed by path.
        if (keysInUse_.value(key) == record.recordID_)
            index_.setFileForKey(key, record.fileName_);
    }
    if (!record.onDisk_)
        data = record.card_.serialize();
    QString why;
    // On failure saved() is not reached, so the record is not marked as written.
    if (!DurableFile::write(path, data, &why)) {
        logError(QStringLiteral("address book: card %1 not written: %2").arg(path, why));
        return RecordSave::Failed;
    }
    // The digest is again of the card alone, matching what reload() stores and what the next write
    // compares.
    record.saved(digestOf(record.card_.serialize()));
    return RecordSave::Written;
}
