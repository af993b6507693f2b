// Cutting arbitrary message text into segments: every text a peer sends is cut this way.
// The first byte picks the service (low four bits, minus one) and how the rest is read: UTF-8
// when bit 0x10 is set (readable seeds such as "4see www.a.b :)"), else raw UTF-16LE units,
// lone surrogates and NULs included.
#include "FuzzSupport.h"

#include "content/EmailSegmentor.h"
#include "content/EmoticonSegment.h"
#include "content/EmoticonSegmentor.h"
#include "content/PhoneSegmentor.h"
#include "content/SameLengthLowercase.h"
#include "content/Splice.h"
#include "content/URLSegment.h"
#include "content/URLSegmentor.h"

#include <QString>

#include <cmath>

namespace {

QString textOf(const uint8_t* data, size_t size)
{
    if ((data[0] & 0x10) != 0)
        return QString::fromUtf8(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    QString text;
    for (size_t i = 1; i + 1 < size; i += 2)
        text += QChar(char16_t(data[i] | (data[i + 1] << 8)));
    return text;
}

bool startsWithMarker(const QString& link)
{
    const QString lower = sameLengthLowercase(link);
    return lower.startsWith(QLatin1String("www.")) || lower.startsWith(QLatin1String("http://")) ||
           lower.startsWith(QLatin1String("https://"));
}

bool isPhoneText(const QString& number)
{
    int digits = 0;
    for (const QChar c : number) {
        if (c.unicode() >= '0' && c.unicode() <= '9')
            ++digits;
        else if (!QStringLiteral("+-. ()").contains(c))
            return false;
    }
    return digits >= 4;
}

// Each piece is well formed for its kind and the pieces, in order, are the text.
void checkCut(const SegmentList& segments, const QString& text, bool emoticons)
{
    qsizetype at = 0;
    bool lastWasText = false;
    for (const std::shared_ptr<Segment>& s : segments) {
        const QString& piece = s->text();
        fuzzCheck(!piece.isEmpty());
        const bool isText = s->kind() == Segment::Kind::Text;
        fuzzCheck(!(isText && lastWasText));
        lastWasText = isText;
        switch (s->kind()) {
        case Segment::Kind::Text:
            break;
        case Segment::Kind::URL: {
            fuzzCheck(startsWithMarker(piece));
            for (const QChar c : piece)
                fuzzCheck(URLSegmentor::isURLCharacter(c.unicode()));
            const auto location = static_cast<const URLSegment&>(*s).location();
            fuzzCheck(!location ||
                      (std::fabs(location->latitude) <= 90 && std::fabs(location->longitude) <= 180));
            break;
        }
        case Segment::Kind::Email:
            fuzzCheck(EmailSegmentor::isValidEmail(piece));
            break;
        case Segment::Kind::Phone:
            fuzzCheck(isPhoneText(piece));
            break;
        case Segment::Kind::Emoticon: {
            fuzzCheck(emoticons);
            const auto& emoticon = *static_cast<const EmoticonSegment&>(*s).emoticon();
            fuzzCheck(!emoticon.image().isNull());
            const qsizetype length = emoticon.doesMatch(text, at);
            fuzzCheck(length > 0);
            at += length;
            continue;
        }
        }
        fuzzCheck(QStringView(text).mid(at, piece.size()) == piece);
        at += piece.size();
    }
    fuzzCheck(at == text.size());
    fuzzCheck(Segment::isPlainTextOnly(segments) == (segments.size() == 1 && lastWasText));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzSetUp();
    if (size == 0)
        return 0;
    const int service = (data[0] & 0x0F) - 1;
    const QString text = textOf(data, size);

    // The lists are built here so the user's emoticon setting plays no part.
    static const SegmentorList all = {std::make_shared<URLSegmentor>(), std::make_shared<EmailSegmentor>(),
                                      std::make_shared<PhoneSegmentor>(),
                                      std::make_shared<EmoticonSegmentor>()};
    checkCut(Splice::splice(text, Splice::regularSegmentors(), service), text, false);
    checkCut(Splice::splice(text, all, service), text, true);
    return 0;
}
