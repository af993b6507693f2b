// Listed as an includer of the application delegate, yet it no longer includes it.
#include "screenkit/TileSkin.h"
