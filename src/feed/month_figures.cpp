/*
 * Keeps a summary for each month of a window that ends at the month followed, and writes the
 * figures as JSON. Another month rebuilds the window; records stored within it replace only their
 * own month's summary. A month is summarised from memory when the station holds it, else from its
 * file.
 */
#include "feed/month_figures.h"

#include <unistd.h>

#include <utility>
#include <vector>

#include "report/month_file.h"
#include "wire/feed_payloads.h"

namespace {

// Energy and peaks in kWh and kW only: a reactive channel 1 has neither.
bool ActivePower(const TChannelSummary& channel) {
  return channel.Unit != "kVAr";
}

}  // namespace

TMonthFigures::TMonthFigures(TDataDirectory directory, HeldMonth held, Log log)
    : directory_(std::move(directory)), held_(std::move(held)), log_(std::move(log)) {}

bool TMonthFigures::Follow(MonthIndex month) {
  if (month == kNoMonth || month == kNoMonthAlt || month == month_) return false;
  month_ = month;
  summaries_.clear();
  // Month 300 reads 289 to 300, twelve in all; a month below 11 starts at 0 instead of going
  // negative.
  const int first = month >= kMeanMonths - 1 ? month - (kMeanMonths - 1) : 0;
  for (int m = first; m <= month; ++m) Read(static_cast<MonthIndex>(m));
  return true;
}

void TMonthFigures::Read(MonthIndex month) {
  if (const TMonthData* held = held_(month)) {
    summaries_[month] = SummariseMonth(*held);
    return;
  }
  const std::string path = MonthFilePath(directory_, month);
  // A month without a file is ordinary and passes silently; only a file that fails to load is
  // logged.
  if (access(path.c_str(), F_OK) != 0) return;
  TMonthFile file;
  std::string reason;
  if (LoadMonthFile(path, file, reason)) {
    summaries_[month] = SummariseMonth(file);
  } else {
    log_("feed: " + path + " is left out of the month figures: " + reason);
  }
}

bool TMonthFigures::Stored(const TMonthData& month) {
  if (month.MonthIndex > month_) {
    Follow(month.MonthIndex);
    return true;
  }
  // With month 300 followed, 289 is 11 back and still counts; 288 is 12 back and changes nothing.
  if (month_ - month.MonthIndex >= kMeanMonths) return false;
  summaries_[month.MonthIndex] = SummariseMonth(month);
  return true;
}

std::string TMonthFigures::Json() const {
  if (month_ == kNoMonth) return std::string();
  std::vector<TMonthSummary> months;
  for (const auto& [month, summary] : summaries_) months.push_back(summary);
  const TPeakMean mean = MeanOfLastPeaks(months, kMeanMonths);
  const auto running = summaries_.find(month_);
  // The running month may have no summary yet, while the mean can still come from the earlier
  // ones.
  const TChannelSummary channel =
      running == summaries_.end() ? TChannelSummary{} : running->second.Channels[0];
  TMonthPayload payload;
  payload.Month = month_;
  if (ActivePower(channel)) {
    payload.EnergyKwh = channel.Energy;
    payload.Peak = channel.Peak;
    if (channel.Peak) payload.PeakEnd = channel.PeakEnd;
    if (mean.Months > 0) payload.TwelveMonthMean = mean.Mean;
    payload.TwelveMonthMonths = mean.Months;
  }
  return MonthJson(payload);
}
