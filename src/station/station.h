#pragma once
// The station core without a screen: its settings, the serial line, the
// link, the device state, the open months of its directory, the
// write/retry/rescue policy, the feed fan-out and the fine wake-ups. A front
// end owns one, calls its steps from its loop, hears what happened through
// TStationEvents and reads the rest from here.

#include <cstdint>
#include <ctime>
#include <functional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "link/link.h"
#include "link/serial_line.h"
#include "station/event_finder.h"
#include "station/event_log.h"
#include "station/month_following.h"
#include "station/regulator_clock_watch.h"
#include "station/station_events.h"
#include "station/station_feed.h"
#include "station/station_settings.h"
#include "station/wake_timer.h"
#include "store/month_cache.h"

class TStation : private TLinkHost {
 public:
  TStation(TSerialLine& line, TStationEvents& frontEnd, const TStationSettings& settings);
  TStation(const TStation&) = delete;
  TStation& operator=(const TStation&) = delete;

  // One pass of the loop, before the front end settles its waits: due months
  // are saved, the feed gets its share and the link moves one small step.
  void Step(int32_t now);
  // After the waits are settled: files found faulty are named and a failed
  // write is asked about; either may run a nested loop in the front end.
  void ApplyWritePolicy(int32_t now);
  // After the loop: writes every open month back, asking about a failed
  // write while someone can answer, and rescuing what still cannot be
  // written (notes get a line each); the event log gets its stop and the
  // same treatment. True when every month and event reached its own file.
  bool WriteBackMonths(std::vector<std::string>& notes);
  bool WritingBack() const { return writingBack_; }

  // How soon Step must run for the link, in ticks (INT32_MAX: no need); the
  // wake timer is armed for the finer part.
  int32_t TicksUntilLinkStep(int32_t now);
  // How soon the feed wants its share, in ticks (at least 1); -1: no need.
  int32_t TicksUntilFeedService() const;
  // The descriptors worth waking on now (-1: none): the line only until an
  // answer has begun (its length byte), the feed's, the wake timer's.
  int LineDescriptor();
  int FeedDescriptor() const;
  int TimerDescriptor() const { return wakeTimer_.Descriptor(); }
  // Takes away a fired timer's readiness before the loop waits again.
  void ClearWakeTimer() { wakeTimer_.Clear(); }

  // True while the station has a port to poll (it is no offline evaluator).
  bool HasPort() const { return Settings.Port != 0; }
  // The CTS line of the port, for the status line; inactive without a port.
  bool CtsActive() const { return HasPort() && Line.CtsActive(Settings.Port); }

  const TStationSettings Settings;
  TSerialLine& Line;
  TMonthCache Cache;
  // The months the regulator reports, as the station follows them in Cache.
  TMonthFollowing Following;
  // The regulator as the station last heard it.
  TDeviceState Device;
  // How the regulator's clock keeps time, and how far it is from the PC's.
  TRegulatorClockWatch ClockWatch;
  TLink Link;
  // Where the decoded values go beyond the front end; none unless asked for.
  TStationFeed* Feed = nullptr;
  // The month's event files, and what waits to be written to them.
  TEventLog EventLog;
  // The PC's time that events are stamped with: the system's unless a test sets its own.
  std::function<time_t()> PcClock = [] { return std::time(nullptr); };

 private:
  void Identified(const TIdentification& identification) override;
  void Configured(const TDeviceConfig& config) override;
  TRecordsWanted LiveValues(const TDeviceLive& live) override;
  void LiveDecoded() override;
  void RecordsDecoded(std::span<const TQuarterRec> records) override;
  void MonthUpdated() override;
  void DeviceRecordDecoded(const TDeviceRecord& record) override;
  void StateChanged() override;
  void LineBusy(bool busy) override;
  void OnlineChanged(bool online) override;
  bool FilesAllowed() override;

  void NameLoadedFiles();
  void Found(const std::vector<TEventEntry>& events);
  void AskAboutFailedWrites(int32_t now);

  TStationEvents& frontEnd_;
  TWakeTimer wakeTimer_;
  TEventFinder eventFinder_;
  bool writingBack_ = false;
  // The month files named this run, and whether a name is being said.
  std::set<MonthIndex> namedFiles_;
  bool namingFile_ = false;
};
