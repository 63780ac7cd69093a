#pragma once
// What the link tells whoever drives it, and the few things it asks. The
// link knows no screen and no month: each event says what an answer
// brought or what happened on the line, and the host decides what becomes
// of it.

#include <cstdint>
#include <span>

#include "protocol/request.h"
#include "store/month_types.h"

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
  // The host follows the months a live answer names and says which records
  // they lack, to be asked for next.
  virtual TRecordsWanted LiveValues(const TDeviceLive& live) = 0;
  // A live answer was decoded, its months followed and the next request chosen.
  virtual void LiveDecoded() = 0;
  // The records of a records answer, for the month they were asked for.
  virtual void RecordsDecoded(std::span<const TQuarterRec> records) = 0;
  // The records of the active month may have changed.
  virtual void MonthUpdated() = 0;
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
