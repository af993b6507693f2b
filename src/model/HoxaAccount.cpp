/*
 * Adds two numeric ids and a verified flag to UserAccount for one service. The ids are fields
 * written to the archive next to the base class's data, while the flag lives in the base's
 * extended properties as text. Reading back starts from an empty account, fills the base fields,
 * then sets the ids.
 */
#include "model/HoxaAccount.h"

#include "platform/core/KeyedArchiver.h"
#include "platform/core/KeyedUnarchiver.h"

namespace {
const QString kVerified = QStringLiteral("verified");
}

HoxaAccount::HoxaAccount() : UserAccount(kClassName, ServiceHoxa, QString()) {}

HoxaAccount::HoxaAccount(const QString& username, std::int64_t hoxaUserId, std::int64_t credentialId)
    : UserAccount(kClassName, ServiceHoxa, username), hoxaUserId_(hoxaUserId), credentialId_(credentialId)
{
}

HoxaAccount::~HoxaAccount() = default;

void HoxaAccount::setHoxaUserId(std::int64_t hoxaUserId, std::int64_t credentialId)
{
    hoxaUserId_ = hoxaUserId;
    credentialId_ = credentialId;
    edited();
}

bool HoxaAccount::isVerified() const
{
    // The comparison is exact and case-sensitive, so a missing property or any text other than
    // "true" counts as not verified.
    return extendedProperty(kVerified) == QLatin1String("true");
}

void HoxaAccount::setVerified(bool verified)
{
    setExtendedProperty(verified ? QStringLiteral("true") : QStringLiteral("false"), kVerified);
}

QString HoxaAccount::archiveClassName() const
{
    return QString::fromLatin1(kClassName);
}

void HoxaAccount::encodeWithCoder(KeyedArchiver& coder) const
{
    // The base fields go into the same coder, so the "hoxa." prefix keeps these keys apart from
    // theirs.
    UserAccount::encodeWithCoder(coder);
    coder.encodeInt64(hoxaUserId_, QStringLiteral("hoxa.userId"));
    coder.encodeInt64(credentialId_, QStringLiteral("hoxa.credId"));
}

std::shared_ptr<HoxaAccount> HoxaAccount::initWithCoder(KeyedUnarchiver& coder)
{
    auto account = std::make_shared<HoxaAccount>();
    account->decodeFields(coder);
    // The values are read by key, so the order in which the two arguments are evaluated does not
    // matter. Going through the setter means edited() also runs while decoding.
    account->setHoxaUserId(coder.decodeInt64(QStringLiteral("hoxa.userId")),
                           coder.decodeInt64(QStringLiteral("hoxa.credId")));
    return account;
}
