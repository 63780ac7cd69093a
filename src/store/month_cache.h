#pragma once
// The open-month cache: every month in memory once, however many parts of the
// station hold it, loaded on the first acquire and written back and freed on
// the last release. A failed write is never silent, and never loses the
// records either: the month stays in memory and the user is asked, from a
// place where the link keeps running while the question is open.

#include <cstdint>
#include <deque>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "store/month_data.h"

// A failed write of a station's file is tried again this long after, without asking.
inline constexpr int32_t kWriteRetrySeconds = 10;
// At the end, without anyone to answer, a passing fault gets this many more tries.
inline constexpr int kEndRetries = 5;

class TMonthCache {
 public:
  // Asks "try again?" after a failed write; answers as the question box does:
  // 13 gives up for now, anything else (12, 11 for Esc, 0) tries again.
  using AskRetry = std::function<uint16_t()>;

  // The months are those of the files in directory.
  TMonthCache(TDataDirectory directory, AskRetry askRetry);
  // Frees what is left; the owner writes everything back first (WriteBackAll)
  // while it can still ask the user.
  ~TMonthCache();
  TMonthCache(const TMonthCache&) = delete;
  TMonthCache& operator=(const TMonthCache&) = delete;

  // link receives the pointer that points to the month's object, or the nil
  // pointer at the end of the list.
  bool FindMonthLink(MonthIndex month, TMonthData**& link);
  bool FindMonth(MonthIndex month, TMonthData*& data);
  TMonthData* FindMonth(MonthIndex month);
  const TMonthData* FindMonth(MonthIndex month) const;
  const TDataDirectory& Directory() const { return directory_; }

  // A month kept only because its write failed is held again as it is.
  void AcquireMonth(MonthIndex month);
  // The last release writes the month and frees it. One that cannot be
  // written stays in the list without a holder (Released), its records in
  // memory; it is retried with the others and asked about by AskAboutFailedWrites.
  void ReleaseMonth(MonthIndex month);
  // Releases every holder of every month; what cannot be written stays.
  void ReleaseAll();
  // Writes every month whose first unsaved change is 10 seconds old or more;
  // a failed write is tried again 10 seconds later without asking.
  void SaveDueMonths(int32_t now);
  // Writes the month now if it changed, noting a failure (at tick now) for
  // the retries and the question.
  bool SaveMonth(TMonthData& month, int32_t now);
  bool SaveMonth(TMonthData& month);

  // Puts the question about one month whose write failed: at once for a
  // released month, after a minute of failures for a held one; not again
  // for a month the user answered "Zrusit" for until it is released. The
  // caller calls this only where the link keeps stepping while the box is
  // open (never from inside the decoding), and not while it is open.
  void AskAboutFailedWrites(int32_t now);
  bool Asking() const { return asking_; }

  // The end of the program: every holder is released, and every month that
  // is still unwritten is asked about while canAsk says someone can answer,
  // then tried a few more times RetryPauseMs apart, and at last written as a
  // rescue copy (see rescue_copy.h). notes receives a line for stderr per
  // rescued month. True when every month reached its own file.
  bool WriteBackAll(const std::function<bool()>& canAsk, std::vector<std::string>& notes);
  int RetryPauseMs = 200;

  // A month file that the reader found something wrong with, as it was
  // loaded: the month, the records the station took from it, the problems.
  struct TFileNotice {
    MonthIndex Month = 0;
    uint16_t Count = 0;
    std::vector<TFileProblem> Problems;
  };
  // The oldest notice not yet taken; false when there is none. Every load
  // gives one (a month loaded again, again); which to name, and how often,
  // is the front end's choice.
  bool TakeFileNotice(TFileNotice& notice);
  // The lines for stderr that came up since the last call: a month written
  // whose directory could not be synced (once per month and reason).
  // WriteBackAll adds those still waiting to its notes.
  std::vector<std::string> TakeNotes();

  TMonthData* OpenMonths = nullptr;

 private:
  bool NeedsQuestion(const TMonthData& month, int32_t now) const;
  bool WriteBack(TMonthData& month, const std::function<bool()>& canAsk);
  void Remove(MonthIndex month);
  uint16_t Ask();
  void NoteUnsynced(const TMonthData& month);

  TDataDirectory directory_;
  AskRetry askRetry_;
  bool asking_ = false;
  std::deque<TFileNotice> notices_;
  std::vector<std::string> notes_;
  std::set<std::pair<MonthIndex, int>> unsyncedNoted_;
};
