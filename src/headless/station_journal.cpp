/*
 * Turns the station's state and events into single journal lines, all of which pass through Line
 * to the write function given at construction. Link changes, warnings and file problems are
 * written as they are told. The previous month and the write states come as repeated snapshots
 * instead, and are compared with what was remembered from the call before, so that only a change
 * leaves a line.
 */
#include "headless/station_journal.h"

#include <cstring>
#include <set>
#include <utility>

#include "protocol/device_values.h"
#include "protocol/projection.h"
#include "store/month_data.h"
#include "text/one_line.h"

namespace {

std::string FileOf(uint16_t month) {
  return MonthFileName(month) + ".DAT";
}

std::string Bytes(uint32_t n) {
  return std::to_string(n) + (n == 1 ? " byte" : " bytes");
}

// What the station does with such a file, as the store loads and writes it.
std::string Action(uint16_t month, uint16_t count, const TFileProblem& problem) {
  switch (problem.Kind) {
    case TFileProblemKind::NoHeader:
      return "the station starts the month empty and writes the file anew";
    case TFileProblemKind::OverCapacity:
      return "the station takes the first " + std::to_string(kMaxQuarterRecs) +
             " records and leaves the rest out when it writes the month";
    case TFileProblemKind::PartialRecord:
      return "the station leaves the " + Bytes(problem.Value % kRecordBytes) +
             " out when it writes the month";
    case TFileProblemKind::ForeignHeader:
      return "the station keeps the file and its header as they are and takes its " +
             std::to_string(count) + " records as " + MonthFileName(month) +
             "'s, fetching only what comes after them";
    // Leaves the switch for the general answer below it, as the records are used unchanged.
    case TFileProblemKind::DayOutOfMonth:
      break;
  }
  return "the station uses the file as it is";
}

}  // namespace

TStationJournal::TStationJournal(Write write) : write_(std::move(write)) {}

// Names and reasons from outside reach the journal too; one event stays one line.
void TStationJournal::Line(const std::string& text) {
  // Calling an empty std::function would throw, so without a writer the line is dropped.
  if (write_) write_(OneLine(text));
}

// The link tells each change once; offline is its verdict after its time-outs.
void TStationJournal::LinkOnlineChanged(bool online, const std::string& lineProblem) {
  if (online) {
    Line("link online");
  } else {
    Line("link offline: " +
         (lineProblem.empty() ? std::string("no answer to three requests") : lineProblem));
  }
}

// Only a month that was being fetched and is let go while it is still the
// previous one has been completed; one that gives way to a newer month has not.
void TStationJournal::PreviousMonth(uint16_t month, bool held, uint16_t count) {
  // Held for a month and then not held for the same month gives one line; a further call that is
  // not held gives none. previousHeld_ starts false, so the first call only sets the state.
  if (previousHeld_ && !held && month == previousMonth_) {
    Line("month " + FileOf(month) + " completed: " + std::to_string(count) + " records");
  }
  previousMonth_ = month;
  previousHeld_ = held;
}

// Called with the full list each time, not with changes: a file left out counts as written.
// failing_ carries the last reported error of each file from call to call.
void TStationJournal::WriteStates(const std::vector<TWriteState>& states) {
  std::set<std::string> reported;
  for (const TWriteState& state : states) {
    const std::string file = state.EventFile.empty() ? FileOf(state.Month) : state.EventFile;
    // Entered whether failing or not, so that the sweep at the end passes over each file this loop
    // has dealt with.
    reported.insert(file);
    auto known = failing_.find(file);
    // The same error on pass after pass is told once. If ENOSPC later turns into EACCES, the file
    // gets a second line with the new reason.
    if (state.Failing && (known == failing_.end() || known->second != state.Error)) {
      std::string why = state.Error != 0 ? std::strerror(state.Error) : "unknown error";
      Line("cannot write " + file + ": " + why + "; the " +
           (state.EventFile.empty() ? "records" : "events") +
           " are kept and the write is tried again");
      failing_[file] = state.Error;
    } else if (!state.Failing && known != failing_.end()) {
      Line(file + " written again");
      failing_.erase(known);
    }
  }
  // What is still in failing_ but was not in the list has been written and closed, or is an event
  // file that no longer fails.
  for (auto it = failing_.begin(); it != failing_.end();) {
    if (reported.count(it->first) != 0) {
      ++it;
      continue;
    }
    Line(it->first + " written again");
    // erase returns the next entry; advancing the erased iterator instead would be undefined
    // behaviour.
    it = failing_.erase(it);
  }
}

namespace {

std::string Kw(int kw) {
  return std::to_string(kw) + " kW";
}

// Anything other than NT reads as VT.
std::string TariffName(int tariff) {
  return tariff == NT ? "NT" : "VT";
}

}  // namespace

void TStationJournal::Event(const TEventEntry& e) {
  const bool peak = e.Kind == TEventKind::WarningPeak || e.Kind == TEventKind::ClearedPeak;
  // The same level reads "the month's NT peak of 120 kW" for the peak kinds and "120 kW" for the
  // others.
  const std::string level =
      peak ? "the month's " + TariffName(e.Tariff) + " peak of " + Kw(e.Level) : Kw(e.Level);
  switch (e.Kind) {
    case TEventKind::WarningAbove:
    case TEventKind::WarningPeak:
      Line("warning: the quarter hour is heading for " + Kw(e.Projected) + ", above " + level +
           ", with " + std::to_string(kQuarterSeconds - e.PeriodSeconds) + " s left");
      return;
    case TEventKind::ClearedAbove:
    case TEventKind::ClearedPeak:
      Line("warning cleared: the quarter hour is heading for " + Kw(e.Projected) +
           ", no more above " + level);
      return;
    default:
      return;
  }
}

void TStationJournal::FileProblems(uint16_t month, uint16_t count,
                                   const std::vector<TFileProblem>& problems) {
  // An empty list still writes a line, with just the file name and the colon.
  std::string line = FileOf(month) + ": ";
  for (std::size_t i = 0; i < problems.size(); ++i) {
    if (i > 0) line += "; ";
    line += ProblemText(problems[i], month) + ", so " + Action(month, count, problems[i]);
  }
  Line(line);
}
