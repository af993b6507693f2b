#pragma once

#include "platform/contacts/VCardProperty.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// One vCard (2.1, 3.0 or 4.0) as the list of its properties between BEGIN and END, in file order.
// A card read from a file keeps its bytes: BEGIN and END as written, each property's lines and
// line ends, and whatever stands between properties (blank lines, lines that could not be read,
// a nested card), so writing it back changes only what was edited. Files of several cards are
// read by VCardFile.
class VCard {
public:
    // Larger files are not read: a card with a picture is a few hundred kilobytes at most.
    static constexpr qsizetype kMaxBytes = 8 * 1024 * 1024;

    // An empty card of the version (VERSION is its first property).
    explicit VCard(const QString& version = QStringLiteral("3.0"));

    // The card of bytes that hold one card (see VCardFile); nothing and the reason otherwise.
    // Lines that could not be read are skipped and named in `skipped`, when given.
    static std::optional<VCard> parse(const QByteArray& data, QString* error, QStringList* skipped = nullptr);
    // BEGIN, the properties, END; what was read from a file is written as it was, new lines end
    // like the card's BEGIN line (CRLF for a new card).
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
    // What stood after a removed property stays, after the property before it.
    void removeAt(qsizetype index);
    // Removes every property of the name; answers how many.
    qsizetype removeAll(const QString& name);
    // Puts a new property in place of the first of its name (or at the end), removing the others.
    void replace(const VCardProperty& property);

private:
    friend class VCardFile;

    QList<VCardProperty> properties_;
    QByteArray head_; // the BEGIN line as read and what follows it before the first property
    QByteArray end_;  // the END line as read
    QByteArray eol_ = "\r\n";
};
