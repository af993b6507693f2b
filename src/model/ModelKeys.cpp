/*
 * Builds text keys by joining a prefix, a separator and a name. Contact, pounce and handle keys
 * fold the name through userKey(), while account names, rooms, threads and tokens go in as given.
 * contact() writes through contactInto(), and normalContactKey() goes back through contact() only
 * for a text not yet in that form.
 */
#include "model/ModelKeys.h"

#include "foundation/StringUtil.h"
#include "model/Service.h"

#include <algorithm>

QString ModelKeys::userKey(const QString& username)
{
    return lowercaseStringNoSpace(username);
}

QString ModelKeys::account(std::int32_t service, const QString& username)
{
    return StringFromService(service) + QLatin1Char(':') + username;
}

QString ModelKeys::contact(const QString& accountKey, const QString& username)
{
    QString key;
    contactInto(key, accountKey, username);
    return key;
}

// The accountKey argument must not be the same string as key, because key is emptied before
// accountKey is appended.
void ModelKeys::contactInto(QString& key, const QString& accountKey, const QString& username)
{
    const QString user = userKey(username);
    const qsizetype size = accountKey.size() + 1 + user.size();
    // Not clear(), which lets the buffer go; and reserve() only to grow, as it allocates anew
    // whenever asked for the whole capacity.
    key.resize(0);
    // For a size of 20, a capacity of 20 is grown to 21 or more, while 21 is left alone.
    if (key.capacity() <= size)
        key.reserve(size + 1);
    key.append(accountKey).append(QLatin1Char('|')).append(user);
}

QString ModelKeys::pounce(const QString& accountKey, const QString& username)
{
    return accountKey + QLatin1Char('/') + userKey(username);
}

QString ModelKeys::room(const QString& accountKey, const QString& room)
{
    return accountKey + QLatin1Char('|') + room;
}

QString ModelKeys::thread(const QString& accountKey, const QString& threadId)
{
    return accountKey + QLatin1Char('|') + threadId;
}

QString ModelKeys::invitation(const QString& accountKey, const QString& token)
{
    return accountKey + QLatin1String("|i|") + token;
}

QString ModelKeys::person(std::int32_t recordId)
{
    return QString::number(ServiceAddressBook) + QLatin1Char(':') + QString::number(recordId);
}

QString ModelKeys::handle(std::int32_t service, const QString& handle)
{
    return StringFromService(service) + QLatin1Char(':') + userKey(handle);
}

QString ModelKeys::normalContactKey(const QString& key)
{
    const qsizetype bar = key.indexOf(QLatin1Char('|'));
    if (bar < 0)
        return key;
    // Keys made by contact() are already normal; they come back without a copy.
    const QStringView user = QStringView(key).mid(bar + 1);
    // ASCII needs only range tests; other characters are compared with their own lower case. So
    // "a|bob" comes back as it is and "a|Bob Lee" is rebuilt as "a|boblee".
    const bool normal = std::none_of(user.begin(), user.end(), [](QChar c) {
        if (c.unicode() < 0x80)
            return c == QLatin1Char(' ') || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'));
        return c.toLower() != c;
    });
    return normal ? key : contact(key.left(bar), key.mid(bar + 1));
}
