/*
 * Edits a card as an ordered list of properties and turns it back into bytes. Parsing goes through
 * VCardFile, which fills in the head, end and line-end bytes that serialize() later puts around
 * the properties. Removal and replacement hand on the trailer, the bytes kept after a property, so
 * what stood between properties survives an edit. An index from indexOfSerial() is good only until
 * the next insert or removal.
 */
#include "platform/contacts/VCard.h"

#include "platform/contacts/VCardFile.h"

#include <algorithm>

VCard::VCard(const QString& version)
{
    properties_.append(VCardProperty(QString(), QStringLiteral("VERSION"), {}, version.toLatin1()));
}

std::optional<VCard> VCard::parse(const QByteArray& data, QString* error, QStringList* skipped)
{
    std::optional<VCardFile> file = VCardFile::parse(data, error, skipped);
    if (!file)
        return std::nullopt;
    if (file->cards().size() != 1) {
        if (error)
            *error = QStringLiteral("%1 cards, not one").arg(file->cards().size());
        return std::nullopt;
    }
    return file->cards().first();
}

QByteArray VCard::serialize() const
{
    QByteArray out = head_.isEmpty() ? "BEGIN:VCARD" + eol_ : head_;
    for (const VCardProperty& p : properties_)
        out += p.written(eol_);
    out += end_.isEmpty() ? "END:VCARD" + eol_ : end_;
    return out;
}

QString VCard::version() const
{
    if (const VCardProperty* p = property(QStringLiteral("VERSION"))) {
        const QString v = p->decodedValue().trimmed();
        if (!v.isEmpty())
            return v;
    }
    return QStringLiteral("3.0");
}

const VCardProperty* VCard::property(const QString& name) const
{
    for (const VCardProperty& p : properties_) {
        if (p.name().compare(name, Qt::CaseInsensitive) == 0)
            return &p;
    }
    return nullptr;
}

qsizetype VCard::indexOfSerial(int serial) const
{
    for (qsizetype i = 0; i < properties_.size(); ++i) {
        if (properties_[i].serial() == serial)
            return i;
    }
    return -1;
}

void VCard::insert(qsizetype index, const VCardProperty& property)
{
    properties_.insert(std::clamp<qsizetype>(index, 0, properties_.size()), property);
}

void VCard::removeAt(qsizetype index)
{
    if (index < 0 || index >= properties_.size())
        return;
    // Copied out first, because the property that owns these bytes goes away below. With no
    // property before it, they join the head, which is written just ahead of the first property.
    const QByteArray trailer = properties_[index].trailer_;
    if (index > 0)
        properties_[index - 1].trailer_ += trailer;
    else
        head_ += trailer;
    properties_.removeAt(index);
}

qsizetype VCard::removeAll(const QString& name)
{
    qsizetype removed = 0;
    // Runs from the back so that a removal does not shift the indexes still to be visited;
    // trailers handed forward also keep their file order.
    for (qsizetype i = properties_.size() - 1; i >= 0; --i) {
        if (properties_[i].name().compare(name, Qt::CaseInsensitive) == 0) {
            removeAt(i);
            ++removed;
        }
    }
    return removed;
}

void VCard::replace(const VCardProperty& property)
{
    qsizetype at = -1;
    for (qsizetype i = 0; i < properties_.size(); ++i) {
        // An exact comparison is enough here, since names are stored in upper case.
        if (properties_[i].name() == property.name()) {
            at = i;
            break;
        }
    }
    if (at < 0) {
        append(property);
        return;
    }
    // The assignment overwrites the whole property, trailer included, so the old trailer is saved
    // and put back.
    const QByteArray trailer = properties_[at].trailer_;
    properties_[at] = property;
    properties_[at].trailer_ = trailer;
    for (qsizetype i = properties_.size() - 1; i > at; --i) {
        if (properties_[i].name() == property.name())
            removeAt(i);
    }
}
