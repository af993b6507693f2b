#pragma once

#include "chat/BubbleDelegate.h"
#include "shell/Alerts.h"
