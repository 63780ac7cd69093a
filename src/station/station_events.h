#pragma once
// What the station core tells its front end, and the few answers it needs
// from it. The link's events come through as they are; the core adds those
// of its write policy. A front end turns them into boxes and broadcasts, or
// into journal lines and policy answers.

#include <cstdint>
#include <vector>

#include "link/link_host.h"
#include "store/month_file_format.h"

class TStationEvents : public TLinkHost {
 public:
  // A month file has problems worth naming (the most telling first); said
  // once per file per run, from the loop, never from inside the decoding.
  virtual void FileProblems(MonthIndex month, uint16_t count,
                            const std::vector<TFileProblem>& problems) = 0;
  // The question about a month that cannot be written: cmYes to try again.
  virtual uint16_t AskRetryWrite() = 0;
  // Whether anyone can answer that question; without, unwritable months stay
  // in memory and are retried.
  virtual bool SomeoneCanAnswer() const = 0;
  // A termination signal arrived: nobody may be left to answer anything.
  virtual bool Terminating() const = 0;
};
