#include "feed/record_backlog.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "feed/feed_payloads.h"
#include "platform/atomic_file.h"
#include "store/month_file_format.h"

namespace {

uint32_t KeyOf(MonthIndex month, uint16_t index) {
  return static_cast<uint32_t>(month) << 16 | index;
}

// A record sent again is acknowledged apart from the new ones: it moves no
// acknowledgement of its month. Record indexes never reach this bit.
constexpr uint32_t kResentBit = 0x8000;
static_assert(kMaxQuarterRecs < kResentBit);

// The whole records after the header of a month file of size bytes.
uint16_t RecordsIn(off_t size) {
  const off_t whole = size / static_cast<off_t>(sizeof(TQuarterRec));
  return whole < 1 ? 0 : static_cast<uint16_t>(std::min<off_t>(whole - 1, kMaxQuarterRecs));
}

}  // namespace

TRecordBacklog::TRecordBacklog(const std::string& dir, HeldMonth held, Log log)
    : dir_(dir),
      ackFile_(dir, kFeedAckFileName, kRecordAckHeading),
      held_(std::move(held)),
      log_(std::move(log)) {
  ReadAcks();
  ReadMonthFiles();
  if (!hadAcks_) {
    ackFile_.MarkChanged();
    Save();
  }
}

TRecordBacklog::~TRecordBacklog() {
  if (ackFile_.Changed()) Save();
}

void TRecordBacklog::ReadAcks() {
  TFeedAcks acks;
  const int error = LoadFeedAcks(ackFile_.Path(), acks);
  hadAcks_ = error != ENOENT;
  if (error != 0 && error != ENOENT) {
    // Sending a record twice is better than never.
    log_(std::string("feed cannot read ") + kFeedAckFileName + ": " + std::strerror(error) +
         "; every record of the month files goes to the broker again");
  }
  // The file's reader takes no count past a month file's records.
  for (const auto& [month, count] : acks)
    months_[month].Acknowledged = static_cast<uint16_t>(count);
}

void TRecordBacklog::ReadMonthFiles() {
  if (DIR* d = opendir(dir_.c_str())) {
    while (const dirent* entry = readdir(d)) {
      MonthIndex month = 0;
      struct stat st;
      int year = 0;
      if (ParseMonthFileName(entry->d_name, month, year) != TMonthName::Month) continue;
      const std::string path = dir_ + "/" + entry->d_name;
      if (platform::CurrentFileOps().Stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
      TProgress& p = months_[month];
      p.Stored = RecordsIn(st.st_size);
      if (!hadAcks_) p.Acknowledged = p.Stored;
    }
    closedir(d);
  }
  // A month file shorter than what was acknowledged (a crash before it was
  // written) gets its missing records from the regulator again: they count anew.
  for (auto& [month, p] : months_) {
    p.Acknowledged = std::min(p.Acknowledged, p.Stored);
    p.Sent = p.Acknowledged;
  }
}

void TRecordBacklog::Stored(MonthIndex month, uint16_t count) {
  TProgress& p = months_[month];
  p.Stored = std::max(p.Stored, count);
}

bool TRecordBacklog::Next(uint32_t& key, std::string& json) {
  for (auto& [month, p] : months_) {
    while (p.Sent < p.Stored) {
      if (OnTheWay() >= kWindow) return false;
      const uint16_t index = p.Sent + 1;
      const TMonthData* data = Source(month, index);
      if (data == nullptr) {
        // Gone from memory and file alike: nothing left to send.
        p.Stored = p.Sent;
        break;
      }
      p.Sent = index;
      json = JsonOf(*data, index);
      onTheWay_.push_back({month, index, json.empty()});
      if (json.empty()) {
        // A filler publishes nothing and waits for no broker.
        Advance();
        continue;
      }
      key = KeyOf(month, index);
      return true;
    }
  }
  return NextResent(key, json);
}

// After the new records, so that a request never holds one back.
bool TRecordBacklog::NextResent(uint32_t& key, std::string& json) {
  while (resendSegment_ < resend_.size() && OnTheWay() < kWindow) {
    const TSegment& segment = resend_[resendSegment_];
    if (resendNext_ < segment.First) resendNext_ = segment.First;
    if (resendNext_ > segment.Last) {
      ++resendSegment_;
      resendNext_ = 0;
      continue;
    }
    const uint16_t index = resendNext_++;
    const TMonthData* data = Source(segment.Month, index);
    if (data == nullptr) continue;
    json = JsonOf(*data, index);
    if (json.empty()) continue;
    key = KeyOf(segment.Month, index) | kResentBit;
    resendOnTheWay_.insert(key);
    return true;
  }
  return false;
}

TRecordBacklog::TResendAnswer TRecordBacklog::Resend(time_t from, time_t to) {
  TResendAnswer answer;
  resend_.clear();
  resendSegment_ = 0;
  resendNext_ = 0;
  resendOnTheWay_.clear();
  std::set<time_t> held;
  for (auto& [month, p] : months_) {
    const std::optional<TMonthFileSummary>& summary = SummaryOf(month, p);
    if (!summary) continue;
    answer.Newest = std::max(answer.Newest, summary->Last);
    if (summary->Last < from || summary->First > to) continue;
    const TMonthData* data = Source(month, p.Stored);
    if (data == nullptr) continue;
    const std::vector<std::optional<time_t>> ends = RecordEnds(*data, RegulatorClock());
    std::optional<TSegment> segment;
    for (uint16_t i = 1; i < ends.size(); ++i) {
      if (!ends[i] || *ends[i] < from || *ends[i] > to) continue;
      if (!segment) segment = TSegment{month, i, i};
      segment->Last = i;
      held.insert(*ends[i]);
    }
    if (segment) resend_.push_back(*segment);
  }
  answer.Records = held.size();
  for (time_t end = from; end <= to; end += kQuarterSeconds) {
    if (held.count(end) != 0) continue;
    if (!answer.Lacking.empty() && answer.Lacking.back().second + kQuarterSeconds == end) {
      answer.Lacking.back().second = end;
    } else {
      answer.Lacking.push_back({end, end});
    }
  }
  return answer;
}

std::size_t TRecordBacklog::Resending() const {
  std::size_t left = resendOnTheWay_.size();
  for (std::size_t i = resendSegment_; i < resend_.size(); ++i) {
    const TSegment& s = resend_[i];
    const uint16_t first = i == resendSegment_ ? std::max(resendNext_, s.First) : s.First;
    if (first <= s.Last) left += s.Last - first + 1u;
  }
  return left;
}

// A month's summary needs every record's end, so it is made again only
// when the month has more records than when it was last made.
const std::optional<TMonthFileSummary>& TRecordBacklog::SummaryOf(MonthIndex month, TProgress& p) {
  if (p.SummaryAt != p.Stored) {
    const TMonthData* data = p.Stored > 0 ? Source(month, p.Stored) : nullptr;
    std::optional<TMonthFileSummary> summary;
    if (data != nullptr) summary = ::SummaryOf(*data, RegulatorClock());
    if (summary.has_value() != p.Summary.has_value() ||
        (summary && (summary->Records != p.Summary->Records || summary->First != p.Summary->First ||
                     summary->Last != p.Summary->Last))) {
      p.SummaryTold = false;
    }
    p.Summary = summary;
    p.SummaryAt = p.Stored;
  }
  return p.Summary;
}

bool TRecordBacklog::SummariesPending() const {
  for (const auto& [month, p] : months_) {
    if (p.SummaryAt != p.Stored || (p.Summary && !p.SummaryTold)) return true;
  }
  return false;
}

std::vector<TMonthFileSummary> TRecordBacklog::Summaries(bool all) {
  std::vector<TMonthFileSummary> summaries;
  for (auto& [month, p] : months_) {
    const std::optional<TMonthFileSummary>& summary = SummaryOf(month, p);
    if (!summary || (p.SummaryTold && !all)) continue;
    p.SummaryTold = true;
    summaries.push_back(*summary);
  }
  return summaries;
}

// The station's own image while it holds the month (it may be ahead of the
// file), else the file.
const TMonthData* TRecordBacklog::Source(MonthIndex month, uint16_t index) {
  if (held_) {
    const TMonthData* data = held_(month);
    if (data != nullptr && data->Count >= index) return data;
  }
  if (file_ == nullptr || file_->MonthIndex != month || file_->Count < index) {
    file_ = std::make_unique<TMonthData>(month, dir_ + "/" + MonthFileName(month) + ".DAT");
  }
  return file_->Count >= index ? file_.get() : nullptr;
}

// How the regulator keeps time, as the station has found it out so far.
TRegulatorClock TRecordBacklog::RegulatorClock() const {
  TRegulatorClock how;
  how.Entries = ReadClockEntries(dir_);
  return how;
}

std::string TRecordBacklog::JsonOf(const TMonthData& data, uint16_t index) {
  TRecordInstants& instants = instants_[data.MonthIndex];
  if (instants.Records.size() <= index)
    instants = RecordInstants(data, data.MonthIndex, RegulatorClock());
  const std::optional<TRecordPayload> payload = RecordPayloadOf(data, index, instants);
  return payload ? RecordJson(*payload) : std::string();
}

void TRecordBacklog::Acknowledged(uint32_t key) {
  if (key & kResentBit) {
    resendOnTheWay_.erase(key);
    return;
  }
  const auto month = static_cast<MonthIndex>(key >> 16);
  const auto index = static_cast<uint16_t>(key & 0xFFFF);
  for (TOnTheWay& w : onTheWay_) {
    if (w.Month == month && w.Index == index) w.Done = true;
  }
  Advance();
}

// Only an unbroken run from the start counts as acknowledged: a record
// acknowledged while one before it is still on its way waits for it.
void TRecordBacklog::Advance() {
  while (!onTheWay_.empty() && onTheWay_.front().Done) {
    TProgress& p = months_[onTheWay_.front().Month];
    if (onTheWay_.front().Index > p.Acknowledged) {
      p.Acknowledged = onTheWay_.front().Index;
      ackFile_.MarkChanged();
    }
    onTheWay_.pop_front();
  }
}

void TRecordBacklog::Rewind() {
  onTheWay_.clear();
  // The request goes on from its first record not acknowledged.
  if (!resendOnTheWay_.empty()) {
    const uint32_t first = *resendOnTheWay_.begin();
    const auto month = static_cast<MonthIndex>(first >> 16);
    const auto index = static_cast<uint16_t>(first & 0x7FFF);
    for (std::size_t i = 0; i < resend_.size(); ++i) {
      if (resend_[i].Month == month && resend_[i].First <= index && index <= resend_[i].Last) {
        resendSegment_ = i;
        resendNext_ = index;
      }
    }
    resendOnTheWay_.clear();
  }
  for (auto& [month, p] : months_) p.Sent = p.Acknowledged;
}

std::size_t TRecordBacklog::Waiting() const {
  return WaitingIn(months_);
}

uint16_t TRecordBacklog::AcknowledgedOf(MonthIndex month) const {
  const auto it = months_.find(month);
  return it == months_.end() ? 0 : it->second.Acknowledged;
}

void TRecordBacklog::SaveWhenDue() {
  if (MillisecondsUntilSave() == 0) Save();
}

int TRecordBacklog::MillisecondsUntilSave() const {
  return ackFile_.MillisecondsUntilSave();
}

bool TRecordBacklog::Save() {
  const TFeedAcks acks = AcksOf(months_);
  // An older file makes records go twice; none at all makes the next start
  // count the waiting ones as delivered.
  if (!ackFile_.Save(acks, log_,
                     hadAcks_ ? "; after a restart records may reach the broker twice"
                              : "; records still waiting at the end may never reach the broker")) {
    return false;
  }
  hadAcks_ = true;
  return true;
}
