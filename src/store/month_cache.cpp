#include "store/month_cache.h"

#include <chrono>
#include <cstring>
#include <new>
#include <thread>
#include <utility>

#include "platform/ticks.h"
#include "store/rescue_copy.h"

namespace {

// The question box's answer for its "Zrusit" button.
constexpr uint16_t kGiveUp = 13;

// A change waits as long as a failed write before it is saved.
constexpr int32_t kSaveDelaySeconds = kWriteRetrySeconds;
// A held month whose writes keep failing this long is worth a question:
// short failures (a full disk being cleaned) pass without one.
constexpr int32_t kFailingSecondsBeforeAsking = 60;

}  // namespace

TMonthCache::TMonthCache(TDataDirectory directory, AskRetry askRetry)
    : directory_(std::move(directory)), askRetry_(std::move(askRetry)) {}

TMonthCache::~TMonthCache() {
  // A last silent attempt, for an owner that could not write back in time.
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

const TMonthData* TMonthCache::FindMonth(MonthIndex month) const {
  const TMonthData* data = OpenMonths;
  while (data != nullptr && data->MonthIndex != month) data = data->Next;
  return data;
}

void TMonthCache::AcquireMonth(MonthIndex month) {
  TMonthData** link;
  if (FindMonthLink(month, link)) {
    TMonthData* data = *link;
    if (data->Released) {
      data->Released = false;
    } else {
      ++data->ExtraHolders;
    }
    return;
  }
  // Without memory the month simply stays closed.
  *link = new (std::nothrow) TMonthData(month, directory_);
  if (*link != nullptr && !(*link)->LoadProblems.empty()) {
    notices_.push_back({month, (*link)->Count, (*link)->LoadProblems});
  }
}

bool TMonthCache::TakeFileNotice(TFileNotice& notice) {
  if (notices_.empty()) return false;
  notice = std::move(notices_.front());
  notices_.pop_front();
  return true;
}

void TMonthCache::Remove(MonthIndex month) {
  TMonthData** link;
  if (!FindMonthLink(month, link)) return;
  TMonthData* data = *link;
  *link = data->Next;
  data->Next = nullptr;
  delete data;
}

void TMonthCache::ReleaseMonth(MonthIndex month) {
  TMonthData* data = FindMonth(month);
  if (data == nullptr || data->Released) return;
  if (data->ExtraHolders > 0) {
    --data->ExtraHolders;
    return;
  }
  if (SaveMonth(*data)) {
    Remove(month);
    return;
  }
  data->Released = true;
  data->AskLater = false;
}

void TMonthCache::ReleaseAll() {
  for (TMonthData* m = OpenMonths; m != nullptr;) {
    if (m->Released) {
      m = m->Next;
      continue;
    }
    // The release may free the month: go on from the head.
    m->ExtraHolders = 0;
    ReleaseMonth(m->MonthIndex);
    m = OpenMonths;
  }
}

bool TMonthCache::SaveMonth(TMonthData& month) {
  return SaveMonth(month, GetTicks());
}

bool TMonthCache::SaveMonth(TMonthData& month, int32_t now) {
  if (month.Save()) {
    month.SaveFailing = false;
    if (month.DirectorySyncError != 0) NoteUnsynced(month);
    return true;
  }
  if (!month.SaveFailing) month.FailingSince = now;
  month.SaveFailing = true;
  // The periodic save waits its full delay before it tries again.
  month.DirtySince = now;
  return false;
}

void TMonthCache::SaveDueMonths(int32_t now) {
  const int32_t delay = SecondsToTicks(kSaveDelaySeconds);
  for (TMonthData* m = OpenMonths; m != nullptr;) {
    TMonthData* next = m->Next;
    if (m->Dirty && ElapsedTicks(now, m->DirtySince) >= delay && SaveMonth(*m, now) &&
        m->Released) {
      Remove(m->MonthIndex);
    }
    m = next;
  }
}

bool TMonthCache::NeedsQuestion(const TMonthData& month, int32_t now) const {
  if (month.AskLater || !month.SaveFailing) return false;
  return month.Released ||
         ElapsedTicks(now, month.FailingSince) >= SecondsToTicks(kFailingSecondsBeforeAsking);
}

uint16_t TMonthCache::Ask() {
  asking_ = true;
  uint16_t answer = askRetry_();
  asking_ = false;
  return answer;
}

void TMonthCache::AskAboutFailedWrites(int32_t now) {
  if (asking_) return;
  TMonthData* month = OpenMonths;
  while (month != nullptr && !NeedsQuestion(*month, now)) month = month->Next;
  if (month == nullptr) return;
  const MonthIndex index = month->MonthIndex;
  const bool released = month->Released;
  const uint16_t answer = Ask();
  // The link went on while the box was open: the month may have been
  // written and freed, released, or held again meanwhile.
  month = FindMonth(index);
  if (month == nullptr) return;
  if (answer == kGiveUp) {
    // A release that came meanwhile still gets its own question.
    if (month->Released == released) month->AskLater = true;
    return;
  }
  if (SaveMonth(*month, now) && month->Released) Remove(index);
}

bool TMonthCache::WriteBack(TMonthData& month, const std::function<bool()>& canAsk) {
  for (;;) {
    if (SaveMonth(month)) return true;
    if (!canAsk()) break;
    const uint16_t answer = Ask();
    if (answer == kGiveUp) return false;
    // No box could be shown (no desktop any more): asking again would spin.
    if (answer == 0) break;
  }
  for (int i = 0; i < kEndRetries; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(RetryPauseMs));
    if (SaveMonth(month)) return true;
  }
  return false;
}

bool TMonthCache::WriteBackAll(const std::function<bool()>& canAsk,
                               std::vector<std::string>& notes) {
  ReleaseAll();
  bool allWritten = true;
  while (OpenMonths != nullptr) {
    TMonthData& month = *OpenMonths;
    if (!WriteBack(month, canAsk)) {
      allWritten = false;
      for (const std::string& note : RescueNotes(month, WriteRescueCopy(month))) {
        notes.push_back(note);
      }
    }
    Remove(month.MonthIndex);
  }
  for (const std::string& note : TakeNotes()) notes.push_back(note);
  return allWritten;
}

// Every save in such a directory fails to sync it: once a month and reason is enough.
void TMonthCache::NoteUnsynced(const TMonthData& month) {
  if (!unsyncedNoted_.insert({month.MonthIndex, month.DirectorySyncError}).second) return;
  notes_.push_back("mdstation: " + MonthFileName(month.MonthIndex) +
                   ".DAT written, but its directory could not be synced (" +
                   std::strerror(month.DirectorySyncError) +
                   "): a power cut may still bring back its previous version");
}

std::vector<std::string> TMonthCache::TakeNotes() {
  std::vector<std::string> notes;
  notes.swap(notes_);
  return notes;
}
