/*
 * Gives the program a new terminal backend on each call.
 */
#include "tv/program.h"
#include "tv/terminal_backend.h"

namespace tv {

TBackend* NewDefaultBackend() { return new TTerminalBackend(); }

}  // namespace tv
