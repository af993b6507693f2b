#pragma once

// Registers the session's archived classes (the saved connection state) with the keyed
// unarchiver; the application calls it once before it reads any archive (tests too). Calling it
// again changes nothing.
void registerSessionArchiveClasses();
