#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// One content line of a vCard: [group.]NAME[;param...]:value. A property read from a file keeps
// its bytes (physical lines and their line ends) and is written back byte for byte, so whatever
// we do not understand (other programs' parameters, odd folding, quoted-printable values)
// survives a rewrite of the card. A property built here is escaped, and folded when written.
class VCardProperty {
public:
    struct Parameter {
        QString name; // upper case; a bare vCard 2.1 parameter ("HOME") is a TYPE value
        QStringList values;
    };

    // A new property. The value is already in its written form (escaped as its type asks).
    VCardProperty(const QString& group, const QString& name, const QList<Parameter>& parameters,
                  const QByteArray& value);

    // One unfolded content line; nothing (and the reason) when it is not a content line.
    static std::optional<VCardProperty> parse(const QByteArray& line, QString* error);

    const QString& group() const { return group_; }
    // Upper case.
    const QString& name() const { return name_; }
    const QList<Parameter>& parameters() const { return parameters_; }
    // Every value of every parameter with that name (case ignored).
    QStringList parameterValues(const QString& name) const;
    // The TYPE values in lower case (comma lists and repeated TYPE parameters flattened).
    QStringList types() const;
    bool hasType(const QString& type) const;
    // ENCODING in upper case, or the bare 2.1 form; empty when there is none.
    QString encoding() const;

    // The value as written, after unfolding.
    const QByteArray& rawValue() const { return value_; }
    // The value as text: quoted-printable and the charset undone, backslash escapes kept.
    QString decodedValue() const;
    // The value with escapes undone.
    QString textValue() const;
    // The parts of a structured value (N, ORG), each with escapes undone.
    QStringList components() const;

    // The bytes as read from the file, line ends included; empty for a property built here.
    const QByteArray& source() const { return source_; }
    // What follows the property in its file up to the next one: blank lines, lines that could not
    // be read, a card nested in it (a 2.1 AGENT). Kept as it is, and written after the property.
    const QByteArray& trailer() const { return trailer_; }
    // The bytes to write: the source, or for a property built here its folded lines, each ended
    // with `eol`; then the trailer.
    QByteArray written(const QByteArray& eol) const;
    QByteArray contentLine() const;

    // Unique while the program runs; names the property across edits of its card.
    int serial() const { return serial_; }

    static QString escapeText(const QString& text);
    static QString unescapeText(const QString& text);
    // Splits on semicolons that are not escaped; the parts keep their escapes.
    static QStringList splitStructured(const QString& text);
    // Lines of at most 75 octets, continuation lines starting with a space, never inside a UTF-8
    // sequence.
    static QList<QByteArray> fold(const QByteArray& line);

private:
    VCardProperty() = default;
    static int nextSerial();

    QString group_;
    QString name_;
    QString spelled_; // the name as written
    QList<Parameter> parameters_;
    QByteArray value_;
    QByteArray source_;
    QByteArray trailer_;
    int serial_ = 0;

    friend class VCard;
    friend class VCardFile;
};
