#include "feed/station_mqtt_feed.h"

#include <algorithm>
#include <ctime>

#include "build_config.h"
#include "feed/feed_payloads.h"
#include "feed/station_backlog.h"
#include "report/iso_time_writer.h"
#include "station/station.h"
#include "store/quarter_clock.h"
#include "wire/feed_topics.h"
#include "wire/resend_request.h"

namespace {

// A summary changes with every record; the collector needs it only to know
// what to ask for, so once a minute is soon enough.
constexpr std::chrono::seconds kSummaryPause{60};
// The runs of lost quarter hours one answer names, at the most: a request
// that meets more asks again for the rest later.
constexpr std::size_t kMostLostRuns = 100;

// The sooner of two waits, -1 standing for none.
int Sooner(int a, int b) {
  if (a < 0 || b < 0) return std::max(a, b);
  return std::min(a, b);
}

}  // namespace

TStationMqttFeed::TStationMqttFeed(const TFeedTarget& target, TMqttFeed::Log log)
    : log_(log), prefix_(target.Prefix), feed_(target, log) {
  feed_.OnUp = [this] {
    TellWaiting("feed: sending the ", " records of the month files that wait for the broker");
    if (events_ && events_->Waiting() > 0) {
      log_("feed: sending the " + std::to_string(events_->Waiting()) +
           " events of the event files that wait for the broker");
    }
    SendWaiting();
    // A broker without persistence forgets what was retained.
    PublishSummaries(true);
  };
  feed_.OnRequest = [this](const std::string& payload) { AnswerRequest(payload); };
  feed_.OnDown = [this] {
    if (backlog_) backlog_->Rewind();
    if (events_) events_->Rewind();
  };
  feed_.OnAcknowledged = [this](uint32_t key) {
    if (TEventBacklog::IsEventKey(key)) {
      if (events_) events_->Acknowledged(key);
    } else if (backlog_) {
      backlog_->Acknowledged(key);
    }
  };
}

void TStationMqttFeed::End() {
  if (ended_) return;
  ended_ = true;
  feed_.Stop();
  if (events_) {
    events_->Save();
    if (events_->Waiting() > 0) {
      log_("feed: " + std::to_string(events_->Waiting()) +
           " events not acknowledged by the broker; they are sent after the next start");
    }
  }
  if (!backlog_) return;
  backlog_->Save();
  TellWaiting("feed: ",
              " records not acknowledged by the broker; they are sent after the next start");
}

void TStationMqttFeed::LiveDecoded(const TDeviceState& device, char linkStatus,
                                   const TRegulatorClockWatch& clock) {
  TLivePayload live =
      LivePayloadOf(device.DeviceConfig, device.DeviceLive, linkStatus, clock.Kind());
  live.ClockOffsetSeconds = clock.OffsetSeconds();
  feed_.PublishLive(LiveJson(live));
  if (started_ && (!model_ || *model_ != device.Identification.DeviceIdText)) {
    PublishDiscovery(device.Identification.DeviceIdText);
  }
  if (figures_ && figures_->Follow(device.DeviceLive.CurrentMonthIndex)) PublishFigures();
}

void TStationMqttFeed::RecordsStored(const TMonthData& month, uint16_t first, uint16_t count) {
  if (!backlog_ || count == 0) return;
  backlog_->Stored(month.MonthIndex, static_cast<uint16_t>(first + count - 1));
  SendWaiting();
  if (figures_->Stored(month)) PublishFigures();
}

void TStationMqttFeed::EventFound(const TEventEntry& event) {
  if (!events_) return;
  events_->Look(EventMonth(event.PcTime));
  SendWaiting();
}

void TStationMqttFeed::Service(const TStation& station) {
  if (ended_) return;
  if (!started_) Start(station);
  feed_.Service();
  LookForEvents();
  SendWaiting();
  if (backlog_) backlog_->SaveWhenDue();
  if (events_) events_->SaveWhenDue();
  if (MillisecondsUntilSummaries() == 0) PublishSummaries(false);
}

// Lines written without an EventFound (by another program, say) are found
// at the loop's passes, which come with every live answer anyway: a look at
// a file's size costs no wake-up of its own.
void TStationMqttFeed::LookForEvents() {
  if (!events_) return;
  const MonthIndex now = EventMonth(std::time(nullptr));
  events_->Look(now);
  const MonthIndex newest = events_->Newest();
  if (newest != kNoMonth && newest != now) events_->Look(newest);
}

int TStationMqttFeed::MillisecondsUntilService() const {
  if (!backlog_) return -1;
  const int events = events_ ? events_->MillisecondsUntilSave() : -1;
  return Sooner(Sooner(backlog_->MillisecondsUntilSave(), MillisecondsUntilSummaries()), events);
}

// A wake-up only where there is something to tell: a station that records
// nothing new sleeps through the minute.
int TStationMqttFeed::MillisecondsUntilSummaries() const {
  if (!backlog_ || !feed_.Up() || !backlog_->SummariesPending()) return -1;
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      lastSummaries_ + kSummaryPause - SteadyClock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

void TStationMqttFeed::PublishSummaries(bool all) {
  if (!backlog_ || !feed_.Up()) return;
  lastSummaries_ = SteadyClock::now();
  for (const TMonthFileSummary& summary : backlog_->Summaries(all))
    feed_.PublishMessage({SummaryTopic(summary.Month), SummaryJson(summary), true});
}

// The request comes from outside: it is read strictly, and a bad one is
// told and changes nothing.
void TStationMqttFeed::AnswerRequest(const std::string& payload) {
  if (!backlog_) return;
  std::string why;
  const std::optional<TResendRequest> request = ReadResendRequest(payload, std::time(nullptr), why);
  if (!request) {
    log_("feed: a resend request is refused: " + why);
    return;
  }
  // The request's ends count no leap seconds, as the feed's texts; the month
  // files' ends are the system's instants, in a zone that counts leap
  // seconds that many later.
  const time_t from = TQuarterClock::InstantOfUtcSeconds(request->From);
  const time_t to = TQuarterClock::InstantOfUtcSeconds(request->To);
  const TRecordBacklog::TResendAnswer answer = backlog_->Resend(from, to);
  const std::size_t asked = static_cast<std::size_t>((to - from) / kQuarterSeconds) + 1;
  std::string line = "feed: sending again " + std::to_string(answer.Records) + " of the " +
                     std::to_string(asked) + " quarter hours ending " + IsoTime(from, false) +
                     " to " + IsoTime(to, false);
  if (!answer.Lacking.empty()) {
    line += "; the month files lack " + std::to_string(answer.Lacking.size()) +
            " runs of them, the first ending " + IsoTime(answer.Lacking.front().first, false) +
            " to " + IsoTime(answer.Lacking.front().second, false);
  }
  log_(line);
  PublishLacking(answer);
  SendWaiting();
}

// Only what lies before the newest record is lost for good: later quarter
// hours may still come from the regulator.
void TStationMqttFeed::PublishLacking(const TRecordBacklog::TResendAnswer& answer) {
  std::size_t told = 0;
  for (const auto& [first, last] : answer.Lacking) {
    if (told == kMostLostRuns || first > answer.Newest) break;
    feed_.PublishMessage(
        {kLostTopic, ResendRangeJson(first, std::min(last, answer.Newest), false), false});
    ++told;
  }
}

void TStationMqttFeed::Start(const TStation& station) {
  started_ = true;
  if (station.HasPort()) {
    backlog_ = StationBacklog(station, log_);
    TellWaiting("feed: ", " records of the month files wait for the broker");
    events_ = std::make_unique<TEventBacklog>(FullPath(station.Settings.Directory.Path), log_);
    figures_ = std::make_unique<TMonthFigures>(
        TDataDirectory{FullPath(station.Settings.Directory.Path)},
        [&station](MonthIndex month) { return station.Cache.FindMonth(month); }, log_);
  }
  feed_.Start();
}

void TStationMqttFeed::PublishDiscovery(const std::string& model) {
  model_ = model;
  for (const TFeedMessage& m : DiscoveryMessages(prefix_, {model, MDSTATION_VERSION}))
    feed_.PublishRetained(m.Topic, m.Payload, 1);
}

void TStationMqttFeed::PublishFigures() {
  // Like the live values, the latest figures are all that counts: QoS 0
  // keeps them out of the messages the broker has yet to acknowledge, where
  // one per record would crowd out the records.
  feed_.PublishRetained(StationTopic(prefix_, kMonthTopic), figures_->Json(), 0);
}

void TStationMqttFeed::SendWaiting() {
  if (!backlog_ || !feed_.Up()) return;
  std::vector<TFeedMailbox::TRecord> records;
  TFeedMailbox::TRecord record;
  while (backlog_->Next(record.Key, record.Json)) records.push_back(record);
  record.Topic = kEventTopic;
  while (events_ && events_->Next(record.Key, record.Json)) records.push_back(record);
  feed_.PublishRecords(records);
}

void TStationMqttFeed::TellWaiting(const std::string& before, const std::string& after) {
  const std::size_t waiting = backlog_ ? backlog_->Waiting() : 0;
  if (waiting > 0) log_(before + std::to_string(waiting) + after);
}
