// Arbitrary text as the name a peer gives the file it offers, through the saving of the received
// file. Twice under one name, the file is saved as two plain, visible files inside the folder of
// received files, with names short enough for the file system.
#include "SessionFuzzSupport.h"

#include "foundation/Util.h"
#include "model/FileTransfer.h"

#include <QDir>
#include <QFileInfo>

namespace {

QString savedPath(const SessionAccounts& accounts, const QString& name)
{
    const QByteArray bytes("abc");
    const auto transfer = FileTransfer::initForReceiveFile(accounts.alice, QStringLiteral("bob"), name,
                                                           bytes.size(), QStringLiteral("tt1"), QString());
    transfer->updateState(FileTransfer::StateTransferring, 0);
    fuzzCheck(transfer->appendDataForReceiving(bytes) == bytes.size());
    transfer->updateState(FileTransfer::StateDone, bytes.size());
    const QString saved = transfer->savedFilePathRelativeToDocRoot();
    fuzzCheck(!saved.isEmpty());
    const QFileInfo file(Util::docPath() + QLatin1Char('/') + saved);
    fuzzCheck(file.isFile() && !file.isSymLink() && file.size() == bytes.size());
    return file.canonicalFilePath();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const SessionAccounts accounts = fuzzSetUpSession();
    const QString folder = Util::docPath() + QLatin1Char('/') + FileTransfer::folderName();
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    const QString canonicalFolder = QFileInfo(folder).canonicalFilePath();

    const QString name = QString::fromUtf8(fuzzBytes(data, size));
    const QString first = savedPath(accounts, name);
    const QString second = savedPath(accounts, name);
    fuzzCheck(first != second);
    for (const QString& path : {first, second}) {
        const QFileInfo file(path);
        fuzzCheck(file.canonicalPath() == canonicalFolder);
        fuzzCheck(!file.fileName().startsWith(QLatin1Char('.')));
        fuzzCheck(file.fileName().toUtf8().size() <= 255);
    }
    QDir(folder).removeRecursively();
    return 0;
}
