#pragma once

// Registers the model's archived classes with the keyed unarchiver; the application calls it
// once before it reads any archive (tests too). Calling it again changes nothing.
void registerModelArchiveClasses();
