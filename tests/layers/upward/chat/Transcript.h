#pragma once

#include "media/Row.h"
#include "platform/ui/View.h"

#include <QString>
