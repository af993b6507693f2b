#pragma once

#include "foundation/Log.h"
#include "platform/core/TextRange.h"
