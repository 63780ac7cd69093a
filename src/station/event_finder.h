#pragma once
// What the regulator did, found in the live answers as they come: stage and
// tariff changes, quarter hours, the link's spells, month lines and the
// warnings before a quarter hour ends too high. Pure: the answers, the
// link's changes and the PC's time go in, the events come out, in the order
// they are to be written.

#include <ctime>
#include <optional>
#include <vector>

#include "protocol/device_values.h"
#include "station/warning_settings.h"
#include "store/event_log_format.h"

class TEventFinder {
 public:
  explicit TEventFinder(TWarningSettings warnings);

  // A live answer decoded at pcTime.
  std::vector<TEventEntry> Live(const TDeviceLive& live, time_t pcTime);
  // The link's time-outs ran out: nothing is known until the next answer.
  std::vector<TEventEntry> Offline(time_t pcTime);
  // The station ends in order.
  std::vector<TEventEntry> Stop(time_t pcTime);

 private:
  // A warning of the running quarter hour, and whether it was cleared.
  struct TWarned {
    TEventKind Kind;
    int Level;
    bool Cleared;
  };

  bool NewQuarter(const TDeviceLive& live, time_t pcTime) const;
  void Warn(const TDeviceLive& live, time_t pcTime, std::vector<TEventEntry>& events);
  void WarnAbove(TEventKind kind, int level, const TDeviceLive& live, time_t pcTime,
                 std::vector<TEventEntry>& events);
  std::vector<TEventEntry> EndOfKnowledge(TEventKind kind, time_t pcTime);

  const TWarningSettings warnings_;
  // The last answer while online; none after a start or an offline spell.
  std::optional<TDeviceLive> last_;
  // The PC's month of that answer: a line in another month begins its file.
  MonthIndex lastMonth_ = 0;
  // The last answer of all, kept over an offline spell to tell whether its
  // quarter hour is still running when the link is back.
  std::optional<time_t> quarterStart_;
  std::vector<TWarned> warned_;
};

// A line's state from a live answer: the regulator's clock, stage, tariff,
// the quarter hour so far and where it is heading.
TEventEntry EventFromLive(TEventKind kind, const TDeviceLive& live, time_t pcTime);
