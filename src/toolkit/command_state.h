#pragma once
// Switches several commands on or off at once in the application's command set.

#include "tv/core/command_set.h"

// Does nothing before the application object exists: the set it would change
// is the one the application starts from.
void SetCommandState(tv::TCommandSet commands, bool enable);
