/*
 * Gives the balloon style port its virtual destructor, defined out of line.
 */
#include "model/BubbleStylePort.h"

BubbleStylePort::~BubbleStylePort() = default;
