/*
 * Gives the person interface its virtual destructor, defined out of line.
 */
#include "model/AddressBookPerson.h"

AddressBookPerson::~AddressBookPerson() = default;
