/*
 * Defines the segmentor interface's defaulted virtual destructor out of line.
 */
#include "content/Segmentor.h"

Segmentor::~Segmentor() = default;
