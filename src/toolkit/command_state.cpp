/*
 * Passes a command set to the toolkit's enable or disable call once an application exists.
 */
#include "toolkit/command_state.h"

#include "tv/core/program.h"

void SetCommandState(tv::TCommandSet commands, bool enable) {
  if (tv::TProgram::Application == nullptr) return;
  if (enable)
    tv::TView::EnableCommands(commands);
  else
    tv::TView::DisableCommands(commands);
}
