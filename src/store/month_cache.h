#pragma once
// The open-month cache: every month in memory once, however many parts of the
// station hold it, loaded on the first acquire and written back and freed on
// the last release. A failed write on the last release is never silent: the
// user is asked whether to try again.

#include <cstdint>
#include <functional>

#include "store/month_data.h"

class TMonthCache {
 public:
  // Asks "try again?" after a failed write; answers as the question box does:
  // 13 gives up, anything else (12, 11 for Esc, 0) tries again.
  using AskRetry = std::function<uint16_t()>;

  explicit TMonthCache(AskRetry askRetry);
  // Frees what is left; the owner releases everything first (ReleaseAll) while
  // it can still ask the user.
  ~TMonthCache();
  TMonthCache(const TMonthCache&) = delete;
  TMonthCache& operator=(const TMonthCache&) = delete;

  // link receives the pointer that points to the month's object, or the nil
  // pointer at the end of the list.
  bool FindMonthLink(MonthIndex month, TMonthData**& link);
  bool FindMonth(MonthIndex month, TMonthData*& data);
  TMonthData* FindMonth(MonthIndex month);

  void AcquireMonth(MonthIndex month);
  void ReleaseMonth(MonthIndex month);
  // Releases the head of the list until the list is empty, so that every month
  // is written back, each after as many releases as it has holders.
  void ReleaseAll();
  // Writes every month whose first unsaved change is 10 seconds old or more;
  // a failed write is tried again 10 seconds later without asking.
  void SaveDueMonths(int32_t now);
  // Writes the month now if it changed, noting a failure for the retries.
  bool SaveMonth(TMonthData& month);

  TMonthData* OpenMonths = nullptr;

 private:
  AskRetry askRetry_;
};
