#pragma once

#include "chat/BubbleDelegate.h"
