/*
 * Gives the abstract list source its virtual destructor's single definition.
 */
#include "contacts/BuddyListDataSource.h"

BuddyListDataSource::~BuddyListDataSource() = default;
