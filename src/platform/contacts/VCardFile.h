#pragma once

#include "platform/contacts/VCard.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// A vCard file as read: its cards and every byte around them, so one card can be rewritten while
// the others and whatever stands between them stay byte for byte. Exports hold many cards; each
// is its own. Reading is lenient where files in the wild differ (bare 2.1 parameters,
// quoted-printable soft line breaks, LF line ends, a byte-order mark): a line that cannot be read
// is skipped (and kept for writing), a card cut short before its END is no card (and kept too),
// a card nested in another (a 2.1 AGENT) stays part of the outer one.
class VCardFile {
public:
    // Nothing and the reason when the bytes cannot be a card file at all (too large, binary, no
    // card in them). What was skipped is named in `skipped`, when given, with its line number.
    static std::optional<VCardFile> parse(const QByteArray& data, QString* error,
                                          QStringList* skipped = nullptr);

    const QList<VCard>& cards() const { return cards_; }
    void setCard(qsizetype index, const VCard& card);
    // The file again: untouched cards and the bytes between cards exactly as read.
    QByteArray serialize() const;

private:
    QList<VCard> cards_;
    QList<QByteArray> between_; // between_[i] stands before cards_[i]; the last one after them all
};
