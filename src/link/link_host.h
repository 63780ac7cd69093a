#pragma once
// What the link tells whoever drives it, and the one thing it asks. The
// link knows no screen: each event says what happened on the line or in the
// months, and the front end decides what a user (or a journal) sees of it.

#include <cstdint>

class TMonthData;
struct TDeviceRecord;
struct TDeviceConfig;
struct TDeviceLive;
struct TIdentification;

class TLinkHost {
 public:
  virtual ~TLinkHost() = default;

  // The values of an identification, configuration or live answer, as they
  // are decoded and before anything else is done with them.
  virtual void Identified(const TIdentification& identification) = 0;
  virtual void Configured(const TDeviceConfig& config) = 0;
  virtual void LiveValues(const TDeviceLive& live) = 0;
  // A live answer was decoded, its months followed and the next request chosen.
  virtual void LiveDecoded() = 0;
  // The month (a MonthIndex) whose records may have changed.
  virtual void MonthUpdated(uint16_t month) = 0;
  // Count records from index first were stored in month (and saved).
  virtual void RecordsStored(const TMonthData& month, uint16_t first, uint16_t count) = 0;
  // An answer brought records that month has no room for: they were left out.
  virtual void MonthFull(uint16_t month) = 0;
  // A device record arrived, decoded.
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
};
