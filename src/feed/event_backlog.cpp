#include "feed/event_backlog.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <vector>

#include "platform/atomic_file.h"
#include "wire/feed_payloads.h"

namespace {

// A record's key holds its index in its low bits, which no month file fills
// up to this one: an event's key has it, and a running number above.
constexpr uint32_t kEventKeyBit = 0x4000;
static_assert(kMaxQuarterRecs < kEventKeyBit);

// Far more events than a month of a regulator that changes stage at every
// live answer.
constexpr uint32_t kMostEvents = 10'000'000;

}  // namespace

TEventBacklog::TEventBacklog(const std::string& dir, Log log, std::chrono::milliseconds retry)
    : dir_(dir),
      ackFile_(dir, kFeedEventAckFileName, kEventAckHeading),
      log_(std::move(log)),
      retry_(retry) {
  ReadAcks();
  ReadEventFiles();
}

TEventBacklog::~TEventBacklog() {
  if (ackFile_.Changed()) Save();
}

bool TEventBacklog::IsEventKey(uint32_t key) {
  return (key & kEventKeyBit) != 0;
}

void TEventBacklog::ReadAcks() {
  TFeedAcks acks;
  const int error = LoadFeedAcks(ackFile_.Path(), acks, kMostEvents);
  if (error != 0 && error != ENOENT) {
    log_(std::string("feed cannot read ") + kFeedEventAckFileName + ": " + std::strerror(error) +
         "; every event of the event files goes to the broker again");
  }
  for (const auto& [month, count] : acks) months_[month].Acknowledged = count;
}

void TEventBacklog::ReadEventFiles() {
  if (DIR* d = opendir(dir_.c_str())) {
    std::vector<MonthIndex> months;
    while (const dirent* entry = readdir(d)) {
      MonthIndex month = 0;
      if (ParseEventFileName(entry->d_name, month)) months.push_back(month);
    }
    closedir(d);
    for (MonthIndex month : months) Look(month);
  }
  // A file shorter than what was acknowledged (cut back after a crash) counts anew.
  for (auto& [month, p] : months_) {
    if (p.Acknowledged > p.Stored) {
      p.Acknowledged = p.Stored;
      ackFile_.MarkChanged();
    }
    p.Sent = p.Acknowledged;
  }
}

void TEventBacklog::Look(MonthIndex month) {
  struct stat st;
  const std::string path = dir_ + "/" + EventFileName(month);
  if (platform::CurrentFileOps().Stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
  newest_ = newest_ == kNoMonth ? month : std::max(newest_, month);
  if (months_[month].Size == st.st_size) return;
  Read(month);
}

MonthIndex TEventBacklog::Newest() const {
  return newest_;
}

// The month's file as it is now, read again only when its size changed.
const TEventFile* TEventBacklog::Read(MonthIndex month) {
  TProgress& p = months_[month];
  const std::string path = dir_ + "/" + EventFileName(month);
  struct stat st;
  std::string error;
  if (platform::CurrentFileOps().Stat(path.c_str(), &st) != 0) {
    error = std::strerror(errno);
  } else {
    if (readMonth_ == month && readSize_ == st.st_size) return &read_;
    readMonth_ = kNoMonth;
    if (ReadEventFile(path, read_, error)) {
      readMonth_ = month;
      readSize_ = st.st_size;
      p.Size = st.st_size;
      p.Stored = static_cast<uint32_t>(read_.Entries.size());
      toldUnreadable_.erase(month);
      return &read_;
    }
  }
  // The events stay in the file: they go once it can be read again.
  if (toldUnreadable_[month] != error) {
    toldUnreadable_[month] = error;
    log_("feed cannot read " + EventFileName(month) + ": " + error +
         "; its events wait for the broker");
  }
  return nullptr;
}

bool TEventBacklog::Next(uint32_t& key, std::string& json) {
  // An event the broker refused is never acknowledged, and while the
  // records flow no Down sends it again: what waits this long goes again.
  if (!onTheWay_.empty() && SteadyClock::now() - onTheWay_.front().Handed >= retry_) Rewind();
  for (auto& [month, p] : months_) {
    if (p.Sent >= p.Stored) continue;
    if (onTheWay_.size() >= kWindow) return false;
    const TEventFile* file = Read(month);
    if (file == nullptr) continue;
    if (p.Sent >= file->Entries.size()) continue;
    const TEventEntry& entry = file->Entries[p.Sent];
    ++p.Sent;
    key = static_cast<uint32_t>(nextKey_++) << 16 | kEventKeyBit;
    onTheWay_.push_back({key, month, p.Sent, false, SteadyClock::now()});
    json = EventJson(entry);
    return true;
  }
  return false;
}

void TEventBacklog::Acknowledged(uint32_t key) {
  for (TOnTheWay& w : onTheWay_) {
    if (w.Key == key) w.Done = true;
  }
  Advance();
}

// Only an unbroken run from the start counts as acknowledged, as for the records.
void TEventBacklog::Advance() {
  while (!onTheWay_.empty() && onTheWay_.front().Done) {
    TProgress& p = months_[onTheWay_.front().Month];
    if (onTheWay_.front().Line > p.Acknowledged) {
      p.Acknowledged = onTheWay_.front().Line;
      ackFile_.MarkChanged();
    }
    onTheWay_.pop_front();
  }
}

void TEventBacklog::Rewind() {
  onTheWay_.clear();
  for (auto& [month, p] : months_) p.Sent = p.Acknowledged;
}

std::size_t TEventBacklog::Waiting() const {
  return WaitingIn(months_);
}

uint32_t TEventBacklog::AcknowledgedOf(MonthIndex month) const {
  const auto it = months_.find(month);
  return it == months_.end() ? 0 : it->second.Acknowledged;
}

void TEventBacklog::SaveWhenDue() {
  if (MillisecondsUntilSave() == 0) Save();
}

int TEventBacklog::MillisecondsUntilSave() const {
  return ackFile_.MillisecondsUntilSave();
}

bool TEventBacklog::Save() {
  const TFeedAcks acks = AcksOf(months_);
  return ackFile_.Save(acks, log_, "; after a restart events may reach the broker twice");
}
