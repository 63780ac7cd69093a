#pragma once
// What the station core tells its front end, and the few answers it needs
// from it. Each event carries its data; a front end turns them into boxes
// and broadcasts, or into journal lines and policy answers, and reads
// nothing back from anywhere else.

#include <cstdint>
#include <string>
#include <vector>

#include "protocol/answers.h"
#include "protocol/device_values.h"
#include "store/event_log_format.h"
#include "store/month_file_format.h"

class TMonthData;

class TStationEvents {
 public:
  virtual ~TStationEvents() = default;

  // A live answer was decoded: device holds its values and the configuration they go with.
  virtual void LiveDecoded(const TDeviceState& device) = 0;
  // The regulator's clock went more than a minute from the PC's (off), or
  // came back within it; offsetSeconds is the regulator's clock less the PC's.
  virtual void RegulatorClockOff(bool /*off*/, long /*offsetSeconds*/) {}
  // What the station found of the regulator's clock could not be kept.
  virtual void RegulatorClockNotKept(const std::string& /*reason*/) {}
  // An event of the regulator's (a stage, a tariff, the link, a warning)
  // was found; it goes to the month's event file as well.
  virtual void EventFound(const TEventEntry& /*event*/) {}
  // The month (a MonthIndex) whose records may have changed.
  virtual void MonthUpdated(uint16_t month) = 0;
  // Count records from index first were stored in month (and saved).
  virtual void RecordsStored(const TMonthData& month, uint16_t first, uint16_t count) = 0;
  // An answer brought records that month has no room for: they were left out.
  virtual void MonthFull(uint16_t month) = 0;
  // A device record arrived; valid only during the call.
  virtual void DeviceRecordDecoded(const TDeviceRecord& record) = 0;
  // What the link asks for next, or which device record waits, changed.
  virtual void StateChanged() = 0;
  // A request drives the line (busy) or the line is free again.
  virtual void LineBusy(bool busy) = 0;
  // The link came online (its first good answer since it was not) or went
  // offline (its time-outs ran out, also before it was ever online).
  virtual void OnlineChanged(bool /*online*/) {}
  // False while no month file may be touched; a good answer then waits.
  virtual bool FilesAllowed() = 0;

  // A month file has problems worth naming (the most telling first); said
  // once per file per run, from the loop, never from inside the decoding.
  virtual void FileProblems(MonthIndex month, uint16_t count,
                            const std::vector<TFileProblem>& problems) = 0;
  // The question about a month that cannot be written: cmYes to try again.
  virtual uint16_t AskRetryWrite() = 0;
  // Whether anyone can answer that question; without, unwritable months stay
  // in memory and are retried.
  virtual bool SomeoneCanAnswer() const = 0;
  // A termination signal arrived: nobody may be left to answer anything.
  virtual bool Terminating() const = 0;
};
