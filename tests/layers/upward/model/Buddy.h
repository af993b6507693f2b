#pragma once

#include "foundation/Log.h"
#include "shell/PelluneDelegate.h"
