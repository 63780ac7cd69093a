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

// The file only spares the broker records it has: one that is a little old
// after a crash sends those again. Every write waits for the disk twice, and
// during a catch-up acknowledgements come with every exchange, so it is
// written at most every ten seconds (and always at the end).
constexpr std::chrono::milliseconds kSavePause{10000};

uint32_t KeyOf(MonthIndex month, uint16_t index) {
  return static_cast<uint32_t>(month) << 16 | index;
}

// The whole records after the header of a month file of size bytes.
uint16_t RecordsIn(off_t size) {
  const off_t whole = size / static_cast<off_t>(sizeof(TQuarterRec));
  return whole < 1 ? 0 : static_cast<uint16_t>(std::min<off_t>(whole - 1, kMaxQuarterRecs));
}

}  // namespace

TRecordBacklog::TRecordBacklog(const std::string& dir, HeldMonth held, Log log)
    : dir_(dir), path_(dir + "/" + kFeedAckFileName), held_(std::move(held)), log_(std::move(log)) {
  ReadAcks();
  ReadMonthFiles();
  if (!hadAcks_) {
    changed_ = true;
    Save();
  }
}

TRecordBacklog::~TRecordBacklog() {
  if (changed_) Save();
}

void TRecordBacklog::ReadAcks() {
  TFeedAcks acks;
  const int error = LoadFeedAcks(path_, acks);
  hadAcks_ = error != ENOENT;
  if (error != 0 && error != ENOENT) {
    // Sending a record twice is better than never.
    log_(std::string("feed cannot read ") + kFeedAckFileName + ": " + std::strerror(error) +
         "; every record of the month files goes to the broker again");
  }
  for (const auto& [month, count] : acks) months_[month].Acknowledged = count;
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
      if (onTheWay_.size() >= kWindow) return false;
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
  return false;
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

std::string TRecordBacklog::JsonOf(const TMonthData& data, uint16_t index) {
  TRecordInstants& instants = instants_[data.MonthIndex];
  if (instants.Records.size() <= index) {
    TRegulatorClock how;
    how.Entries = ReadClockEntries(dir_);
    instants = RecordInstants(data, data.MonthIndex, how);
  }
  const std::optional<TRecordPayload> payload = RecordPayloadOf(data, index, instants);
  return payload ? RecordJson(*payload) : std::string();
}

void TRecordBacklog::Acknowledged(uint32_t key) {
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
      changed_ = true;
    }
    onTheWay_.pop_front();
  }
}

void TRecordBacklog::Rewind() {
  onTheWay_.clear();
  for (auto& [month, p] : months_) p.Sent = p.Acknowledged;
}

std::size_t TRecordBacklog::Waiting() const {
  std::size_t waiting = 0;
  for (const auto& [month, p] : months_) {
    if (p.Stored > p.Acknowledged) waiting += p.Stored - p.Acknowledged;
  }
  return waiting;
}

uint16_t TRecordBacklog::AcknowledgedOf(MonthIndex month) const {
  const auto it = months_.find(month);
  return it == months_.end() ? 0 : it->second.Acknowledged;
}

void TRecordBacklog::SaveWhenDue() {
  if (MillisecondsUntilSave() == 0) Save();
}

int TRecordBacklog::MillisecondsUntilSave() const {
  if (!changed_) return -1;
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(lastSave_ + kSavePause -
                                                                          SteadyClock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

bool TRecordBacklog::Save() {
  TFeedAcks acks;
  for (const auto& [month, p] : months_) {
    if (p.Stored > 0 || p.Acknowledged > 0) acks[month] = p.Acknowledged;
  }
  lastSave_ = SteadyClock::now();
  const int error = SaveFeedAcks(path_, acks);
  if (error == 0) {
    changed_ = false;
    hadAcks_ = true;
    reportedSaveError_ = 0;
    return true;
  }
  if (error != reportedSaveError_) {
    reportedSaveError_ = error;
    // An older file makes records go twice; none at all makes the next start
    // count the waiting ones as delivered.
    log_(std::string("feed cannot write ") + kFeedAckFileName + ": " + std::strerror(error) +
         (hadAcks_ ? "; after a restart records may reach the broker twice"
                   : "; records still waiting at the end may never reach the broker"));
  }
  return false;
}
