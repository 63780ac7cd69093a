#include <cerrno>
#include <cstdio>

#include "tv/core/program.h"
#include "tv/terminal/terminal_backend.h"

namespace tv {

// A program that cannot show its screen says why in one line and gets no
// backend; running on without a screen would help nobody.
TBackend* NewDefaultBackend() {
  auto* backend = new TTerminalBackend();
  if (backend->Ok()) return backend;
  std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, backend->Failure().c_str());
  delete backend;
  return nullptr;
}

}  // namespace tv
