#pragma once

#include "chat/BubbleDelegate.h"
#include "shell/GUIUtil.h"
