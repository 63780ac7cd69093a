#include "store/month_cache.h"

#include <new>
#include <utility>

#include "link/ticks.h"

namespace {

// The question box's answer for its "Zrusit" button.
constexpr uint16_t kGiveUp = 13;

constexpr int32_t kSaveDelaySeconds = 10;

}  // namespace

TMonthCache::TMonthCache(AskRetry askRetry) : askRetry_(std::move(askRetry)) {}

TMonthCache::~TMonthCache() {
  // A last silent attempt, for an owner that could not release in time.
  for (TMonthData* m = OpenMonths; m != nullptr; m = m->Next) m->Save();
  delete OpenMonths;
}

bool TMonthCache::FindMonthLink(MonthIndex month, TMonthData**& link) {
  link = &OpenMonths;
  while (*link != nullptr && (*link)->MonthIndex != month) link = &(*link)->Next;
  return *link != nullptr;
}

bool TMonthCache::FindMonth(MonthIndex month, TMonthData*& data) {
  TMonthData** link;
  bool found = FindMonthLink(month, link);
  data = *link;
  return found;
}

TMonthData* TMonthCache::FindMonth(MonthIndex month) {
  TMonthData* data;
  FindMonth(month, data);
  return data;
}

void TMonthCache::AcquireMonth(MonthIndex month) {
  TMonthData** link;
  if (FindMonthLink(month, link)) {
    ++(*link)->ExtraHolders;
    return;
  }
  // Without memory the month simply stays closed.
  *link = new (std::nothrow) TMonthData(month);
}

void TMonthCache::ReleaseMonth(MonthIndex month) {
  TMonthData** link;
  if (!FindMonthLink(month, link)) return;
  TMonthData* data = *link;
  if (data->ExtraHolders > 0) {
    --data->ExtraHolders;
    return;
  }
  while (!data->Save()) {
    if (askRetry_() == kGiveUp) break;
  }
  // The question box runs the event loop, and the decoder may have acquired or
  // released months meanwhile: the link found before may be gone, and this
  // month may have gained a holder who now keeps it open.
  if (!FindMonthLink(month, link) || *link != data) return;
  if (data->ExtraHolders > 0) {
    --data->ExtraHolders;
    return;
  }
  *link = data->Next;
  data->Next = nullptr;
  delete data;
}

void TMonthCache::ReleaseAll() {
  while (OpenMonths != nullptr) ReleaseMonth(OpenMonths->MonthIndex);
}

bool TMonthCache::SaveMonth(TMonthData& month) {
  if (month.Save()) return true;
  // The periodic save waits its full delay before it tries again.
  month.DirtySince = GetTicks();
  return false;
}

void TMonthCache::SaveDueMonths(int32_t now) {
  const int32_t delay = SecondsToTicks(kSaveDelaySeconds);
  for (TMonthData* m = OpenMonths; m != nullptr; m = m->Next) {
    if (!m->Dirty || ElapsedTicks(now, m->DirtySince) < delay) continue;
    // A failure waits another full delay; the last release still asks the user.
    if (!m->Save()) m->DirtySince = now;
  }
}
