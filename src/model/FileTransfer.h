#pragma once

#include "model/InstantMessage.h"
#include "platform/core/Lifetime.h"
#include "platform/core/Notice.h"
#include "platform/net/UrlError.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QSet>
#include <QString>
#include <QUrl>

#include <cstdint>
#include <memory>
#include <optional>

class FileTransferPort;
class HttpRequest;
class QFileInfo;
class QIODevice;
class QTemporaryFile;
class HttpResponse;
class MessageChat;

// Posted at once, with the transfer as object, on every state update (also an unchanged one).
inline constexpr Notice<> FileTransferStateChangeNotification("PelluneFileTransferStateChange");
// Posted at once, with the transfer as object, when the link is set or the link flag changes.
inline constexpr Notice<> FileTransferLinkChangeNotification("PelluneFileTransferLinkChange");

// A message that carries a file: one the user sends, one a contact offers directly, or one
// that arrives as a link to download. It keeps the transfer's state and progress, streams
// incoming bytes into a hidden file in "ft_docs" until they are complete (in memory only when
// that file cannot be made), and saves complete files there under a plain name of their own.
// Main thread only.
class FileTransfer : public InstantMessage {
public:
    enum State : std::int32_t {
        StateConnecting = 0, // a file channel is being opened; a new outgoing transfer
        StateRequested = 1,  // waits for the peer's answer, or an offer waits for the user
        StateDeclined = 2,
        StateTransferring = 3,
        StateDone = 4,
        StateFailed = 5,
        StateLinkOnly = 6, // known by its link, bytes not kept
    };

    // The folder of saved files, in the documents folder.
    static QString folderName();
    // Received bytes are reserved up front only up to this size; an announced length is the
    // peer's word, not a promise.
    static constexpr qsizetype kMaxReservation = 4 * 1024 * 1024;

    // Plain initialization, for the loader.
    FileTransfer();
    ~FileTransfer() override;

    // An outgoing transfer of the bytes to the chat's contact (or room), saved at once.
    static std::shared_ptr<FileTransfer> initForSendFile(const MessageChat& chat, const QString& fileName,
                                                         const QByteArray& data);
    // An outgoing transfer of a file on disk (a video), copied into the saved files piece by
    // piece; failed when the file cannot be read or copied.
    static std::shared_ptr<FileTransfer>
    initForSendFileFromPath(const MessageChat& chat, const QString& fileName, const QString& sourcePath);
    // An incoming offer, waiting for the user.
    static std::shared_ptr<FileTransfer> initForReceiveFile(const std::shared_ptr<UserAccount>& account,
                                                            const QString& buddyUsername,
                                                            const QString& fileName, std::uint32_t length,
                                                            const QString& transferToken,
                                                            const QString& message);
    // A name for a file the device makes: prefix, local "MMddHHmmss", ".", extension.
    static QString fileName(const QString& prefix, const QString& extension);

    const QString& transferToken() const { return transferToken_; }
    void setTransferToken(const QString& token) { transferToken_ = token; }
    std::uint32_t length() const { return length_; }
    std::uint32_t completedLength() const { return completedLength_; }
    // As sent or announced; the saved file may have another name.
    const QString& fileName() const { return fileName_; }
    std::int32_t state() const { return state_; }
    bool isByLink() const { return byLink_; }
    // Posts the link notice only when the flag changes.
    void setByLink(bool byLink);
    const QString& linkUrl() const { return linkUrl_; }
    // Sets the flag to whether a link is set, marks the record edited, posts the link notice.
    void setLinkURL(const QString& link);
    // "ft_docs/<saved name>", or null while not saved.
    const QString& savedFilePathRelativeToDocRoot() const { return savedFilePath_; }

    // The loader's one call: a transfer that was running when the application stopped is failed
    // (an offer still waits); a saved path that does not name a plain file in "ft_docs" is
    // dropped. Posts nothing and does not mark the record edited.
    void setTransferToken(const QString& token, const QString& fileName, std::uint32_t length,
                          std::uint32_t completedLength, std::int32_t state, const QString& savedFilePath,
                          bool byLink, const QString& linkURL);

    // At start, for a transfer the stop cut short (loaded as failed): a file that holds all of
    // its bytes and that no other record names (its saved file, the bytes it was receiving, or a
    // file saved under its name before its record was written) becomes its saved file and it is
    // done; otherwise it stays failed, with the bytes it had. Marks the record edited, posts
    // nothing.
    void settleAfterStop(const QSet<QString>& savedPathsNamed);
    // The bytes of incoming files that can no longer be completed (at start none can): removed.
    static int removePartialFiles();

    // Upper case; null without one.
    QString extension() const;
    // Null without an extension or a known type.
    QString mimeType() const;
    bool isImage() const;
    bool isAudio() const;
    bool isVideo() const;
    bool isVoiceNote() const;
    bool isDataComplete() const { return state_ == StateDone || isOutgoing(); }
    bool isCurrentlyTransfering() const;

    // The bytes in memory, else the saved file's contents (read on every call), else the bytes
    // received so far, else null.
    QByteArray data() const;
    // The file's bytes to read in pieces: the saved file, or the bytes still in memory; none
    // when there are none. Senders use it so that a large file never sits in memory whole.
    std::unique_ptr<QIODevice> openForReading() const;
    // The saved file; a complete transfer not yet saved is saved now. Else the web link of a
    // link transfer (not kept); else none.
    QUrl fileUrl();

    QString textForDisplay() const override;
    QString textForChatLog() const override;
    QString localizedStatusDescription() const;

    // Sets state and progress, saves a complete file, posts the state notice; a changed state
    // marks the record edited and stores it on the next run-loop turn.
    void updateState(std::int32_t state, std::uint32_t completedLength);
    // Takes at most the bytes still missing; answers how many it took.
    qsizetype appendDataForReceiving(QByteArrayView bytes);

    // Directly when the settings prefer it and the chat is no room, else by link. Raises what
    // the session raises.
    void doSend();
    // Failures of the calls are logged and shown.
    void acceptReceiveFile();
    void denyReceiveFile();
    // An incoming link transfer forgets its downloaded file (which stays on disk) and is known
    // by its link again; answers false and changes nothing for any other transfer.
    bool clearCache();

    // Downloads the file of an incoming link transfer that is known by its link only. It is
    // received only when the answer is status 200 with exactly the announced length; any other
    // answer fails it with its text (shown to the user) and leaves it known by its link. Answers
    // whether a download started. The download dies with the record.
    bool downloadLink();
    bool isDownloading() const { return download_ != nullptr; }
    // How the last link download failed: an HTTP status other than 200 (statusCode), or a
    // transport failure (error). Cleared when a download starts.
    struct DownloadFailure {
        int statusCode = 0;
        QString statusText;
        std::optional<UrlError> error;
    };
    const std::optional<DownloadFailure>& lastDownloadFailure() const { return lastDownloadFailure_; }
    // While the watcher lives, it tells the user how the running download failed, in place of
    // the transfer's own alert.
    void leaveDownloadAlertsTo(const std::weak_ptr<const void>& watcher) { downloadAlertsWatcher_ = watcher; }

private:
    void answerOffer(void (FileTransferPort::*call)(const std::shared_ptr<FileTransfer>&),
                     const QString& title, const QString& logText);
    static std::shared_ptr<FileTransfer> outgoing(const MessageChat& chat, const QString& fileName);
    void saveFile();
    // A path in the saved files for the file name that nothing takes yet; empty when the folder
    // cannot be made.
    QString freeSavePath(QString* chosenName) const;
    // Whether a file in the saved files could be one saved for this transfer: its name as saved
    // (with a collision number or not) and all of its bytes.
    bool couldBeSavedAs(const QFileInfo& file) const;
    bool takeSavedFile(const QString& path);
    bool saveIncoming(const QString& path);
    qsizetype receivedSize() const;
    void dropReceived();
    void scheduleStore();
    void downloadFinished(const HttpResponse& response, const std::optional<UrlError>& error);
    void downloadFailed(const QString& text, bool alert);
    std::shared_ptr<FileTransfer> self();

    QString transferToken_;
    std::uint32_t length_ = 0;
    std::uint32_t completedLength_ = 0;
    QByteArray data_;
    std::unique_ptr<QTemporaryFile> incoming_; // bytes received so far, until saved
    QString fileName_;
    mutable std::optional<QString> extension_;
    std::int32_t state_ = StateConnecting;
    QString savedFilePath_;
    QUrl fileUrl_;
    bool byLink_ = false;
    QString linkUrl_;
    std::unique_ptr<HttpRequest> download_;
    std::optional<DownloadFailure> lastDownloadFailure_;
    std::weak_ptr<const void> downloadAlertsWatcher_;
    Lifetime lifetime_; // deferred stores die with the record
};
