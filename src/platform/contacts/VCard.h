#pragma once

#include "platform/contacts/VCardProperty.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

// One vCard (2.1, 3.0 or 4.0) as the list of its properties between BEGIN and END, in file order.
// Reading is lenient where cards in the wild differ (bare 2.1 parameters, quoted-printable soft
// line breaks, LF line ends, a byte-order mark) and strict where guessing would lose data: a
// file must hold exactly one card, and every line must be a content line.
class VCard {
public:
    // Larger files are not read: a card with a picture is a few hundred kilobytes at most.
    static constexpr qsizetype kMaxBytes = 8 * 1024 * 1024;

    // An empty card of the version (VERSION is its first property).
    explicit VCard(const QString& version = QStringLiteral("3.0"));

    // The one card of a file; nothing and the reason when the bytes are not one well-formed card.
    static std::optional<VCard> parse(const QByteArray& data, QString* error);
    // BEGIN, the properties, END; properties read from a file keep their lines, and the card keeps
    // the line end of its file (CRLF for a new card).
    QByteArray serialize() const;

    // "2.1", "3.0" or "4.0" as the card says; "3.0" when it says nothing.
    QString version() const;
    bool isVersion4() const { return version().startsWith(QLatin1Char('4')); }
    bool isVersion21() const { return version().startsWith(QLatin1Char('2')); }

    const QList<VCardProperty>& properties() const { return properties_; }
    // The first property of the name (case ignored), or null.
    const VCardProperty* property(const QString& name) const;
    qsizetype indexOfSerial(int serial) const;
    void insert(qsizetype index, const VCardProperty& property);
    void append(const VCardProperty& property) { insert(properties_.size(), property); }
    void removeAt(qsizetype index) { properties_.removeAt(index); }
    // Removes every property of the name; answers how many.
    qsizetype removeAll(const QString& name);
    // Puts a new property in place of the first of its name (or at the end), removing the others.
    void replace(const VCardProperty& property);

private:
    QList<VCardProperty> properties_;
    bool crlf_ = true;
};
