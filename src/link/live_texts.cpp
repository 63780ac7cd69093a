/*
 * Turns the numbers of a live answer into display texts, each paired with an id. Question marks
 * replace a period, percentage or tariff letter that cannot be given. The functions keep no state
 * and work only from the configuration and live values passed in.
 */
#include "link/live_texts.h"

#include "platform/ticks.h"
#include "text/format.h"

namespace {

constexpr int kPercentWidth = 4;

// Must be checked before a tariff from the device indexes an array.
bool KnownTariff(uint8_t tariff) { return tariff == VT || tariff == NT; }

}  // namespace

// Integer division drops the fraction: 250 against a limit of 300 gives 83.
std::optional<uint32_t> PercentOfLimit(const TDeviceConfig& config, const TDeviceLive& live) {
  if (!KnownTariff(live.Tariff) || config.RegulatedPower[live.Tariff] == 0) return std::nullopt;
  // 100 x a 16-bit power exceeds 16 bits; the quotient may too, so it is
  // kept in full rather than cut to a word.
  return 100u * live.AveragePower / config.RegulatedPower[live.Tariff];
}

std::string PercentText(const TDeviceConfig& config, const TDeviceLive& live) {
  const std::optional<uint32_t> percent = PercentOfLimit(config, live);
  if (!percent) return "????";
  std::string digits = std::to_string(*percent);
  // Longer numbers are returned whole, and the early return also keeps the padding width below
  // from going negative.
  if (digits.size() >= kPercentWidth) return digits;
  return Spaces(static_cast<uint8_t>(kPercentWidth - digits.size())) + digits;
}

std::string StageText(const TDeviceLive& live) {
  const char letter = KnownTariff(live.Tariff) ? TariffLetters[live.Tariff] : '?';
  return NumStr(live.Stage, 3) + Spaces(11) + letter + "T";
}

std::array<TLiveValue, 10> LiveTexts(const TDeviceConfig& config, const TDeviceLive& live) {
  // 1799 is the last value shown as a time.
  std::string period = live.PeriodSeconds < kPeriodLimit ? MinSecText(live.PeriodSeconds, ':') : "??:??";
  return {{
      {1, StampText(live.DeviceClock)},
      {2, period},
      {3, NumStr(live.BigDigitsPower, 5)},
      {4, NumStr(live.AveragePower, 5)},
      {5, PercentText(config, live)},
      {6, StageText(live)},
      {7, ReadingText(live.MaxPower[VT])},
      {9, StampText(live.MaxTime[VT])},
      {8, ReadingText(live.MaxPower[NT])},
      {10, StampText(live.MaxTime[NT])},
  }};
}
