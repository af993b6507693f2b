#include "model/ChatHeading.h"

ChatHeading::~ChatHeading() = default;
