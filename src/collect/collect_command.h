#pragma once
// mdcollect's command line: the service, --init, --end-session, or import.

#include <string>
#include <vector>

#include "collect/collector.h"
#include "store/regulator_clock.h"

struct TCollectCommand {
  enum class Kind { Serve, Init, EndSession, Import, Gaps, Help, Version };
  Kind Type = Kind::Serve;
  TCollectorOptions Serve;
  std::string AuthFile;
  std::string Station;
  std::vector<std::string> Paths;
  // import: how the regulator's clock kept time where its file does not say.
  TClockKind RegulatorClock = TClockKind::Unknown;
  // One line to log when the login file may be read by others, else empty.
  std::string Warning;
};

// false with the reason when the line is not understood (exit code 2).
bool ParseCollectCommand(const std::vector<std::string>& args, TCollectCommand& command,
                         std::string& error);

std::string CollectUsage();

// The client id without --client-id: one per host and set of prefixes, in
// any order, so that collectors of other prefixes on one host never share a
// session, and a collector started again finds its own.
std::string DefaultClientId(const std::string& host, std::vector<std::string> prefixes);
