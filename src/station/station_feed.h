#pragma once
// A feed of the station's values beyond its own screen (a broker, say). The
// station core hands it what the link decodes and gives it a share of every
// pass of the event loop; it must never wait in either.

#include <cstdint>

#include "station/regulator_clock_watch.h"
#include "store/event_log_format.h"

class TMonthData;
class TStation;
struct TDeviceState;

class TStationFeed {
 public:
  virtual ~TStationFeed() = default;

  // A live answer was decoded; linkStatus is the link's character after it,
  // clock what the station knows of the regulator's clock.
  virtual void LiveDecoded(const TDeviceState& device, char linkStatus,
                           const TRegulatorClockWatch& clock) = 0;
  virtual void RecordsStored(const TMonthData& month, uint16_t first, uint16_t count) = 0;
  // An event the station found (and wrote to its event file); delivered at
  // least once, like a record.
  virtual void EventFound(const TEventEntry& /*event*/) {}

  // Its share of a pass of the event loop, with the station whose values it
  // feeds (its directory and the months it holds open).
  virtual void Service(const TStation& station) = 0;
  // A descriptor the loop should wake on, or -1.
  virtual int Descriptor() const = 0;
  // How soon Service wants to run again; -1 when only the descriptor matters.
  virtual int MillisecondsUntilService() const = 0;
  // Whether the values get where they should go at the moment.
  virtual bool Up() const = 0;
  // The station is ending: a last word to where the values go, and what is
  // left undelivered said, before the station's own last line.
  virtual void End() {}
};
