#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QFileDevice;

// Writes that are done only once the bytes are on disk. A full disk can make a buffered write,
// or even QSaveFile's commit, look fine and leave an empty file; here every step is checked.
class DurableFile {
public:
    // Writes the bytes to a private temporary file beside the path, flushes and syncs it, checks
    // its size, then renames it over the old file and syncs the folder. The new file is readable
    // and writable by the owner only, whatever the umask. On any failure the old file stays as it
    // was, the failure is logged with the path, and the answer is false (the reason in *why). A
    // file that could not be read for lack of permission (DeniedFile) is never written over.
    static bool write(const QString& path, const QByteArray& data, QString* why = nullptr);
    // The same for a file made of pieces, written one after the other; each piece is let go once
    // written, so a large file is never held twice.
    static bool write(const QString& path, std::vector<QByteArray>&& pieces, QString* why = nullptr);

    // Appends bytes to the file being written; false once a write failed (the reason is kept).
    using Put = std::function<bool(const QByteArray&)>;
    enum class Produced {
        Done,
        Failed,    // the reason in *reason, logged like a failed write
        Abandoned, // the caller writes the file another way: nothing is logged
    };
    // The same for a file whose producer hands its bytes over as it makes them, so a large file is
    // never held whole. On anything but Done the old file stays as it was and the answer is false.
    static bool write(const QString& path,
                      const std::function<Produced(const Put& put, QString* reason)>& produce,
                      QString* why = nullptr);

    class Stream;

    // Removes the temporaries a write of the path left when the program was killed halfway; for
    // a start, before anything writes the path.
    static void removeLeftovers(const QString& path);

    // For a file written piece by piece: starts putting the bytes written so far on disk, without
    // waiting, so the sync at its end waits for the last of them only. Durability is still sync's.
    static void startWriteBack(QFileDevice& file);
    // For a file written piece by piece: flushes and syncs it and checks it holds size bytes.
    static bool sync(QFileDevice& file, qint64 size, QString* why);
    // Makes a rename inside the folder last across a crash.
    static bool syncFolder(const QString& folder, QString* why);
};

// A file written over several turns: its bytes go to the private temporary beside the path as
// they are made, so they are never held whole, and commit() puts it in place as write() does.
// Dropped without a commit, it leaves the old file as it was.
class DurableFile::Stream {
public:
    explicit Stream(const QString& path);
    ~Stream();
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;

    const QString& path() const { return path_; }
    // False once anything failed; the reason comes with commit().
    bool put(const QByteArray& bytes);
    bool failed() const { return !ok_; }
    bool commit(QString* why = nullptr);

private:
    void close();

    QString path_;
    QString target_;
    QString folder_;
    QByteArray temporary_;
    int fd_ = -1;
    bool ok_ = false;
    bool quiet_ = false; // a failure already told
    QString reason_;
    QByteArray chunk_;
    qint64 size_ = 0;
};
