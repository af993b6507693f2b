// A screen that reaches for the application delegate instead of its navigator.
#include "rooms/Invite.h"

#include "shell/PelluneDelegate.h"
