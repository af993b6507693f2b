/*
 * Gives the splicer interface its virtual destructor, defined out of line.
 */
#include "model/TextSplicerPort.h"

TextSplicerPort::~TextSplicerPort() = default;
