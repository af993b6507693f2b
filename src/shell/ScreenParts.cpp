/*
 * Gives the otherwise abstract interface its one definition, the virtual destructor.
 */
#include "shell/ScreenParts.h"

ScreenParts::~ScreenParts() = default;
