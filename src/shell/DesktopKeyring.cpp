/*
 * Forwards keyring operations to the Secret Service client and translates its answers into the
 * port's own enum, so callers depend on KeyringPort alone.
 */
#include "shell/DesktopKeyring.h"

namespace {

KeyringPort::Answer from(SecretServiceKeyring::Answer answer)
{
    switch (answer) {
    case SecretServiceKeyring::Answer::Done:
        return KeyringPort::Answer::Done;
    case SecretServiceKeyring::Answer::NotFound:
        return KeyringPort::Answer::NotFound;
    case SecretServiceKeyring::Answer::Unavailable:
        return KeyringPort::Answer::Unavailable;
    case SecretServiceKeyring::Answer::Locked:
        return KeyringPort::Answer::Locked;
    case SecretServiceKeyring::Answer::Refused:
        return KeyringPort::Answer::Refused;
    }
    // Reached only by a value outside the listed enumerators, which then counts as a refusal. The
    // switch has no default, so a compiler can warn when a new enumerator is not handled.
    return KeyringPort::Answer::Refused;
}

} // namespace

KeyringPort::Answer DesktopKeyring::store(const QString& label, const Attributes& attributes,
                                          const QString& secret)
{
    return from(service_.store(label, attributes, secret));
}

KeyringPort::Answer DesktopKeyring::lookup(const Attributes& attributes, QString* secret)
{
    return from(service_.lookup(attributes, secret));
}

KeyringPort::Answer DesktopKeyring::remove(const Attributes& attributes)
{
    return from(service_.remove(attributes));
}
