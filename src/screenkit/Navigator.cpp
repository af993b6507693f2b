/*
 * Defines the interface's virtual destructor out of line, in one source file.
 */
#include "screenkit/Navigator.h"

Navigator::~Navigator() = default;
