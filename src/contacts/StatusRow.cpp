/*
 * Holds one presence choice, compares it with a status for matching and ordering, and moves it
 * through a keyed archive. Writing and reading must agree on the keys "mode", "status" and
 * "custom". The class name written with a row is also the name its factory is registered under, so
 * the unarchiver can find initWithCoder by it.
 */
#include "contacts/StatusRow.h"

#include "foundation/Log.h"
#include "model/Resource.h"
#include "platform/core/KeyedArchiver.h"
#include "platform/core/KeyedUnarchiver.h"

StatusRow::StatusRow(std::int32_t mode, const QString& statusMessage, bool custom)
    : mode_(mode), statusMessage_(statusMessage), custom_(custom)
{
    InstanceCount::created(kClassName);
}

StatusRow::~StatusRow()
{
    InstanceCount::destroyed(kClassName);
}

bool StatusRow::matches(std::int32_t mode, const QString& statusMessage) const
{
    if (mode != mode_)
        return false;
    // QString's == takes null and empty as equal, so a row without a message tests isNull instead:
    // it matches a null message but not "".
    if (statusMessage_.isNull())
        return statusMessage.isNull();
    return statusMessage_ == statusMessage;
}

int StatusRow::compareByStatusMessage(const StatusRow& other) const
{
    return statusMessage_.compare(other.statusMessage_, Qt::CaseInsensitive);
}

QString StatusRow::archiveClassName() const
{
    return QString::fromLatin1(kClassName);
}

void StatusRow::encodeWithCoder(KeyedArchiver& coder) const
{
    coder.encodeInt32(mode_, QStringLiteral("mode"));
    coder.encodeString(statusMessage_, QStringLiteral("status"));
    coder.encodeBool(custom_, QStringLiteral("custom"));
}

std::shared_ptr<StatusRow> StatusRow::initWithCoder(KeyedUnarchiver& coder)
{
    // A mode the client does not know reads as offline, which no list keeps.
    return std::make_shared<StatusRow>(Resource::normalizedMode(coder.decodeInt32(QStringLiteral("mode"))),
                                       coder.decodeString(QStringLiteral("status")),
                                       coder.decodeBool(QStringLiteral("custom")));
}

void StatusRow::registerArchiveClass()
{
    const QString name = QString::fromLatin1(kClassName);
    // The early return keeps the first factory in place on repeated calls.
    if (KeyedUnarchiver::isClassRegistered(name))
        return;
    KeyedUnarchiver::registerClass(
        name, [](KeyedUnarchiver& coder) -> ArchivablePtr { return initWithCoder(coder); });
}
