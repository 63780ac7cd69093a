#pragma once
// The lines a station without a screen leaves for its operator: one per
// event worth finding in the journal later (the link coming and going, a
// month completed, a month file that cannot be written and when it can
// again), and nothing for the routine of every exchange. It is told the
// link's changes as they happen, and the rest of the station's state after
// each pass of the loop, of which it writes only the changes.

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "store/event_log_format.h"
#include "store/month_file_format.h"

class TStationJournal {
 public:
  using Write = std::function<void(const std::string&)>;

  explicit TStationJournal(Write write);

  // One line as it stands, its control characters (a newline too) as escapes.
  void Line(const std::string& text);

  // The link came online or went offline; lineProblem says why the device
  // itself is gone, empty while it is there.
  void LinkOnlineChanged(bool online, const std::string& lineProblem);

  // The previous month as the link follows it: held while it still
  // fetches its records, count the records it has.
  void PreviousMonth(uint16_t month, bool held, uint16_t count);

  // A month whose write failed with error (an errno; 0 when unknown), or
  // that is written again (failing false). A month that was failing and is
  // reported no more has been written and closed.
  struct TWriteState {
    uint16_t Month = 0;
    bool Failing = false;
    int Error = 0;
    // The month's event file (its name) in place of its month file.
    std::string EventFile = {};
  };
  void WriteStates(const std::vector<TWriteState>& states);

  // A warning raised or cleared, in a line of its own; the other events
  // have lines of their own already (the link's) or none (the routine).
  void Event(const TEventEntry& event);

  // A month file that is not what its name says, or whose size is not a
  // header and whole records: the file, each problem and what the station
  // does about it, in one line. count is the records the station took.
  void FileProblems(uint16_t month, uint16_t count, const std::vector<TFileProblem>& problems);

 private:
  Write write_;
  uint16_t previousMonth_ = 0xFFFF;
  bool previousHeld_ = false;
  // The files whose writes fail, with the error last reported.
  std::map<std::string, int> failing_;
};
