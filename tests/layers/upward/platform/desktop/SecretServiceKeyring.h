#pragma once

#include "model/KeyringPort.h"
