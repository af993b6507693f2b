/*
 * Keeps the one installed port in a function-local static; current() lends it as a raw pointer,
 * null before install().
 */
#include "model/AddressBookPort.h"

namespace {
std::shared_ptr<AddressBookPort>& installed()
{
    static std::shared_ptr<AddressBookPort> port;
    return port;
}
} // namespace

AddressBookPort::~AddressBookPort() = default;

void AddressBookPort::install(std::shared_ptr<AddressBookPort> port)
{
    installed() = std::move(port);
}

AddressBookPort* AddressBookPort::current()
{
    return installed().get();
}
