#pragma once
// The figures of the running month that a capacity tariff bills and Home
// Assistant's Energy dashboard takes: channel 1's energy so far, its highest
// quarter hour so far, and the mean of the monthly peaks of the last twelve
// months. They come from the month as the station holds it, else from its
// month file, so that after a restart they go on from where they were and
// the energy never steps back within a month.

#include <functional>
#include <map>
#include <string>

#include "report/month_summary.h"
#include "store/month_data.h"

class TMonthFigures {
 public:
  using Log = std::function<void(const std::string&)>;
  // The month as the station holds it in memory, or nullptr when it is closed.
  using HeldMonth = std::function<const TMonthData*(MonthIndex)>;

  TMonthFigures(TDataDirectory directory, HeldMonth held, Log log);

  // The month the regulator is in; its figures and those of the eleven
  // before are read anew when it is another one. True when they changed.
  bool Follow(MonthIndex month);
  // Records of month were stored; true when that changed the figures.
  bool Stored(const TMonthData& month);

  // The figures as one JSON object; "" before a month is followed.
  std::string Json() const;

  // The months whose peaks make the mean: the running one and those before.
  static constexpr int kMeanMonths = 12;

 private:
  void Read(MonthIndex month);

  TDataDirectory directory_;
  HeldMonth held_;
  Log log_;
  MonthIndex month_ = kNoMonth;
  // The running month and the eleven before that have records.
  std::map<MonthIndex, TMonthSummary> summaries_;
};
