/*
 * Gives the interface's virtual destructor its one definition, outside the header.
 */
#include "model/GroupDataSource.h"

GroupDataSource::~GroupDataSource() = default;
