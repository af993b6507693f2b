/*
 * Puts a file transfer into words for its balloon and for the log. The texts are looked up once
 * into a plain struct; after that the status and log methods work from this copy and their
 * arguments, and the log line is built around the status text.
 */
#include "model/FileTransferTexts.h"

#include "foundation/FileTypes.h"
#include "foundation/Localized.h"
#include "foundation/Util.h"
#include "model/FileTransfer.h"

#include <algorithm>
#include <limits>

namespace {

// Sizes above the signed range would read as negative.
QString sizeText(std::uint32_t bytes)
{
    // Clamped before the cast: 3000000000 bytes are formatted as 2147483647, where a bare cast
    // would give -1294967296.
    return FormatFileSize(static_cast<std::int32_t>(std::min<std::uint32_t>(
        bytes, static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max()))));
}

QString filled(QString format, const QString& size)
{
    // The format is taken by value because replace edits in place; the stored text keeps its %@
    // for the next call.
    return format.replace(QLatin1String("%@"), size);
}

} // namespace

FileTransferTexts FileTransferTexts::localized()
{
    FileTransferTexts t;
    // The leading :: is needed: inside this member the bare name finds the method itself, which
    // takes no arguments.
    t.file = ::localized("label.file", "File:");
    t.connecting = ::localized("format.ft.connecting", "Connecting...  %@");
    t.requestedOut = ::localized("format.ft.requested.out", "Requesting...  %@");
    t.requestedIn = ::localized("format.ft.requested.in", "Incoming request... %@");
    t.declined = ::localized("format.ft.declined", "Declined - %@");
    t.finishing = ::localized("format.ft.finishing", "Finishing...  %@");
    t.sent = ::localized("format.ft.sent", "Sent - %@");
    t.received = ::localized("format.ft.received", "Received - %@");
    t.failed = ::localized("format.ft.failed", "Failed - %@");
    return t;
}

QString FileTransferTexts::statusDescription(std::int32_t state, bool outgoing, std::uint32_t length,
                                             std::uint32_t completedLength) const
{
    const QString size = sizeText(length);
    switch (state) {
    case FileTransfer::StateConnecting:
        return filled(connecting, size);
    case FileTransfer::StateRequested:
        return filled(outgoing ? requestedOut : requestedIn, size);
    case FileTransfer::StateDeclined:
        return filled(declined, size);
    case FileTransfer::StateTransferring:
        // All bytes counted while the state is not yet done reads as finishing; until then the
        // text is the completed size, a slash and the full size.
        if (completedLength == length)
            return filled(finishing, size);
        return QStringLiteral("%1 / %2").arg(sizeText(completedLength), size);
    case FileTransfer::StateDone:
        return filled(outgoing ? sent : received, size);
    case FileTransfer::StateFailed:
        return filled(failed, size);
    case FileTransfer::StateLinkOnly:
        return size;
    default:
        // A state number outside the enum gives an empty text, not a null one.
        return QString(QLatin1String(""));
    }
}

QString FileTransferTexts::logText(const QString& fileName, std::int32_t state, bool outgoing,
                                   std::uint32_t length, std::uint32_t completedLength,
                                   const QString& linkUrl) const
{
    return QStringLiteral("%1 %2 (%3)\n%4]")
        .arg(file, fileName, statusDescription(state, outgoing, length, completedLength), linkUrl);
}
