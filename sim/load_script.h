#pragma once
// A script of what the regulator draws and sheds, for tests that need a
// quarter hour to go a known way: stages at set times, a load that holds
// or ramps. Times count seconds of the regulator's own time from the
// simulator's start; before a script's first load (or stage) line the plant's
// profile decides, after it the script does until its next line of the kind.
//
//   # comment
//   SECONDS stage N
//   SECONDS load KW
//   SECONDS ramp KW_FROM KW_TO SECONDS

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sim {

class LoadScript {
 public:
  // Reads the script's text; false with "line N: why" in error.
  bool Parse(const std::string& text, std::string& error);
  // Reads the script's file; false with the file, the line and why in error.
  bool Load(const std::string& path, std::string& error);

  // kW drawn at seconds from the start, after shedding; none before the first load line.
  std::optional<double> LoadAt(int64_t seconds) const;
  // The stage at seconds from the start; none before the first stage line.
  std::optional<uint8_t> StageAt(int64_t seconds) const;
  bool Empty() const { return Loads.empty() && Stages.empty(); }

 private:
  struct LoadStep {
    int64_t At;
    double From;
    double To;
    int64_t Seconds;  // 0: the load holds
  };
  struct StageStep {
    int64_t At;
    uint8_t Stage;
  };

  // Both in the order of their times; a later line at the same time wins.
  std::vector<LoadStep> Loads;
  std::vector<StageStep> Stages;
};

}  // namespace sim
