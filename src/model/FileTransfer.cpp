/*
 * Carries one file of a chat from offer to saved file, in either direction. Bytes wait in memory
 * (data_) or in a partial file (incoming_) until they are complete, then get a free plain name in
 * the save folder. updateState is the hub: a full byte count makes it call fileUrl(), which saves
 * the file, then it posts the change and schedules the record's write. A link download feeds its
 * body through the same receiving path. After a restart the order matters: setTransferToken
 * restores the fields, settleAfterStop looks for bytes that had already arrived, and
 * removePartialFiles clears what is left.
 */
#include "model/FileTransfer.h"

#include "foundation/FileTypes.h"
#include "foundation/Log.h"
#include "foundation/Preferences.h"
#include "foundation/Util.h"
#include "model/DomainPort.h"
#include "model/ErrorAlertPort.h"
#include "model/FileTransferPort.h"
#include "model/FileTransferTexts.h"
#include "model/MessageChat.h"
#include "platform/core/DurableFile.h"
#include "platform/core/Exception.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/Paths.h"
#include "platform/core/RunLoop.h"
#include "platform/net/HttpRequest.h"
#include "platform/net/UrlError.h"

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <algorithm>
#include <limits>

namespace {


// Saved names stay well below the file system's 255-byte limit, collision suffix included.
constexpr qsizetype kMaxSavedNameBytes = 200;
// Counted in UTF-16 units without the dot, while the limit above counts UTF-8 bytes. Sixteen units
// take at most 48 bytes, 49 with the dot, so at least 151 bytes remain for the rest of the name.
constexpr qsizetype kMaxKeptExtension = 16;

bool isUnsafeInName(char32_t c)
{
    // Both slashes are punctuation by category, so the switch below would let them through.
    if (c < 0x20 || c == 0x7F || c == U'/' || c == U'\\')
        return true;
    switch (QChar::category(c)) {
    case QChar::Other_Control: // C1 controls
    case QChar::Other_Format:  // bidirectional controls, zero-width characters
    case QChar::Other_Surrogate:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return true;
    default:
        return false;
    }
}

// Works on whole code points: taken as UTF-16, a character outside the basic plane would be two
// surrogates, and both would be dropped.
QString withoutUnsafeCharacters(const QString& text)
{
    QList<char32_t> kept;
    for (char32_t c : text.toUcs4()) {
        if (!isUnsafeInName(c))
            kept.append(c);
    }
    return QString::fromUcs4(kept.constData(), kept.size());
}

// The longest start of the text that fits in the bytes, cut between characters.
QString fittingStart(const QString& text, qsizetype maxBytes)
{
    QString out;
    qsizetype bytes = 0;
    for (char32_t c : text.toUcs4()) {
        const QString one = QString::fromUcs4(&c, 1);
        // The size is counted before the character is added, so "aé" with room for 2 bytes gives
        // "a": the é would make it 3. Stopping there, rather than skipping, keeps the result a
        // true start of the text.
        bytes += one.toUtf8().size();
        if (bytes > maxBytes)
            break;
        out += one;
    }
    return out;
}

// A file name from a peer as a plain base name: its last path component, without control,
// format and bidirectional characters, without leading dots (so never "." or ".." and never
// hidden), and short enough to save.
QString plainFileName(const QString& name)
{
    // A missing separator gives -1, so the cut falls at 0 and the whole name stays. Both kinds
    // count on every platform: "a/b\c" becomes "c".
    const qsizetype cut = std::max(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
    QString base = withoutUnsafeCharacters(name.mid(cut + 1));
    // Dots and spaces together: ". .x" would otherwise come out as the hidden ".x".
    qsizetype start = 0;
    while (start < base.size() && (base.at(start) == QLatin1Char('.') || base.at(start).isSpace()))
        ++start;
    base = base.mid(start).trimmed();
    // Names such as "..", "dir/" or the empty string have nothing left here and still need a name
    // to be saved under.
    if (base.isEmpty())
        return QStringLiteral("file");
    if (base.toUtf8().size() <= kMaxSavedNameBytes)
        return base;
    // A long name loses the end of its stem, not its extension: 300 letters plus ".pdf" keep 196
    // letters and the 4 bytes of ".pdf", 200 in all. An ending longer than kMaxKeptExtension is
    // treated as part of the stem and cut with it.
    const qsizetype dot = base.lastIndexOf(QLatin1Char('.'));
    const QString suffix = dot > 0 && base.size() - dot - 1 <= kMaxKeptExtension ? base.mid(dot) : QString();
    return fittingStart(base.left(base.size() - suffix.size()), kMaxSavedNameBytes - suffix.toUtf8().size()) +
           suffix;
}

QString folderPath()
{
    return Util::docPath() + QLatin1Char('/') + FileTransfer::folderName();
}

// Bytes still arriving; a folder of its own so that they never pass for a saved file.
QString partialFolderPath()
{
    // The leading dot also keeps the folder's name out of reach of saved files, since
    // plainFileName strips leading dots.
    return folderPath() + QStringLiteral("/.partial");
}

// The received bytes of the transfer of that record id start with this; 0 names none.
QString partialPrefix(std::int32_t messageID)
{
    // The hyphen after the number keeps records apart: "incoming-1-" does not match the files of
    // record 12.
    return messageID != 0 ? QStringLiteral("incoming-%1-").arg(messageID) : QStringLiteral("incoming-");
}

// A dangling link counts as taken too: nothing is written through it.
bool isTaken(const QString& path)
{
    const QFileInfo info(path);
    // exists() follows a link and answers false when the target is gone, hence the second test.
    return info.exists() || info.isSymLink();
}

QString exceptionText(const std::exception& e)
{
    if (const auto* pe = dynamic_cast<const PelluneException*>(&e))
        return pe->reason();
    return QString::fromUtf8(e.what());
}

// Shows nothing when no alert port is installed; answerOffer logs the failure in either case.
void showError(const QString& title, const QString& message)
{
    if (ErrorAlertPort* alerts = ErrorAlertPort::current())
        alerts->showError(title, message);
}

} // namespace

// Also the first part of savedFilePath_, which is kept relative to Util::docPath().
// setTransferToken ignores a stored path that starts with another folder, so changing this name
// would cut existing records off from their files.
QString FileTransfer::folderName()
{
    return QStringLiteral("ft_docs");
}

FileTransfer::FileTransfer() : InstantMessage("FileTransfer") {}

FileTransfer::~FileTransfer() = default; // an unsaved partial file goes with its record

// The common start of both ways to send. Length, state and bytes are left to the caller.
std::shared_ptr<FileTransfer> FileTransfer::outgoing(const MessageChat& chat, const QString& fileName)
{
    auto transfer = std::make_shared<FileTransfer>();
    transfer->setUp(chat.userAccount(), chat.buddyUsername(), QString(), true,
                    QDateTime::currentDateTimeUtc(), QString());
    transfer->fileName_ = fileName;
    if (chat.isGroupChat())
        transfer->setRoomName(chat.room());
    return transfer;
}

// Never answers null: a file that cannot be sent gives a record in StateFailed, which can still be
// shown in the chat.
std::shared_ptr<FileTransfer> FileTransfer::initForSendFile(const MessageChat& chat, const QString& fileName,
                                                            const QByteArray& data)
{
    auto transfer = outgoing(chat, fileName);
    // length_ has 32 bits, and the cast below would wrap silently: 5,000,000,000 bytes would be
    // recorded as 705,032,704.
    if (data.size() > std::numeric_limits<std::uint32_t>::max()) {
        Log::error([&] { return QStringLiteral("file too large to send: %1").arg(fileName); });
        transfer->state_ = StateFailed;
        return transfer;
    }
    transfer->data_ = data;
    transfer->length_ = static_cast<std::uint32_t>(data.size());
    transfer->state_ = StateConnecting;
    // Called for its effect: once isDataComplete() holds, it writes data_ to the save folder and
    // releases the memory. If the write fails, data_ stays and data() still answers from it.
    transfer->fileUrl();
    return transfer;
}

// Like initForSendFile, a failure gives a record in StateFailed instead of null. The bytes never
// enter data_, so later reads go through the copied file.
std::shared_ptr<FileTransfer> FileTransfer::initForSendFileFromPath(const MessageChat& chat,
                                                                    const QString& fileName,
                                                                    const QString& sourcePath)
{
    auto transfer = outgoing(chat, fileName);
    const QFileInfo source(sourcePath);
    if (!source.isFile() || source.size() > qint64(std::numeric_limits<std::uint32_t>::max())) {
        Log::error(
            [&] { return QStringLiteral("file not sent, unreadable or too large: %1").arg(sourcePath); });
        transfer->state_ = StateFailed;
        return transfer;
    }
    transfer->length_ = static_cast<std::uint32_t>(source.size());
    transfer->state_ = StateConnecting;
    // Copied piece by piece into the saved files, so that the file never sits in memory whole
    // and the record keeps it when the original moves.
    QString chosen;
    const QString path = transfer->freeSavePath(&chosen);
    // QFile::copy does not overwrite, so a file that took the name since freeSavePath looked makes
    // the transfer fail and is left intact.
    if (path.isEmpty() || !QFile::copy(sourcePath, path)) {
        Log::error([&] { return QStringLiteral("file save failed at path: %1").arg(path); });
        transfer->state_ = StateFailed;
        return transfer;
    }
    transfer->fileUrl_ = QUrl::fromLocalFile(path);
    transfer->savedFilePath_ = folderName() + QLatin1Char('/') + chosen;
    return transfer;
}

// Only records the offer; no file is made before the first bytes arrive. The announced length
// matters later: appendDataForReceiving takes no byte beyond it, and the file counts as whole only
// at exactly that size.
std::shared_ptr<FileTransfer> FileTransfer::initForReceiveFile(const std::shared_ptr<UserAccount>& account,
                                                               const QString& buddyUsername,
                                                               const QString& fileName, std::uint32_t length,
                                                               const QString& transferToken,
                                                               const QString& message)
{
    auto transfer = std::make_shared<FileTransfer>();
    transfer->setUp(account, buddyUsername, QString(), false, QDateTime::currentDateTimeUtc(), message);
    transfer->fileName_ = fileName;
    transfer->length_ = length;
    transfer->state_ = StateRequested;
    transfer->transferToken_ = transferToken;
    return transfer;
}

// The time is local, with two digits each for month, day, hour, minute and second. Two names made
// in the same second are equal; freeSavePath then numbers the second file.
QString FileTransfer::fileName(const QString& prefix, const QString& extension)
{
    static const QString format = QStringLiteral("MMddHHmmss");
    return QStringLiteral("%1%2.%3").arg(prefix, QDateTime::currentDateTime().toString(format), extension);
}

// Null while no shared_ptr owns the record. The static cast holds because the object locked is
// this one.
std::shared_ptr<FileTransfer> FileTransfer::self()
{
    return std::static_pointer_cast<FileTransfer>(weak_from_this().lock());
}

// Posts only on a real change, so setting the same value again is silent.
void FileTransfer::setByLink(bool byLink)
{
    if (byLink == byLink_)
        return;
    byLink_ = byLink;
    FileTransferLinkChangeNotification.post(asNotificationObject());
}

// Sets byLink_ directly instead of through setByLink, so that observers get one notification, with
// link and flag already in agreement. An empty link clears the flag.
void FileTransfer::setLinkURL(const QString& link)
{
    linkUrl_ = link;
    byLink_ = !link.isEmpty();
    edit();
    FileTransferLinkChangeNotification.post(asNotificationObject());
}

// Fills the record from stored values and posts no notification. The direction must be set before
// the call, because isOutgoing() decides below what a stored StateRequested means.
void FileTransfer::setTransferToken(const QString& token, const QString& fileName, std::uint32_t length,
                                    std::uint32_t completedLength, std::int32_t state,
                                    const QString& savedFilePath, bool byLink, const QString& linkURL)
{
    transferToken_ = token;
    fileName_ = fileName;
    // The extension is cached from the file name and would otherwise go on describing the old one.
    extension_.reset();
    length_ = length;
    completedLength_ = completedLength;
    state_ = state;
    // No transfer outlives the process that ran it. An incoming offer in StateRequested is left
    // alone: it waits for an answer, not for bytes. settleAfterStop may still turn the failure
    // into StateDone.
    if (state == StateConnecting || state == StateTransferring || (state == StateRequested && isOutgoing())) {
        Log::info(QStringLiteral("file transer terminated while in progress, setting to error"));
        state_ = StateFailed;
    }
    const QString prefix = folderName() + QLatin1Char('/');
    const QString savedName = savedFilePath.mid(prefix.size());
    // Only a plain name directly in the save folder is accepted. "ft_docs/a.pdf" passes;
    // "ft_docs/../x" leaves "../x", whose plain form is "x", so the two differ and the path is
    // dropped.
    if (!savedFilePath.isEmpty() && savedFilePath.startsWith(prefix) &&
        savedName == plainFileName(savedName)) {
        savedFilePath_ = savedFilePath;
        fileUrl_ = QUrl::fromLocalFile(Util::docPath() + QLatin1Char('/') + savedFilePath);
    } else {
        if (!savedFilePath.isEmpty())
            Log::error([&] {
                return QStringLiteral("saved file path outside %1 ignored: %2")
                    .arg(folderName(), savedFilePath);
            });
        savedFilePath_.clear();
        fileUrl_.clear();
    }
    byLink_ = byLink;
    linkUrl_ = linkURL;
}

QString FileTransfer::extension() const
{
    if (!extension_)
        extension_ = FileTypes::extension(fileName_);
    // No extension is answered as a null string, which is what mimeType() tests for.
    return extension_->isEmpty() ? QString() : *extension_;
}

QString FileTransfer::mimeType() const
{
    const QString ext = extension();
    return ext.isNull() ? QString() : MimeMap().value(ext);
}

// This and the two tests after it go by the extension of the name alone; the bytes are not looked
// at.
bool FileTransfer::isImage() const
{
    return FileTypes::isImage(mimeType());
}

bool FileTransfer::isAudio() const
{
    return FileTypes::isAudio(mimeType());
}

bool FileTransfer::isVideo() const
{
    return FileTypes::isVideo(mimeType());
}

// The type alone does not tell a recording from another audio file, so the name must also start
// with "vnote", in lower case.
bool FileTransfer::isVoiceNote() const
{
    return FileTypes::isVoiceNote(mimeType()) && fileName_.startsWith(QLatin1String("vnote"));
}

// The same states that setTransferToken turns into StateFailed; the two conditions have to change
// together.
bool FileTransfer::isCurrentlyTransfering() const
{
    return state_ == StateConnecting || state_ == StateTransferring ||
           (state_ == StateRequested && isOutgoing());
}

// Answers what is there, complete or not: bytes in memory first, then the saved file, then what
// the partial file holds so far. Null means there is nothing to read.
QByteArray FileTransfer::data() const
{
    // Null means no bytes are held in memory; an empty array that is not null is a file of zero
    // bytes.
    if (!data_.isNull())
        return data_;
    if (!fileUrl_.isLocalFile()) {
        // Flushed first, because bytes still in the writer's buffer are invisible to a second
        // handle. That handle is needed: reading through incoming_ would move its position, which
        // receivedSize() takes as the number of bytes received.
        if (!incoming_ || !incoming_->flush())
            return QByteArray();
        QFile partial(incoming_->fileName());
        return partial.open(QIODevice::ReadOnly) ? partial.readAll() : QByteArray();
    }
    const std::unique_ptr<QIODevice> file = openForReading();
    return file ? file->readAll() : QByteArray();
}

// Unlike data(), this does not offer a partial file: the answer is null until the file is saved or
// its bytes are in memory.
std::unique_ptr<QIODevice> FileTransfer::openForReading() const
{
    if (!data_.isNull()) {
        auto buffer = std::make_unique<QBuffer>();
        // The buffer shares the bytes and keeps them alive, so it stays readable after the record
        // lets go of data_.
        buffer->setData(data_);
        buffer->open(QIODevice::ReadOnly);
        return buffer;
    }
    if (!fileUrl_.isLocalFile())
        return nullptr;
    auto file = std::make_unique<QFile>(fileUrl_.toLocalFile());
    if (!file->open(QIODevice::ReadOnly)) {
        Log::error([&] {
            return QStringLiteral("unable to read file %1: %2").arg(savedFilePath_, file->errorString());
        });
        return nullptr;
    }
    return file;
}

// Not const, because asking for the URL can save the file. A saved file comes before a link, and
// an empty URL means there is neither.
QUrl FileTransfer::fileUrl()
{
    if (!fileUrl_.isEmpty())
        return fileUrl_;
    if (isDataComplete()) {
        // If the save fails, fileUrl_ is still empty and so is the answer; a later call tries
        // again.
        saveFile();
        return fileUrl_;
    }
    if (!linkUrl_.isEmpty()) {
        // Only web links: a peer's link never names a local file or another scheme.
        const QUrl url(linkUrl_);
        const QString scheme = url.scheme().toLower();
        // The link is answered but not kept in fileUrl_. Kept there, it would satisfy the first
        // test on later calls, and the completed bytes would never be saved.
        if (url.isValid() && !url.host().isEmpty() &&
            (scheme == QLatin1String("http") || scheme == QLatin1String("https")))
            return url;
        Log::error([&] { return QStringLiteral("unable to create url %1").arg(linkUrl_); });
    }
    return QUrl();
}

// Answers an empty path, with chosenName untouched, when the folder cannot be made. The name is
// free only at the moment of the check and nothing reserves it, so use it at once.
QString FileTransfer::freeSavePath(QString* chosenName) const
{
    const QString folder = folderPath();
    if (!QFileInfo(folder).isDir() && !Paths::makePrivateFolder(folder)) {
        Log::error([&] {
            return QStringLiteral("unabled to create directory %1, error %2")
                .arg(folder, QStringLiteral("the folder could not be made"));
        });
        return QString();
    }

    const QString name = plainFileName(fileName_);
    const QString ext = FileTypes::extension(name);
    // Takes off the extension and its dot: "report.pdf" has 10 characters, less 3 and 1 leaves
    // "report".
    const QString stem = ext.isEmpty() ? name : name.left(name.size() - ext.size() - 1);
    QString chosen = name;
    // If "a.pdf" is taken, "a-1.pdf" is tried, then "a-2.pdf"; a name without extension becomes
    // "notes-1". couldBeSavedAs recognises this pattern, so a change here must be made there too.
    for (int n = 1; isTaken(folder + QLatin1Char('/') + chosen); ++n) {
        chosen = ext.isEmpty() ? QStringLiteral("%1-%2").arg(name, QString::number(n))
                               : QStringLiteral("%1-%2.%3").arg(stem, QString::number(n), ext);
    }
    *chosenName = chosen;
    return folder + QLatin1Char('/') + chosen;
}

void FileTransfer::saveFile()
{
    // Complete is not enough: once the bytes have been saved or dropped there is nothing left to
    // write.
    if (!isDataComplete() || (data_.isNull() && !incoming_))
        return;
    QString chosen;
    const QString path = freeSavePath(&chosen);
    if (path.isEmpty())
        return;
    Log::info([&] { return QStringLiteral("saving file at path: %1").arg(path); });
    bool saved = false;
    // Remembered now, because incoming_ is already gone when the last step asks for it.
    const bool received = incoming_ != nullptr;
    if (received) {
        saved = saveIncoming(path);
    } else {
        saved = DurableFile::write(path, data_);
    }
    // On failure the bytes stay where they are and fileUrl_ stays empty, so the next fileUrl() can
    // try again.
    if (!saved) {
        Log::error([&] { return QStringLiteral("file save failed at path: %1").arg(path); });
        return;
    }
    // The source of the bytes is released only after the save has succeeded and the record names
    // the file.
    fileUrl_ = QUrl::fromLocalFile(path);
    savedFilePath_ = folderName() + QLatin1Char('/') + chosen;
    data_ = QByteArray();
    incoming_.reset();
    Log::info(QStringLiteral("file saved"));
    // The stored record names its file at once: a stop now leaves no file nothing names.
    if (const auto me = weak_from_this().lock(); received && me && messageID() != 0) {
        // The store writes a record by its status, so the change is marked first. A stop between
        // the rename and this write is what the last search in settleAfterStop is for.
        edit();
        DomainPort::store(me);
    }
}

// Whether freeSavePath could have given this file its name for this transfer, and the size is
// exactly the announced one.
bool FileTransfer::couldBeSavedAs(const QFileInfo& file) const
{
    if (!file.isFile() || file.isSymLink() || file.size() != qint64(length_))
        return false;
    const QString name = plainFileName(fileName_);
    const QString saved = file.fileName();
    if (saved == name)
        return true;
    // As freeSavePath numbers a name that is taken.
    const QString ext = FileTypes::extension(name);
    const QString stem = ext.isEmpty() ? name : name.left(name.size() - ext.size() - 1);
    const QString tail = ext.isEmpty() ? QString() : QLatin1Char('.') + ext;
    if (!saved.startsWith(stem + QLatin1Char('-')) || !saved.endsWith(tail))
        return false;
    // For "a-12.pdf" with stem "a" and tail ".pdf", 8 - 1 - 1 - 4 leaves 2 characters: "12".
    const QString number = saved.mid(stem.size() + 1, saved.size() - stem.size() - 1 - tail.size());
    bool ok = false;
    // Turning the number back into text rejects forms freeSavePath never writes, such as "012" or
    // "+1". A number too large for an int fails through ok.
    return number.toInt(&ok) > 0 && ok && number == QString::number(number.toInt());
}

// Marks the transfer done with that file. The caller must have checked that its size is length_,
// since completedLength_ is set without looking.
bool FileTransfer::takeSavedFile(const QString& path)
{
    const QFileInfo file(path);
    // Compares the parent folder, so a file in a subfolder such as the partial one is refused too.
    if (file.absolutePath() != QFileInfo(folderPath()).absoluteFilePath())
        return false;
    savedFilePath_ = folderName() + QLatin1Char('/') + file.fileName();
    fileUrl_ = QUrl::fromLocalFile(file.absoluteFilePath());
    state_ = StateDone;
    completedLength_ = length_;
    return true;
}

// Tries three places in turn: the file the record names, its own partial file, then a saved file
// that no record names. If none is whole, the state stays as it was. The record is marked changed
// but not stored here.
void FileTransfer::settleAfterStop(const QSet<QString>& savedPathsNamed)
{
    edit();
    if (isOutgoing() || state_ == StateDone)
        return;
    const QString folder = folderPath();
    // Its own saved file, whole.
    const QFileInfo own(fileUrl_.toLocalFile());
    if (!savedFilePath_.isEmpty() && own.isFile() && own.size() == qint64(length_) &&
        takeSavedFile(own.filePath())) {
        Log::info([&] {
            return QStringLiteral("transfer %1 was complete: %2").arg(messageID()).arg(savedFilePath_);
        });
        return;
    }
    // The bytes it was receiving, all there: saved as a complete file is.
    const QFileInfoList partials =
        messageID() == 0
            ? QFileInfoList()
            : QDir(partialFolderPath())
                  .entryInfoList({partialPrefix(messageID()) + QLatin1Char('*')}, QDir::Files | QDir::Hidden);
    // A record without an id gets an empty list, because its prefix "incoming-" would match the
    // partial files of all other records.
    for (const QFileInfo& partial : partials) {
        // Kept even when the file is too short, so that the record shows how far it came. The
        // clamp keeps the value within length_, and so within 32 bits.
        completedLength_ = std::uint32_t(std::clamp<qint64>(partial.size(), 0, qint64(length_)));
        if (partial.size() != qint64(length_) || partial.isSymLink())
            continue;
        QString chosen;
        const QString path = freeSavePath(&chosen);
        QString why;
        QFile file(partial.filePath());
        // Each step runs only if the one before succeeded. The sync comes before the rename, so
        // that a file never has its final name while its bytes may still be missing on disk.
        if (path.isEmpty() || !file.open(QIODevice::ReadWrite) ||
            !DurableFile::sync(file, partial.size(), &why) || !file.rename(path)) {
            Log::error([&] { return QStringLiteral("received file not saved to %1: %2").arg(path, why); });
            continue;
        }
        if (!DurableFile::syncFolder(folder, &why))
            Log::error(
                [&] { return QStringLiteral("received file %1 may not last a crash: %2").arg(path, why); });
        // Cannot refuse here: freeSavePath answers a path directly in the save folder.
        takeSavedFile(path);
        Log::info([&] {
            return QStringLiteral("transfer %1 had all its bytes: %2").arg(messageID()).arg(savedFilePath_);
        });
        return;
    }
    // Saved under its name just before the stop, its record not written yet.
    for (const QFileInfo& file : QDir(folder).entryInfoList(QDir::Files, QDir::Name)) {
        // A file that another record names is not up for taking. The set is not updated here, so
        // whoever settles several records must add each path taken; otherwise two transfers of the
        // same name and size could claim one file.
        if (savedPathsNamed.contains(folderName() + QLatin1Char('/') + file.fileName()) ||
            !couldBeSavedAs(file))
            continue;
        takeSavedFile(file.filePath());
        Log::info([&] {
            return QStringLiteral("transfer %1 takes its saved file %2").arg(messageID()).arg(savedFilePath_);
        });
        return;
    }
    Log::info([&] {
        return QStringLiteral("transfer %1 stopped at %2 of %3 bytes: failed")
            .arg(messageID())
            .arg(completedLength_)
            .arg(length_);
    });
}

// Deletes whatever lies in the partial folder, whichever record it belongs to. It must therefore
// run after settleAfterStop has had its turn with the records, and while nothing is being
// received.
int FileTransfer::removePartialFiles()
{
    int removed = 0;
    const QDir partials(partialFolderPath());
    // QDir::System also lists dangling links, which the other filters leave out.
    for (const QString& name : partials.entryList(QDir::Files | QDir::Hidden | QDir::System))
        removed += QFile::remove(partials.filePath(name)) ? 1 : 0;
    if (removed > 0)
        Log::info(
            [&] { return QStringLiteral("removed %1 files of transfers that cannot finish").arg(removed); });
    return removed;
}

QString FileTransfer::textForDisplay() const
{
    return QStringLiteral("Attachment - %1").arg(fileName_);
}

QString FileTransfer::textForChatLog() const
{
    return FileTransferTexts::localized().logText(fileName_, state_, isOutgoing(), length_, completedLength_,
                                                  linkUrl_);
}

QString FileTransfer::localizedStatusDescription() const
{
    return FileTransferTexts::localized().statusDescription(state_, isOutgoing(), length_, completedLength_);
}

// Saving comes before the notification, so that observers of a completed transfer find its file in
// place.
void FileTransfer::updateState(std::int32_t state, std::uint32_t completedLength)
{
    const std::int32_t old = state_;
    state_ = state;
    completedLength_ = completedLength;
    // Called for its effect: with all bytes there it saves the file.
    if (completedLength_ == length_)
        fileUrl();
    if (state == StateLinkOnly)
        dropReceived();
    Log::info([&] {
        return QStringLiteral("FILE TRANSFER UPDATED, STATE=%1, completed bytes=%2")
            .arg(QString::number(state), QString::number(completedLength));
    });
    // Posted on every call, for progress, while the record is written only when the state changes:
    // a thousand pieces in StateTransferring give a thousand notifications but schedule one write.
    FileTransferStateChangeNotification.post(asNotificationObject());
    if (state != old) {
        edit();
        scheduleStore();
    }
}

void FileTransfer::scheduleStore()
{
    // A record that no shared_ptr owns is not stored, as the store needs to share it until the
    // next turn.
    if (const auto me = weak_from_this().lock())
        DomainPort::storeLater(me);
}

bool FileTransfer::saveIncoming(const QString& path)
{
    // Only bytes on disk make a saved file: a full disk may have swallowed the last of them.
    QString why;
    if (!DurableFile::sync(*incoming_, receivedSize(), &why)) {
        Log::error([&] { return QStringLiteral("received file not saved to %1: %2").arg(path, why); });
        return false;
    }
    // The name is fresh (checked just before), so the rename replaces nothing. A renamed
    // temporary file would still be removed with its object.
    incoming_->setAutoRemove(false);
    if (incoming_->rename(path)) {
        // The new name is an entry of the folder, which needs a sync of its own. A failure is only
        // logged, since the file is already complete under its name.
        if (!DurableFile::syncFolder(QFileInfo(path).absolutePath(), &why))
            Log::error(
                [&] { return QStringLiteral("received file %1 may not last a crash: %2").arg(path, why); });
        return true;
    }
    // The file still has its temporary name, so it goes back to being deleted with its object.
    incoming_->setAutoRemove(true);
    return false;
}

qsizetype FileTransfer::receivedSize() const
{
    // Written in order only, so the position is the size (and costs no system call).
    return incoming_ ? incoming_->pos() : data_.size();
}

// Destroying the temporary file object also deletes the partial file on disk. A saved file is not
// affected.
void FileTransfer::dropReceived()
{
    data_ = QByteArray();
    incoming_.reset();
}

// Answers how many of the bytes were taken: fewer than given once the announced length is reached,
// and 0 when the disk refuses them.
qsizetype FileTransfer::appendDataForReceiving(QByteArrayView bytes)
{
    // The place is chosen with the first piece; later pieces follow it, to the file or to memory.
    if (!incoming_ && data_.isNull()) {
        // The bytes go to disk as they come; memory is the fallback when no file can be made.
        const QString folder = partialFolderPath();
        // Named after the record, so that a start after a crash finds them.
        auto partial = std::make_unique<QTemporaryFile>(
            folder + QLatin1Char('/') + partialPrefix(messageID()) + QStringLiteral("XXXXXX"));
        if ((QFileInfo(folder).isDir() || Paths::makePrivateFolder(folder)) && partial->open()) {
            incoming_ = std::move(partial);
        } else {
            Log::error([&] {
                return QStringLiteral(
                           "unable to make a file for received bytes in %1, keeping them in memory")
                    .arg(folder);
            });
            // The length is only the peer's claim, so it does not decide alone how much memory is
            // set aside. The array can still grow past the reservation.
            data_.reserve(std::min<qsizetype>(length_, kMaxReservation));
        }
    }
    const qsizetype have = std::max<qsizetype>(completedLength_, receivedSize());
    // With 90 of 100 bytes there and 25 arriving, 10 are taken; when nothing is missing, the
    // result is 0.
    qsizetype taken = std::clamp<qsizetype>(qsizetype(length_) - have, 0, bytes.size());
    if (incoming_) {
        const qint64 written = taken > 0 ? incoming_->write(bytes.data(), taken) : 0;
        if (written != taken) {
            // A full disk: the file cannot be completed, so the transfer fails here.
            Log::error([&] {
                return QStringLiteral("unable to write received bytes: %1").arg(incoming_->errorString());
            });
            // Reports the count from before this piece, because a piece written in part does not
            // count as received.
            updateState(StateFailed, static_cast<std::uint32_t>(have));
            return 0;
        }
        // A large file's bytes go to disk as it comes, or the sync that saves it waits for all.
        constexpr qint64 kWriteBackStep = 4 * 1024 * 1024;
        // The quotients differ only when this piece crosses a 4 MiB mark: going from 4,194,000 to
        // 4,195,000 bytes passes 4,194,304, so 0 becomes 1 and writing starts.
        if ((have + taken) / kWriteBackStep != have / kWriteBackStep)
            DurableFile::startWriteBack(*incoming_);
    } else {
        data_.append(bytes.data(), taken);
    }
    // With the last piece the count equals length_, so this call also saves the file.
    updateState(StateTransferring, static_cast<std::uint32_t>(receivedSize()));
    return taken;
}

// A group chat goes by link whatever the preference says. A record without a chat counts as
// one-to-one.
void FileTransfer::doSend()
{
    FileTransferPort& session = FileTransferPort::required();
    const auto holder = chat();
    if (Preferences::isAttemptNativeSendFileFirst() && !(holder && holder->isGroupChat()))
        session.sendFile(self());
    else
        session.sendFileByLink(self());
}

void FileTransfer::acceptReceiveFile()
{
    answerOffer(&FileTransferPort::receiveFile, QStringLiteral("Receive File Error"),
                QStringLiteral("unable to receive file"));
}

void FileTransfer::denyReceiveFile()
{
    answerOffer(&FileTransferPort::denyFileTransfer, QStringLiteral("Deny File Receive Error"),
                QStringLiteral("unable to deny receive file"));
}

// Both answers to an offer end here, differing only in the port call and the texts. A standard
// exception stops here: the user sees it, the log keeps it, and the caller is not told.
void FileTransfer::answerOffer(void (FileTransferPort::*call)(const std::shared_ptr<FileTransfer>&),
                               const QString& title, const QString& logText)
{
    try {
        (FileTransferPort::required().*call)(self());
    } catch (const std::exception& e) {
        showError(title, exceptionText(e));
        Log::error(logText, &e);
    }
}

bool FileTransfer::clearCache()
{
    // Without a link the bytes could not be fetched again, and a sent file is not the peer's to
    // provide.
    if (isOutgoing() || linkUrl_.isEmpty())
        return false;
    dropReceived();
    // Cleared before updateState, so that observers of the new state no longer see a local file.
    // StateLinkOnly is also what downloadLink() requires to fetch it again.
    fileUrl_.clear();
    savedFilePath_.clear();
    updateState(StateLinkOnly, 0);
    return true;
}

// True means that a download was started, not that it succeeded; the outcome arrives through the
// state notification. download_ doubles as the mark of a running download, so there is one at a
// time.
bool FileTransfer::downloadLink()
{
    if (download_ || isOutgoing() || state_ != StateLinkOnly || linkUrl_.isEmpty())
        return false;
    // fileUrl() answers the link only if it is a web address; a local file means there is nothing
    // to fetch.
    const QUrl url = fileUrl();
    if (url.isEmpty() || url.isLocalFile())
        return false;
    lastDownloadFailure_.reset();
    download_ = std::make_unique<HttpRequest>(url);
    // More than announced is refused as it arrives.
    download_->setMaxBodySize(length_);
    // The record owns the request through download_, hence the plain this.
    download_->start([this](const HttpResponse& response, const std::optional<UrlError>& error) {
        downloadFinished(response, error);
    });
    return true;
}

void FileTransfer::downloadFinished(const HttpResponse& response, const std::optional<UrlError>& error)
{
    // Ends with this call; a request may be destroyed from its own completion.
    const std::unique_ptr<HttpRequest> finished = std::move(download_);
    // The alert is shown only when no watcher is alive, which includes the case that none was ever
    // set. The watcher counts for this one download and is then forgotten.
    const bool alert = downloadAlertsWatcher_.expired();
    downloadAlertsWatcher_.reset();
    if (error) {
        lastDownloadFailure_ = DownloadFailure{0, QString(), *error};
        downloadFailed(error->description(), alert);
        return;
    }
    // Only 200 brings the file; any other status is a refusal, even one such as 206 that carries
    // some bytes.
    if (response.statusCode() != 200) {
        lastDownloadFailure_ = DownloadFailure{response.statusCode(), response.statusText(), std::nullopt};
        const QString text =
            QStringLiteral("%1 - %2").arg(QString::number(response.statusCode()), response.statusText());
        Log::error([&] { return QStringLiteral("file download refused: %1").arg(text); });
        if (ErrorAlertPort* alerts = ErrorAlertPort::current(); alerts && alert)
            alerts->showError(text);
        // The answer's bytes are dropped; whoever waits for the download hears that it ended.
        updateState(StateLinkOnly, 0);
        return;
    }
    const QByteArray& body = response.body();
    // setMaxBodySize covers a body that is too long, so this catches one that ended early.
    if (body.size() != qsizetype(length_)) {
        const UrlError short_(UrlError::BadServerResponse, QStringLiteral("%1 of %2 bytes received")
                                                              .arg(QString::number(body.size()), QString::number(length_)));
        lastDownloadFailure_ = DownloadFailure{0, QString(), short_};
        downloadFailed(short_.description(), alert);
        return;
    }
    // Sets the count back to 0 before the body is added. appendDataForReceiving starts from
    // completedLength_, so an old count would make it take too little.
    updateState(StateTransferring, 0);
    appendDataForReceiving(body);
    updateState(StateDone, length_);
}

void FileTransfer::downloadFailed(const QString& text, bool alert)
{
    Log::error([&] { return QStringLiteral("file download failed: %1").arg(text); });
    if (ErrorAlertPort* alerts = ErrorAlertPort::current(); alerts && alert)
        alerts->showError(text);
    // Back to StateLinkOnly, where updateState drops any bytes received and downloadLink() accepts
    // another try.
    updateState(StateLinkOnly, 0);
}
