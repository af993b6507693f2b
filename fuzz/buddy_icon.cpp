// Arbitrary bytes as a buddy icon, decoded the ways the client decodes one: the data of an icon
// callback (arriving as Base64, and as whatever text the server sends) and a stored icon.
// Whatever the bytes are, a decoded picture has a size, and Base64 brings the bytes back whole.
#include "SessionFuzzSupport.h"

#include "foundation/DataCodecs.h"
#include "model/Icon.h"
#include "session/BuddyIconEvent.h"

namespace {

void checkShown(const Image& image)
{
    if (!image.isNull())
        fuzzCheck(image.size().width() > 0 && image.size().height() > 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const SessionAccounts accounts = fuzzSetUpSession();
    const QByteArray bytes = fuzzBytes(data, size);

    const BuddyIconEvent event(QStringLiteral("h1"), accounts.alice, QStringLiteral("bob"),
                               DataCodecs::base64EncodedString(bytes));
    fuzzCheck(event.iconData() == bytes);
    checkShown(event.iconImage());

    const BuddyIconEvent asText(QStringLiteral("h2"), accounts.alice, QString(), QString::fromLatin1(bytes));
    checkShown(asText.iconImage());

    const Icon icon(QStringLiteral("h1"), bytes);
    checkShown(icon.image());
    return 0;
}
