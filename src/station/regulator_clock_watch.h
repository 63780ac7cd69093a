#pragma once
// The regulator's clock beside the PC's, from every live answer: whether it
// follows the local zone's daylight saving or keeps standard time all year,
// and how far it is from the PC's. What it finds is kept in the directory's
// regulator-clock.txt, so that every program reads the stamps alike. The
// station only watches: it never sets the regulator's clock.

#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "store/regulator_clock.h"

// Past this distance the regulator's quarter hours are not the utility meter's.
inline constexpr long kClockOffMeasured = 60;

class TRegulatorClockWatch {
 public:
  using TNow = std::function<time_t()>;
  // now gives the PC's time (UTC); the system's by default.
  explicit TRegulatorClockWatch(std::string directory, TNow now = {});

  // The regulator's clock (a MonthStamp) as a live answer gave it. True
  // when the distance crossed kClockOffMeasured either way.
  bool Observe(uint32_t deviceClock);

  // The regulator's clock less the PC's, in whole minutes as the clock
  // shows them; nothing before a live answer named a day.
  std::optional<long> OffsetSeconds() const { return offset_; }
  bool Off() const { return off_; }
  TClockKind Kind() const { return kind_; }
  // Why the file could not be written, once per failure; empty otherwise.
  std::string TakeFileError();

 private:
  void Keep(TClockKind kind, long offset, time_t now);

  std::string directory_;
  TNow now_;
  std::vector<TClockEntry> entries_;
  std::optional<long> offset_;
  TClockKind kind_ = TClockKind::Unknown;
  bool off_ = false;
  std::string fileError_;
  bool fileFailed_ = false;
};
