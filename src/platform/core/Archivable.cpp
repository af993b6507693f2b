/*
 * Defines the virtual destructor out of line, for deletion through an Archivable pointer.
 */
#include "platform/core/Archivable.h"

Archivable::~Archivable() = default;
