#include "station/station.h"

#include <algorithm>

#include "platform/clock.h"
#include "platform/ticks.h"
#include "station/file_problems.h"

TStation::TStation(TSerialLine& line, TStationEvents& frontEnd, const TStationSettings& settings)
    : Settings(settings),
      Line(line),
      Cache(settings.Directory, [&frontEnd] { return frontEnd.AskRetryWrite(); }),
      Following(Cache),
      ClockWatch(settings.Directory.Path),
      Link(line, *this, TLinkSettings{settings.Port, settings.KavMode}),
      EventLog(settings.Directory),
      frontEnd_(frontEnd),
      eventFinder_(settings.Warnings) {}

void TStation::Step(int32_t now) {
  if (frontEnd_.FilesAllowed()) Cache.SaveDueMonths(now);
  EventLog.RetryDue(now);
  if (Feed != nullptr) Feed->Service(*this);
  if (HasPort()) Link.Step(now);
}

void TStation::ApplyWritePolicy(int32_t now) {
  NameLoadedFiles();
  AskAboutFailedWrites(now);
}

// A month is loaded inside the decoding, where a box would stop the link:
// its file is named from here instead, while the link goes on. A name being
// said already lets the next file wait for it.
void TStation::NameLoadedFiles() {
  if (namingFile_ || Link.LinkState == lsDecoding || !frontEnd_.FilesAllowed()) return;
  TMonthCache::TFileNotice notice;
  while (Cache.TakeFileNotice(notice)) {
    const std::vector<TFileProblem> named = ProblemsToName(notice.Problems);
    if (named.empty() || !namedFiles_.insert(notice.Month).second) continue;
    namingFile_ = true;
    frontEnd_.FileProblems(notice.Month, notice.Count, named);
    namingFile_ = false;
  }
}

// The question about a failed write may run a nested loop that steps the
// link again: asked from here, and not from inside the decoding, it leaves
// the link polling, fetching and publishing while it waits. A termination
// that is under way asks nothing: nobody may be there to answer.
void TStation::AskAboutFailedWrites(int32_t now) {
  if (!frontEnd_.SomeoneCanAnswer() || frontEnd_.Terminating()) return;
  if (Cache.Asking() || !frontEnd_.FilesAllowed() || Link.LinkState == lsDecoding) return;
  Cache.AskAboutFailedWrites(now);
}

bool TStation::WriteBackMonths(std::vector<std::string>& notes) {
  writingBack_ = true;
  Found(eventFinder_.Stop(PcClock()));
  const bool monthsWritten = Cache.WriteBackAll(
      [this] { return frontEnd_.SomeoneCanAnswer() && !frontEnd_.Terminating(); }, notes);
  const bool eventsWritten = EventLog.WriteBack(notes, PcClock());
  return monthsWritten && eventsWritten;
}

// Written before anyone hears of them: the feed reads the files for what it
// has not delivered.
void TStation::Found(const std::vector<TEventEntry>& events) {
  if (events.empty()) return;
  EventLog.Append(events, GetTicks());
  for (const TEventEntry& event : events) {
    frontEnd_.EventFound(event);
    if (Feed != nullptr) Feed->EventFound(event);
  }
}

// The request in ticks is the one the loop honours everywhere; the timer
// adds the precision a tick lacks, where the system gives one.
int32_t TStation::TicksUntilLinkStep(int32_t now) {
  if (!HasPort()) return INT32_MAX;
  const int32_t ms = Link.MillisecondsUntilNextStep(now);
  if (ms < 0) return INT32_MAX;
  if (ms > 0) wakeTimer_.Arm(ms);
  return Link.TicksUntilNextStep(now);
}

// The feed's wake-ups are kept to a tick at the finest: a socket that cannot
// take more bytes for a while must not turn the loop into a spin.
int32_t TStation::TicksUntilFeedService() const {
  if (Feed == nullptr) return -1;
  const int ms = Feed->MillisecondsUntilService();
  if (ms < 0) return -1;
  const int64_t ticks =
      (ms * platform::kTickRateNumerator + platform::kTickRateDenominator * 1000 - 1) /
      (platform::kTickRateDenominator * 1000);
  return static_cast<int32_t>(std::max<int64_t>(1, ticks));
}

// Only the start of an answer is worth waking for. Bytes that nobody reads
// yet (the rest of a refused answer, the echo of our own request) would keep
// the wait returning at once and the loop spinning; once the answer's length
// is known the wake timer says when the rest should be there, and the loop
// then takes it all without waking for each byte.
int TStation::LineDescriptor() {
  return HasPort() && Link.LinkState == lsReceiving && !Link.AnswerBegun() ? Link.Descriptor() : -1;
}

int TStation::FeedDescriptor() const {
  return Feed != nullptr ? Feed->Descriptor() : -1;
}

void TStation::Identified(const TIdentification& identification) {
  Device.Identification = identification;
}

void TStation::Configured(const TDeviceConfig& config) {
  Device.DeviceConfig = config;
}

TRecordsWanted TStation::LiveValues(const TDeviceLive& live) {
  Device.DeviceLive = live;
  return Following.Follow(live, Device.DeviceConfig.ChannelFlags);
}

void TStation::LiveDecoded() {
  if (ClockWatch.Observe(Device.DeviceLive.DeviceClock)) {
    frontEnd_.RegulatorClockOff(ClockWatch.Off(), *ClockWatch.OffsetSeconds());
  }
  const std::string notKept = ClockWatch.TakeFileError();
  if (!notKept.empty()) frontEnd_.RegulatorClockNotKept(notKept);
  frontEnd_.LiveDecoded(Device);
  if (Feed != nullptr) Feed->LiveDecoded(Device, Link.LinkStatusChar, ClockWatch);
  Found(eventFinder_.Live(Device.DeviceLive, PcClock()));
}

void TStation::RecordsDecoded(std::span<const TQuarterRec> records) {
  const TRecordsStored stored = Following.Store(records);
  if (stored.Count > 0) {
    frontEnd_.RecordsStored(*stored.Month, stored.First, stored.Count);
    if (Feed != nullptr) Feed->RecordsStored(*stored.Month, stored.First, stored.Count);
  }
  if (stored.Full) frontEnd_.MonthFull(stored.MonthIndex);
}

void TStation::MonthUpdated() {
  frontEnd_.MonthUpdated(Following.ActiveMonth());
}

void TStation::DeviceRecordDecoded(const TDeviceRecord& record) {
  frontEnd_.DeviceRecordDecoded(record);
}

void TStation::StateChanged() {
  frontEnd_.StateChanged();
}

void TStation::LineBusy(bool busy) {
  frontEnd_.LineBusy(busy);
}

void TStation::OnlineChanged(bool online) {
  if (!online) Found(eventFinder_.Offline(PcClock()));
  frontEnd_.OnlineChanged(online);
}

bool TStation::FilesAllowed() {
  return frontEnd_.FilesAllowed();
}
