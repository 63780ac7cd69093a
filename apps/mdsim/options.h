#pragma once
// mdsim's command line.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sim/faults.h"
#include "sim/regulator.h"

namespace sim {

struct SimOptions {
  std::string Device;  // empty: a new pseudo-terminal
  double Rate = 1.0;
  std::optional<int64_t> StartSeconds;  // empty: the machine's local time
  int DelayMs = 30;
  RegulatorSettings Regulator;
  FaultSettings Faults;
  std::string DumpDir;
  // The file of the stage and load script (--script), read by ParseOptions.
  std::string ScriptFile;
  bool Verbose = false;
  bool Help = false;
  bool Version = false;
};

// False with a message for the user when an argument is not understood.
bool ParseOptions(const std::vector<std::string>& args, SimOptions& options, std::string& error);

std::string HelpText();

}  // namespace sim
