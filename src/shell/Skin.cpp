/*
 * Defines the virtual destructor, which lets skins be deleted through the base.
 */
#include "shell/Skin.h"

Skin::~Skin() = default;
