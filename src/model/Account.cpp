/*
 * Gives the abstract Account its virtual destructor, defined out of line.
 */
#include "model/Account.h"

Account::~Account() = default;
