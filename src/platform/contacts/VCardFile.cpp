#include "platform/contacts/VCardFile.h"

namespace {

// One content line after unfolding, with the bytes it came from ([start, end) of the file, line
// ends included).
struct LogicalLine {
    qsizetype start = 0;
    qsizetype end = 0;
    int number = 0; // of its first physical line, from 1
    QByteArray content;
    bool blank = false;
    bool closed = false; // no further line can continue it
};

// Whether the header of a content line (before its first unquoted colon) asks for
// quoted-printable, whose soft line breaks ("=" at a line end) continue the value on the next line.
bool isQuotedPrintable(const QByteArray& line)
{
    bool quoted = false;
    qsizetype end = line.size();
    for (qsizetype i = 0; i < line.size(); ++i) {
        if (line[i] == '"')
            quoted = !quoted;
        else if (line[i] == ':' && !quoted) {
            end = i;
            break;
        }
    }
    return line.left(end).toUpper().contains("QUOTED-PRINTABLE");
}

bool isBlank(const QByteArray& line)
{
    for (const char c : line) {
        if (c != ' ' && c != '\t')
            return false;
    }
    return true;
}

bool isKeyword(const VCardProperty& p, const char* name, const char* value)
{
    return p.group().isEmpty() && p.name() == QLatin1String(name) &&
           p.rawValue().trimmed().compare(value, Qt::CaseInsensitive) == 0;
}

QList<LogicalLine> logicalLines(const QByteArray& data)
{
    QList<LogicalLine> logical;
    // The last line that can still be continued: a property, not a blank line.
    auto open = [&]() -> LogicalLine* {
        for (qsizetype i = logical.size() - 1; i >= 0; --i) {
            if (!logical[i].blank)
                return &logical[i];
        }
        return nullptr;
    };
    qsizetype pos = 0;
    int number = 0;
    while (pos < data.size()) {
        const qsizetype start = pos;
        qsizetype end = data.indexOf('\n', pos);
        end = end < 0 ? data.size() : end + 1;
        pos = end;
        ++number;
        QByteArray line = data.mid(start, end - start);
        if (line.endsWith('\n'))
            line.chop(1);
        if (line.endsWith('\r'))
            line.chop(1);
        if (start == 0 && line.startsWith("\xEF\xBB\xBF"))
            line.remove(0, 3);

        const bool continuation = !line.isEmpty() && (line[0] == ' ' || line[0] == '\t');
        LogicalLine* last = logical.isEmpty() ? nullptr : &logical.last();
        if (continuation && last != nullptr && last->blank && open() != nullptr) {
            // Folded lines after a blank line still belong to the value before it (2.1 base64).
            LogicalLine* target = open();
            const qsizetype keep = target - logical.data() + 1;
            target->end = logical.last().end;
            logical.resize(keep);
            last = &logical.last();
        }
        if (last != nullptr && !last->blank) {
            if (continuation && !last->closed) {
                last->content += line.mid(1);
                last->end = end;
                continue;
            }
            if (!last->closed && last->content.endsWith('=') && isQuotedPrintable(last->content)) {
                // A soft line break. A blank line after one ends the value there: the next
                // property must not become part of it.
                last->content.chop(1);
                last->content += line;
                last->end = end;
                last->closed = line.isEmpty();
                continue;
            }
        }
        if (isBlank(line)) {
            logical.append({start, end, number, QByteArray(), true});
            continue;
        }
        logical.append({start, end, number, line, false});
    }
    return logical;
}

} // namespace

std::optional<VCardFile> VCardFile::parse(const QByteArray& data, QString* error, QStringList* skipped)
{
    auto fail = [&](const QString& why) -> std::optional<VCardFile> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    if (data.size() > VCard::kMaxBytes)
        return fail(QStringLiteral("larger than %1 bytes").arg(VCard::kMaxBytes));
    if (data.contains('\0'))
        return fail(QStringLiteral("not a text file"));
    auto skip = [&](int line, const QString& why) {
        if (skipped)
            skipped->append(QStringLiteral("line %1: %2").arg(line).arg(why));
    };

    VCardFile file;
    qsizetype outsideFrom = 0; // where the bytes outside cards began
    std::optional<VCard> card;
    int cardLine = 0;
    int nested = 0;       // depth of cards inside the current one
    int outsideLines = 0; // text outside cards that is not blank
    int outsideLine = 0;
    // Bytes that belong after the last property read (or after BEGIN).
    auto trailer = [&]() -> QByteArray& {
        return card->properties_.isEmpty() ? card->head_ : card->properties_.last().trailer_;
    };

    QByteArray before; // the bytes before the card being read
    for (const LogicalLine& l : logicalLines(data)) {
        const QByteArray bytes = data.mid(l.start, l.end - l.start);
        if (l.blank) {
            if (card)
                trailer() += bytes;
            continue;
        }
        QString why;
        std::optional<VCardProperty> p = VCardProperty::parse(l.content, &why);
        if (!card) {
            if (p && isKeyword(*p, "BEGIN", "VCARD")) {
                before = data.mid(outsideFrom, l.start - outsideFrom);
                card = VCard();
                card->properties_.clear();
                card->head_ = bytes;
                card->eol_ = bytes.endsWith("\r\n") ? QByteArray("\r\n") : QByteArray("\n");
                cardLine = l.number;
                nested = 0;
            } else if (outsideLines++ == 0) {
                outsideLine = l.number;
            }
            continue;
        }
        if (nested > 0) {
            // A card inside the card stays with the property it belongs to.
            if (p && isKeyword(*p, "BEGIN", "VCARD"))
                ++nested;
            else if (p && isKeyword(*p, "END", "VCARD"))
                --nested;
            trailer() += bytes;
            continue;
        }
        if (!p) {
            skip(l.number, why);
            trailer() += bytes;
            continue;
        }
        if (isKeyword(*p, "END", "VCARD")) {
            card->end_ = bytes;
            file.between_.append(before);
            file.cards_.append(*card);
            card.reset();
            outsideFrom = l.end;
            continue;
        }
        if (isKeyword(*p, "BEGIN", "VCARD")) {
            nested = 1;
            trailer() += bytes;
            continue;
        }
        if (p->group().isEmpty() && (p->name() == QLatin1String("BEGIN") || p->name() == QLatin1String("END"))) {
            skip(l.number, QStringLiteral("%1 of something other than a card").arg(p->name()));
            trailer() += bytes;
            continue;
        }
        p->source_ = bytes;
        card->properties_.append(*p);
    }
    // A card cut short is no card to show or write, but its bytes stay in the file.
    if (card)
        skip(cardLine, QStringLiteral("a card without END:VCARD (cut short?)"));
    if (outsideLines > 0)
        skip(outsideLine, QStringLiteral("%1 lines outside any card").arg(outsideLines));
    file.between_.append(data.mid(outsideFrom));
    if (file.cards_.isEmpty())
        return fail(card ? QStringLiteral("no END:VCARD (cut short?)") : QStringLiteral("no card in it"));
    return file;
}

void VCardFile::setCard(qsizetype index, const VCard& card)
{
    if (index >= 0 && index < cards_.size())
        cards_[index] = card;
}

QByteArray VCardFile::serialize() const
{
    QByteArray out;
    for (qsizetype i = 0; i < cards_.size(); ++i)
        out += between_[i] + cards_[i].serialize();
    return out + between_.last();
}
