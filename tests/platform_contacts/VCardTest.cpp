/*
 * Drives contact cards from raw bytes through parsing, an AddressBookRecord on top of one card,
 * edits on that record, and back to bytes. The central promise is that untouched input comes back
 * byte for byte and that an edit changes just the lines it concerns. VCard tests handle one card
 * at a time. VCardFile tests handle a whole export, where an edited card has to be put back with
 * setCard() before the file is serialized. Most checks parse the written bytes again, so reader
 * and writer have to agree with each other as well as with the literals.
 */
#include "platform/contacts/VCard.h"
#include "platform/contacts/VCardFile.h"
#include "platform/contacts/AddressBookRecord.h"

#include "ContactsTestFiles.h"
#include "ExportedCards.h"
#include "TestSupport.h"

#include <QRgb>
#include <QStringDecoder>

using contactstest::crlf;
using contactstest::foldedBase64;
using ptest::pngData;

namespace {

// A card as a desktop address book writes it: folded lines, escapes, grouped labels, handles as
// IMPP and as X- fields (one of them twice), a picture, and fields nobody here understands.
QByteArray richCard(const QByteArray& photo)
{
    // The order of the fields matters to the tests: handles are expected in the order they first
    // appear here, and X-ICQ has to remain the last handle line because a new handle is looked for
    // right after it. The NOTE is folded inside a word: "g", line end, one space, "oes" must join
    // to "goes", so the reader has to drop the line end and exactly one space.
    return crlf("BEGIN:VCARD\n"
                "VERSION:3.0\n"
                "PRODID:-//Example//Contacts 1.0//EN\n"
                "UID:4f1a-0001\n"
                "N:Doe;Jane;Q.;Dr.;\n"
                "FN:Dr. Jane Q. Doe\n"
                "NICKNAME:JJ\\, the Doe\n"
                "ORG:Acme\\; Sons;Research\n"
                "NOTE:Line one\\nLine two\\, with comma\\\\backslash and a very long tail that g\n"
                " oes on past the fold point\n"
                "EMAIL;TYPE=INTERNET,HOME:jane@home.example\n"
                "item1.EMAIL;TYPE=INTERNET:jane@lab.example\n"
                "item1.X-ABLabel:_$!<Other>!$_\n"
                "EMAIL;TYPE=WORK:jane@acme.example\n"
                "TEL;TYPE=CELL:+1 555 0100\n"
                "TEL;TYPE=HOME,FAX:+1 555 0101\n"
                "item2.TEL:+1 555 0102\n"
                "item2.X-ABLabel:Boat\n"
                "TEL:+1 555 0103\n"
                "IMPP;X-SERVICE-TYPE=Jabber;TYPE=HOME:xmpp:jane@jabber.example\n"
                "X-JABBER;TYPE=HOME:Jane@Jabber.example\n"
                "X-AIM;TYPE=WORK:Jane Doe 77\n"
                "X-GTALK:jane.doe@gmail.com\n"
                "IMPP:aim:goim?screenname=JaneAlt\n"
                "IMPP;X-SERVICE-TYPE=Skype:skype:jane.q\n"
                "X-MSN:jane@live.example\n"
                "X-YAHOO:janeyahoo\n"
                "X-ICQ:12345678\n"
                "X-EVOLUTION-FILE-AS:Doe\\, Jane\n"
                "X-CUSTOM;X-PARAM=\"a:b;c\";other=x:opaque;value\\,kept\n"
                "PHOTO;ENCODING=b;TYPE=PNG:" +
                foldedBase64(photo, 50) +
                "\n"
                "END:VCARD\n");
}

// The parts of an instant message handle that tests compare. The identifier is left out, so
// handles from two separately parsed records are equal when their texts are.
struct Handle {
    QString service, username, label;
};

// Keeps the record's own order, so comparing two of these lists checks the order of the handles as
// well as their content.
QList<Handle> handles(const AddressBookRecord& r)
{
    QList<Handle> out;
    for (const InstantMessageHandle& h : r.instantMessages())
        out.append({h.service, h.username, h.label});
    return out;
}

// Compares exactly, case included. A handle that came back with other capitals therefore fails,
// even though the record itself treats such spellings as the same handle. It has to live in the
// namespace of Handle for the list comparison to find it.
bool operator==(const Handle& a, const Handle& b)
{
    return a.service == b.service && a.username == b.username && a.label == b.label;
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in the same namespace as
// Handle; otherwise a failed comparison would print raw bytes in place of the text.
void PrintTo(const Handle& h, std::ostream* os)
{
    *os << h.service.toStdString() << ":" << h.username.toStdString() << " (" << h.label.toStdString() << ")";
}

// The failed expectation is recorded with the parser's reason but does not stop the test, and the
// result is then empty. Callers either assert on it or dereference it at once, and the latter is
// only valid for input that must parse.
std::optional<VCard> parsed(const QByteArray& data)
{
    QString why;
    auto card = VCard::parse(data, &why);
    EXPECT_TRUE(card.has_value()) << why.toStdString();
    return card;
}

// Splits without unfolding: a continuation stays an entry of its own with its leading space.
// Removing one '\r' lets the same literals match CRLF and LF cards. Data that ends in a line end
// gives a last, empty entry.
QList<QByteArray> physicalLines(const QByteArray& data)
{
    QList<QByteArray> out = data.split('\n');
    for (QByteArray& l : out) {
        if (l.endsWith('\r'))
            l.chop(1);
    }
    return out;
}

} // namespace

TEST(VCard, DesktopCardReadsAndWritesBackByteForByte)
{
    const QByteArray photo = pngData(40, 30, qRgb(200, 30, 30));
    const QByteArray bytes = richCard(photo);
    const auto card = parsed(bytes);
    ASSERT_TRUE(card);
    EXPECT_EQ(card->version(), QStringLiteral("3.0"));
    // Nothing was edited, so folds, escapes, parameter order and the unknown X- fields all have to
    // come out as they were. A writer that rebuilt lines from decoded values would fail here.
    EXPECT_EQ(card->serialize(), bytes);

    // The record reads its fields from the parsed card; the checks below cover that decoding,
    // which the byte comparison above says nothing about.
    const AddressBookRecord r(*card, QStringLiteral("jane.vcf"));
    EXPECT_EQ(r.uid(), QStringLiteral("4f1a-0001"));
    EXPECT_EQ(r.firstName(), QStringLiteral("Jane"));
    EXPECT_EQ(r.lastName(), QStringLiteral("Doe"));
    EXPECT_EQ(r.compositeName(), QStringLiteral("Dr. Jane Q. Doe"));
    EXPECT_EQ(r.nickname(), QStringLiteral("JJ, the Doe"));
    // Only an unescaped semicolon separates parts of ORG: "Acme\; Sons;Research" is the
    // organisation "Acme; Sons" followed by the unit "Research", and the unit is not part of
    // organization().
    EXPECT_EQ(r.organization(), QStringLiteral("Acme; Sons"));
    EXPECT_EQ(
        card->property(QStringLiteral("note"))->textValue(),
        QStringLiteral("Line one\nLine two, with comma\\backslash and a very long tail that goes on past "
                       "the fold point"));
    // Inside quotes, ':' and ';' are ordinary characters. A reader that split at the first colon
    // would end the parameter at "a" and start the value too early. The parameter name, too, is
    // matched without regard to case.
    EXPECT_EQ(card->property(QStringLiteral("X-CUSTOM"))->parameterValues(QStringLiteral("x-param")),
              QStringList{QStringLiteral("a:b;c")});

    QStringList emails, emailLabels, phones, phoneLabels;
    for (const LabeledValue& v : r.emails()) {
        emails << v.value;
        emailLabels << v.label;
    }
    for (const LabeledValue& v : r.phoneNumbers()) {
        phones << v.value;
        phoneLabels << v.label;
    }
    EXPECT_EQ(emails, (QStringList{"jane@home.example", "jane@lab.example", "jane@acme.example"}));
    // INTERNET says nothing about the place and is ignored, so "INTERNET,HOME" gives "home". The
    // second label comes from the X-ABLabel line that shares the group item1, with the _$!< >!$_
    // wrapping removed and the word in lower case.
    EXPECT_EQ(emailLabels, (QStringList{"home", "other", "work"}));
    EXPECT_EQ(phones, (QStringList{"+1 555 0100", "+1 555 0101", "+1 555 0102", "+1 555 0103"}));
    // CELL reads as "mobile", HOME together with FAX as "home fax", the grouped custom label is
    // taken as written, and a number without type or label has an empty one.
    EXPECT_EQ(phoneLabels, (QStringList{"mobile", "home fax", "Boat", ""}));

    // The Jabber handle is there as IMPP and as X-JABBER: one handle. Google Talk is Jabber.
    const QList<Handle> expected = {
        {"Jabber", "jane@jabber.example", "home"},
        {"AIM", "Jane Doe 77", "work"},
        {"Jabber", "jane.doe@gmail.com", ""},
        {"AIM", "JaneAlt", ""},
        {"Skype", "jane.q", ""},
        {"MSN", "jane@live.example", ""},
        {"Yahoo", "janeyahoo", ""},
        {"ICQ", "12345678", ""},
    };
    EXPECT_EQ(handles(r), expected);
    EXPECT_EQ(r.imageData(), photo);
    // Reading must not count as a change, even though the record merges duplicates and translates
    // labels on the way.
    EXPECT_FALSE(r.hasUnsavedChanges());
}

TEST(VCard, EditingKeepsEveryUntouchedLine)
{
    const QByteArray bytes = richCard(pngData(8, 8, qRgb(0, 0, 255)));
    AddressBookRecord r(*parsed(bytes), QStringLiteral("jane.vcf"));
    // Removal goes by the record's identifier, not by list position, so the identifier is looked
    // up by user name first. If the name were not found, -1 would be passed and the assertion
    // below would stop the test.
    int jabber = -1;
    for (const InstantMessageHandle& h : r.instantMessages()) {
        if (h.username == QLatin1String("jane@jabber.example"))
            jabber = h.identifier;
    }
    ASSERT_TRUE(r.removeInstantMessage(jabber));
    EXPECT_FALSE(r.removeInstantMessage(jabber));
    // The label equals the service, so it is not written. That is why the handle read back further
    // down has an empty label.
    const int fb = r.addInstantMessage(QStringLiteral("facebook"), QStringLiteral("jane.fb"),
                                       QStringLiteral("facebook"));
    // The same handle again, in other case and spacing, is no second entry.
    EXPECT_EQ(r.addInstantMessage(QStringLiteral("AIM"), QStringLiteral("janedoe77"), QString()),
              r.instantMessages()[0].identifier);
    EXPECT_TRUE(r.hasUnsavedChanges());

    const QByteArray written = r.card().serialize();
    const auto again = parsed(written);
    ASSERT_TRUE(again);
    const AddressBookRecord back(*again, QStringLiteral("jane.vcf"));
    const QList<Handle> now = handles(back);
    // Eight handles minus the removed one plus the new one. The repeated AIM handle must not raise
    // this to nine, and the size is asserted because positions 0 and 7 are read next.
    ASSERT_EQ(now.size(), 8);
    EXPECT_EQ(now[0], (Handle{"AIM", "Jane Doe 77", "work"}));
    EXPECT_EQ(now[7], (Handle{"facebook", "jane.fb", ""}));
    EXPECT_GT(fb, 0);

    // Every line but the two forms of the removed handle is still there, in order; the new one
    // is written after the last handle.
    QList<QByteArray> before = physicalLines(bytes);
    // One handle stood on two lines, and both must go. If the X-JABBER line stayed behind, the
    // removed handle would be back the next time the card is read.
    before.removeAll("IMPP;X-SERVICE-TYPE=Jabber;TYPE=HOME:xmpp:jane@jabber.example");
    before.removeAll("X-JABBER;TYPE=HOME:Jane@Jabber.example");
    QList<QByteArray> after = physicalLines(written);
    const qsizetype added = after.indexOf("IMPP;X-SERVICE-TYPE=facebook:xmpp:jane.fb");
    // This also proves that the new line exists: a missing one gives -1, while the right side is
    // never below 0, so the removeAt() below cannot get a negative index.
    ASSERT_EQ(added, after.indexOf("X-ICQ:12345678") + 1);
    after.removeAt(added);
    EXPECT_EQ(after, before);
}

TEST(VCard, Version4CardWithLineFeedsAndDataUrls)
{
    const QByteArray photo = pngData(5, 5, qRgb(1, 2, 3));
    // Built without crlf(), so the card has bare line feeds, and the writer has to keep to them
    // for the lines it adds as well.
    const QByteArray bytes = "BEGIN:VCARD\n"
                             "VERSION:4.0\n"
                             "FN:Ann Other\n"
                             "TEL;VALUE=uri;TYPE=\"cell,voice\":tel:+1-555-0199\n"
                             "EMAIL:ann@example.org\n"
                             "PHOTO:data:image/png;base64," +
                             photo.toBase64() +
                             "\n"
                             "END:VCARD\n";
    AddressBookRecord r(*parsed(bytes), QStringLiteral("ann.vcf"));
    EXPECT_EQ(r.card().serialize(), bytes);
    ASSERT_EQ(r.phoneNumbers().size(), 1);
    // The value is a URI, and the "tel:" scheme is not part of the number. The quoted TYPE holds
    // two values, "cell" and "voice", of which "cell" gives the label "mobile".
    EXPECT_EQ(r.phoneNumbers()[0].value, QStringLiteral("+1-555-0199"));
    EXPECT_EQ(r.phoneNumbers()[0].label, QStringLiteral("mobile"));
    EXPECT_TRUE(r.emails()[0].label.isEmpty());
    EXPECT_EQ(r.imageData(), photo);

    r.addInstantMessage(QStringLiteral("AIM"), QStringLiteral("Ann O"), QStringLiteral("Work"));
    const QByteArray newPhoto = pngData(6, 6, qRgb(9, 9, 9));
    r.setImageData(newPhoto);
    const QByteArray written = r.card().serialize();
    EXPECT_FALSE(written.contains('\r')); // the file's own line ends
    // Version 4.0 gets an IMPP line with a URI, so the space in "Ann O" is written as %20, and the
    // label "Work" becomes the lower-case parameter TYPE=work.
    EXPECT_TRUE(written.contains("\nIMPP;X-SERVICE-TYPE=AIM;TYPE=work:aim:Ann%20O\n")) << written.constData();
    EXPECT_FALSE(written.contains("X-AIM"));
    EXPECT_TRUE(written.contains("\nPHOTO:data:image/png;base64,"));
    const AddressBookRecord back(*parsed(written), QStringLiteral("ann.vcf"));
    EXPECT_EQ(handles(back), (QList<Handle>{{"AIM", "Ann O", "work"}}));
    EXPECT_EQ(back.imageData(), newPhoto);
}

TEST(VCard, Version21QuotedPrintableAndBareParameters)
{
    // These bytes are no real picture, so the check on imageData() covers the decoding alone. 300
    // bytes make 400 Base64 characters, which the card spreads over two lines of 200.
    const QByteArray photo = QByteArray(300, '\x5A');
    // Three 2.1 forms that later versions write differently: types without "TYPE=", a
    // quoted-printable line ended by a bare '=' and continued without a leading space, and Base64
    // that starts on the line after the colon and ends at a blank line.
    const QByteArray bytes = crlf("BEGIN:VCARD\n"
                                  "VERSION:2.1\n"
                                  "N;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:M=C3=BCller;J=C3=BCrgen\n"
                                  "FN;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:J=C3=BCrgen M=C3=BC=\n"
                                  "ller\n"
                                  "TEL;CELL;VOICE:+49 170 000\n"
                                  "X-JABBER;HOME:juergen@example.de\n"
                                  "PHOTO;ENCODING=BASE64;TYPE=JPEG:\n"
                                  "  " +
                                  photo.toBase64().left(200) +
                                  "\n"
                                  "  " +
                                  photo.toBase64().mid(200) +
                                  "\n"
                                  "\n"
                                  "END:VCARD\n");
    AddressBookRecord r(*parsed(bytes), QStringLiteral("j.vcf"));
    // =C3=BC are the two UTF-8 bytes of "ü", so the bytes have to be collected before the charset
    // is applied; decoding each one alone would give two wrong letters.
    EXPECT_EQ(r.firstName(), QStringLiteral("Jürgen"));
    EXPECT_EQ(r.lastName(), QStringLiteral("Müller"));
    EXPECT_EQ(r.compositeName(), QStringLiteral("Jürgen Müller"));
    EXPECT_EQ(r.phoneNumbers()[0].label, QStringLiteral("mobile"));
    EXPECT_EQ(handles(r), (QList<Handle>{{"Jabber", "juergen@example.de", "home"}}));
    EXPECT_EQ(r.imageData(), photo);

    // 2.1 reads ASCII unless told: a new handle with other letters says its charset.
    r.addInstantMessage(QStringLiteral("AIM"), QStringLiteral("Jürg Ä"), QString());
    const QByteArray written = r.card().serialize();
    EXPECT_TRUE(written.contains("\r\nX-AIM;CHARSET=UTF-8:J\xC3\xBCrg \xC3\x84\r\n"));
    // The edit elsewhere in the card must leave the FN line alone, including the place of its soft
    // line break.
    EXPECT_TRUE(
        written.contains("FN;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:J=C3=BCrgen M=C3=BC=\r\nller\r\n"));
    const AddressBookRecord back(*parsed(written), QStringLiteral("j.vcf"));
    EXPECT_EQ(back.instantMessages().last().username, QStringLiteral("Jürg Ä"));
    EXPECT_EQ(back.compositeName(), QStringLiteral("Jürgen Müller"));
}

TEST(VCard, MalformedCardsAreRefusedWithAReason)
{
    // The array form keeps the size known. Made from a plain pointer, the QByteArray would end at
    // the first zero byte and the binary case would turn into a merely cut-off card; sizeof minus
    // one keeps the zeros and drops the terminator.
    static const char kBinary[] = "BEGIN:VCARD\nFN:\0\0\nEND:VCARD\n";
    // The NOTE value alone fills the limit, and the lines around it take the data 28 bytes past
    // it.
    const QByteArray big = "BEGIN:VCARD\nNOTE:" + QByteArray(VCard::kMaxBytes, 'x') + "\nEND:VCARD\n";
    const struct {
        const char* what;
        QByteArray data;
    } cases[] = {
        {"empty", ""},
        {"blank lines only", "\r\n\r\n  \r\n"},
        {"not a card", "hello world\n"},
        {"no BEGIN", "FN:Jane\nEND:VCARD\n"},
        {"cut short", "BEGIN:VCARD\nVERSION:3.0\nFN:Jane\n"},
        {"only a nested card", "BEGIN:VCARD\nBEGIN:VCARD\nFN:A\nEND:VCARD\n"},
        {"two cards, where one is asked for", "BEGIN:VCARD\nFN:A\nEND:VCARD\nBEGIN:VCARD\nFN:B\nEND:VCARD\n"},
        {"binary", QByteArray(kBinary, sizeof(kBinary) - 1)},
        {"too large", big},
    };
    for (const auto& c : cases) {
        // Declared inside the loop, so a reason left over from the previous case cannot pass for
        // this one's.
        QString why;
        EXPECT_FALSE(VCard::parse(c.data, &why).has_value()) << c.what;
        EXPECT_FALSE(why.isEmpty()) << c.what;
    }
    // Leniencies that lose nothing: a byte-order mark, lower-case keywords, a stray ";;".
    QString why;
    // The literal is split after the byte-order mark on purpose: a hex escape takes in every hex
    // digit that follows, so "\xBF" joined to "begin" would swallow the letters "be".
    const auto ok = VCard::parse("\xEF\xBB\xBF"
                                 "begin:vcard\nFN;;TYPE=x:Jane\nend:vcard\n",
                                 &why);
    ASSERT_TRUE(ok.has_value()) << why.toStdString();
    EXPECT_EQ(AddressBookRecord(*ok, QString()).compositeName(), QStringLiteral("Jane"));
}

TEST(VCard, NewValuesAreEscapedAndFoldedOnCharacterBoundaries)
{
    // The first three characters take 2, 3 and 4 bytes in UTF-8, and twelve repeats put them at
    // shifting distances from the fold points. The text also holds each character that needs an
    // escape: comma, semicolon, backslash and line break.
    const QString text = QStringLiteral("ü€😀, semi; back\\slash\nnew line ").repeated(12);
    VCard card;
    // The property takes its value already escaped and encoded, so the caller has to run
    // escapeText() first. The parameter value is passed plain, and the writer has to quote it
    // because of its semicolon.
    card.append(VCardProperty(QString(), QStringLiteral("NOTE"),
                              {{QStringLiteral("X-K"), {QStringLiteral("a;b")}}},
                              VCardProperty::escapeText(text).toUtf8()));
    const QByteArray written = card.serialize();
    const QList<QByteArray> lines = physicalLines(written);
    int continued = 0;
    for (const QByteArray& l : lines) {
        if (l.isEmpty())
            continue; // after the last line end
        // size() counts bytes, not characters, and includes the leading space of a continuation
        // but not the line end.
        EXPECT_LE(l.size(), 75);
        // Each line gets a fresh decoder, so it must be valid UTF-8 by itself. If a fold cut a
        // character in two, its remaining bytes would follow the space on the next line and count
        // as an error there.
        QStringDecoder utf8(QStringDecoder::Utf8);
        // Qt decodes when the result is converted to a QString, so this has to happen before
        // hasError() is asked.
        const QString decoded = utf8(l);
        EXPECT_FALSE(decoded.isEmpty());
        EXPECT_FALSE(utf8.hasError()) << l.constData();
        continued += l.startsWith(' ') ? 1 : 0;
    }
    // The value is roughly 500 bytes long. With 75 bytes on the first line and 74 new ones on each
    // further line, at least six continuations are needed.
    EXPECT_GT(continued, 5);
    const auto back = parsed(written);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->property(QStringLiteral("NOTE"))->textValue(), text);
    EXPECT_EQ(back->property(QStringLiteral("NOTE"))->parameterValues(QStringLiteral("X-K")),
              QStringList{QStringLiteral("a;b")});
}

TEST(VCard, InstantMessageUrlsAndServiceNames)
{
    // A null service means that the line must give no handle at all. Elsewhere the scheme or
    // X-SERVICE-TYPE leads to the service: GoogleTalk ends up as Jabber, and an unknown scheme
    // such as sip serves as the name itself. The user name may sit in the path, in a query field,
    // or be the whole query, as in "sendIM?yuser"; a trailing "?message" is dropped.
    const struct {
        const char* line;
        const char* service;
        const char* username;
    } cases[] = {
        {"IMPP:xmpp:a@b.example", "Jabber", "a@b.example"},
        {"IMPP:xmpp:a@b.example?message", "Jabber", "a@b.example"},
        {"IMPP:aim:goim?screenname=Jane%20Doe", "AIM", "Jane Doe"},
        {"IMPP:ymsgr:sendIM?yuser", "Yahoo", "yuser"},
        {"IMPP:msnim:chat?contact=m@live.example", "MSN", "m@live.example"},
        {"IMPP:icq:123456", "ICQ", "123456"},
        {"IMPP;X-SERVICE-TYPE=GoogleTalk:xmpp:g@gmail.com", "Jabber", "g@gmail.com"},
        {"IMPP;X-SERVICE-TYPE=MySpace:myspaceim:spacey", "myspace", "spacey"},
        {"IMPP;X-SERVICE-TYPE=Facebook:xmpp:-100@chat.facebook.com", "facebook", "-100@chat.facebook.com"},
        {"IMPP:sip:x@y.example", "sip", "x@y.example"},
        {"X-GOOGLE-TALK:g2@gmail.com", "Jabber", "g2@gmail.com"},
        {"X-SKYPE-USERNAME:sky", "Skype", "sky"},
        {"IMPP:", nullptr, nullptr},
        {"X-AIM:", nullptr, nullptr},
    };
    for (const auto& c : cases) {
        const QByteArray bytes = QByteArray("BEGIN:VCARD\nVERSION:3.0\n") + c.line + "\nEND:VCARD\n";
        const AddressBookRecord r(*parsed(bytes), QString());
        const auto found = r.instantMessages();
        if (c.service == nullptr) {
            EXPECT_TRUE(found.isEmpty()) << c.line;
            continue;
        }
        // Asserted rather than expected, because the next two lines read the first element.
        ASSERT_EQ(found.size(), 1) << c.line;
        EXPECT_EQ(found[0].service, QString::fromUtf8(c.service)) << c.line;
        EXPECT_EQ(found[0].username, QString::fromUtf8(c.username)) << c.line;
    }

    // Whatever we write reads back as the same handle, in every version.
    const QStringList services = {"AIM",     "Jabber",   "ICQ",      "MSN", "Yahoo",
                                  "myspace", "sametime", "facebook", "QQ"};
    // The user name holds characters that separate parts in a card (';' and ',') or in a URL ('?',
    // '%', '&', '='). Whichever form a version uses for a service, the right escaping has to be
    // applied and undone exactly once.
    for (const char* version : {"2.1", "3.0", "4.0"}) {
        AddressBookRecord r;
        VCard card(QString::fromLatin1(version));
        r = AddressBookRecord(card, QString());
        for (const QString& s : services)
            r.addInstantMessage(s, QStringLiteral("odd user;name,with?%&=stuff ") + s, QString());
        const AddressBookRecord back(*parsed(r.card().serialize()), QString());
        const auto found = back.instantMessages();
        ASSERT_EQ(found.size(), services.size()) << version << r.card().serialize().constData();
        for (qsizetype i = 0; i < services.size(); ++i) {
            EXPECT_EQ(found[i].service, services[i]) << version;
            EXPECT_EQ(found[i].username, QStringLiteral("odd user;name,with?%&=stuff ") + services[i])
                << version;
        }
    }
}

TEST(VCard, CustomLabelsTravelWithTheirHandleAndLeaveWithIt)
{
    // The group name item1 is already in use by the e-mail address, so the new labelled handle has
    // to take item2; sharing item1 would tie "Lab" and "Studio" to both lines.
    AddressBookRecord r(*parsed("BEGIN:VCARD\nVERSION:3.0\nFN:X\nitem1.EMAIL:x@y\nitem1.X-ABLabel:Lab\n"
                                "END:VCARD\n"),
                        QString());
    const int id =
        r.addInstantMessage(QStringLiteral("Jabber"), QStringLiteral("x@y"), QStringLiteral("Studio"));
    EXPECT_EQ(r.instantMessages()[0].label, QStringLiteral("Studio"));
    // A label equal to the service says nothing and is not written; the next handle goes after
    // the label line of the last one.
    r.addInstantMessage(QStringLiteral("AIM"), QStringLiteral("xy"), QStringLiteral("aim"));
    EXPECT_TRUE(r.card().serialize().contains("\nitem2.X-JABBER:x@y\nitem2.X-ABLabel:Studio\nX-AIM:xy\n"));
    ASSERT_TRUE(r.removeInstantMessage(id));
    const QByteArray written = r.card().serialize();
    // The label line goes together with its handle. Left behind, item2.X-ABLabel would label
    // nothing and could attach itself to a later entry of that group.
    EXPECT_FALSE(written.contains("item2"));
    EXPECT_TRUE(written.contains("item1.X-ABLabel:Lab"));
}

TEST(VCard, NewCardNamesAndNicknames)
{
    AddressBookRecord r;
    EXPECT_FALSE(r.uid().isEmpty());
    EXPECT_TRUE(r.hasUnsavedChanges());
    // Semicolons separate the parts of N and commas separate nicknames. Unless they are escaped,
    // "O'Neil; Jr" would come back as "O'Neil" with " Jr" in the next part.
    r.setName(QStringLiteral("Mary"), QStringLiteral("O'Neil; Jr"));
    r.setNickname(QStringLiteral("Mo, Mo"));
    EXPECT_EQ(r.compositeName(), QStringLiteral("Mary O'Neil; Jr"));
    const AddressBookRecord back(*parsed(r.card().serialize()), QString());
    EXPECT_EQ(back.firstName(), QStringLiteral("Mary"));
    EXPECT_EQ(back.lastName(), QStringLiteral("O'Neil; Jr"));
    EXPECT_EQ(back.nickname(), QStringLiteral("Mo, Mo"));
    EXPECT_EQ(back.compositeName(), QStringLiteral("Mary O'Neil; Jr"));
    // A formatted name somebody chose stays when the names change.
    AddressBookRecord chosen(*parsed("BEGIN:VCARD\nN:Roe;Rich\nFN:Dick\nEND:VCARD\n"), QString());
    // "Dick" is not what the names Rich and Roe would give, so it counts as chosen and stays. In
    // the new card above, the formatted name came from the names that were set.
    chosen.setName(QStringLiteral("Richard"), QStringLiteral("Roe"));
    EXPECT_EQ(chosen.compositeName(), QStringLiteral("Dick"));
    EXPECT_EQ(chosen.firstName(), QStringLiteral("Richard"));
    // Without any name the organisation, then the nickname, name the card.
    EXPECT_EQ(AddressBookRecord(*parsed("BEGIN:VCARD\nORG:Acme;Dept\nNICKNAME:Ace\nEND:VCARD\n"), QString())
                  .compositeName(),
              QStringLiteral("Acme"));
    EXPECT_EQ(AddressBookRecord(*parsed("BEGIN:VCARD\nNICKNAME:Ace\nEND:VCARD\n"), QString()).compositeName(),
              QStringLiteral("Ace"));
}

namespace {

// Values alone, in card order. Labels are dropped, since the file tests ask which numbers belong
// to a person and not of what kind they are.
QStringList phonesOf(const AddressBookRecord& r)
{
    QStringList out;
    for (const LabeledValue& v : r.phoneNumbers())
        out << v.value;
    return out;
}

} // namespace

TEST(VCardFile, ExportsReadCardByCardAndWriteBackByteForByte)
{
    const QByteArray photo = pngData(12, 12, qRgb(20, 120, 220));
    // The last number is how many reports the reader gives, not how many lines it passed over: the
    // text before and the text after the card make one report together. Unlike VCard::parse(), the
    // file reader accepts a cut-off card as long as a whole one was found.
    const struct {
        const char* what;
        QByteArray bytes;
        QStringList names;
        QStringList firstPhones;
        int skipped;
    } cases[] = {
        {"phone", contactstest::phoneExport(), {"Jürgen Müller", "Ada Okafor"}, {"+49 170 1234567"}, 0},
        {"desktop", contactstest::desktopExport(photo), {"Kenji Nakamura", "Beatriz Silva"}, {"+81 3-1234-5678"}, 0},
        // The nested assistant is part of the person's card, not a person, and not its phone.
        {"mail", contactstest::mailExport(photo), {"Maja Lindqvist"}, {"+46 8 123 456"}, 0},
        {"mail client", contactstest::mailClientExport(), {"Priya Raman", "Tomás Ortega"}, {"+91 98450 12345"}, 1},
        {"lines outside cards", "intro text\r\nBEGIN:VCARD\r\nFN:A\r\nEND:VCARD\r\ntrailing", {"A"}, {}, 1},
        {"a card cut short after one that is whole",
         "BEGIN:VCARD\nFN:A\nEND:VCARD\nBEGIN:VCARD\nFN:B\n", {"A"}, {}, 1},
    };
    for (const auto& c : cases) {
        QString why;
        QStringList skipped;
        const auto file = VCardFile::parse(c.bytes, &why, &skipped);
        ASSERT_TRUE(file.has_value()) << c.what << ": " << why.toStdString();
        QStringList names;
        for (const VCard& card : file->cards())
            names << AddressBookRecord(card, QString()).compositeName();
        EXPECT_EQ(names, c.names) << c.what;
        EXPECT_EQ(phonesOf(AddressBookRecord(file->cards().first(), QString())), c.firstPhones) << c.what;
        EXPECT_EQ(skipped.size(), c.skipped) << c.what << ": " << skipped.join(QLatin1Char('|')).toStdString();
        // Holds for the skipped parts too: text outside the cards and the unfinished card have to
        // be written back in place.
        EXPECT_EQ(file->serialize(), c.bytes) << c.what;
    }
}

TEST(VCardFile, SoftLineBreakBeforeABlankLineEndsTheValueAndAnEditKeepsTheNextProperty)
{
    const QByteArray bytes = contactstest::phoneExport();
    auto file = VCardFile::parse(bytes, nullptr);
    ASSERT_TRUE(file.has_value());
    AddressBookRecord juergen(file->cards().first(), QStringLiteral("phone.vcf"));
    // The note ends at the blank line although the line before it asks to be continued. Otherwise
    // the text after the blank line would be drawn into the note and its property lost, which is
    // why the phone number and the handle are counted as well.
    EXPECT_EQ(juergen.card().property(QStringLiteral("NOTE"))->textValue(), QStringLiteral("Fähre morgen früh"));
    EXPECT_EQ(phonesOf(juergen), QStringList{QStringLiteral("+49 170 1234567")});
    EXPECT_EQ(juergen.instantMessages().size(), 1);

    juergen.addInstantMessage(QStringLiteral("AIM"), QStringLiteral("juergen m"));
    // The record is edited apart from the file, so the file learns of the change only here; the
    // index has to be the one the card was taken from.
    file->setCard(0, juergen.card());
    const QByteArray written = file->serialize();
    // Every line as it was, the new handle after the last one, the other person untouched.
    QByteArray expected = bytes;
    // 38 is the length of the X-JABBER line with its CRLF, so the new line is inserted directly
    // behind it.
    expected.insert(expected.indexOf("X-JABBER;HOME:juergen@jabber.example\r\n") + 38, "X-AIM:juergen m\r\n");
    EXPECT_EQ(written, expected);
    const auto back = VCardFile::parse(written, nullptr);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(phonesOf(AddressBookRecord(back->cards().first(), QString())),
              QStringList{QStringLiteral("+49 170 1234567")});
}

TEST(VCardFile, PictureWithAStrayPaddingCharacterIsRead)
{
    const QByteArray photo = pngData(12, 12, qRgb(20, 120, 220));
    const auto file = VCardFile::parse(contactstest::desktopExport(photo), nullptr);
    ASSERT_TRUE(file.has_value());
    // Compared with the very PNG the export was built from, so a decoder that stops at the padding
    // or adds a byte fails, not just one that returns nothing.
    EXPECT_EQ(AddressBookRecord(file->cards().first(), QString()).imageData(), photo);
    const auto mail = VCardFile::parse(contactstest::mailExport(photo), nullptr);
    ASSERT_TRUE(mail.has_value());
    EXPECT_EQ(AddressBookRecord(mail->cards().first(), QString()).imageData(), photo);
}

TEST(VCardFile, UnreadableLinesAreSkippedNamedAndKept)
{
    // Line numbers in the reports count from 1. In the quote case the colon lies inside the open
    // quote, so it does not start a value. A line with a leading space continues the one before
    // it, and at the start of the file there is none.
    const struct {
        const char* what;
        QByteArray bytes;
        const char* name;
        const char* skipped;
    } cases[] = {
        {"line without value", "BEGIN:VCARD\nFN:Jane\nFN Jane\nEND:VCARD\n", "Jane", "line 3: a line without a value: FN Jane"},
        {"unterminated quote", "BEGIN:VCARD\nX-A;P=\"abc:def\nFN:Jane\nEND:VCARD\n", "Jane",
         "line 2: an unterminated quoted parameter in X-A"},
        {"continuation before any card", " FN:Jane\nBEGIN:VCARD\nFN:Jo\nEND:VCARD\n", "Jo",
         "line 1: 1 lines outside any card"},
        {"stray END", "BEGIN:VCARD\nEND:VEVENT\nFN:Jane\nEND:VCARD\n", "Jane",
         "line 2: END of something other than a card"},
    };
    for (const auto& c : cases) {
        QString why;
        QStringList skipped;
        auto file = VCardFile::parse(c.bytes, &why, &skipped);
        ASSERT_TRUE(file.has_value()) << c.what << ": " << why.toStdString();
        ASSERT_EQ(file->cards().size(), 1) << c.what;
        AddressBookRecord r(file->cards().first(), QString());
        EXPECT_EQ(r.compositeName(), QString::fromUtf8(c.name)) << c.what;
        // The whole list is compared, so one bad line must give exactly one report and the good
        // lines around it none.
        EXPECT_EQ(skipped, QStringList{QString::fromUtf8(c.skipped)}) << c.what;
        // An edit of the card writes the line back where it was.
        r.setNickname(QStringLiteral("Nick"));
        file->setCard(0, r.card());
        QByteArray written = file->serialize();
        EXPECT_TRUE(written.contains("NICKNAME:Nick\n")) << c.what;
        // With the one added line taken out again, the rest must equal the input. This shows that
        // the unreadable line kept its place without fixing where the nickname goes.
        written.replace("NICKNAME:Nick\n", "");
        EXPECT_EQ(written, c.bytes) << c.what;
    }
}
