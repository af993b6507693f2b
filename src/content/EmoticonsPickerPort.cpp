/*
 * Holds the out-of-line definition of the port's virtual destructor.
 */
#include "content/EmoticonsPickerPort.h"

EmoticonsPickerPort::~EmoticonsPickerPort() = default;
