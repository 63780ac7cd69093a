#include "feed/mqtt_feed.h"

#include <chrono>
#include <cstring>
#include <vector>

#include "feed/mosquitto_library.h"
#include "feed/mqtt_client.h"

namespace {

constexpr std::chrono::milliseconds kStopWait{1500};

}  // namespace

TMqttFeed::TMqttFeed(const TFeedTarget& target, Log log)
    : target_(target), log_(std::move(log)), box_(std::make_shared<TFeedMailbox>()) {}

void TMqttFeed::Start() {
  if (thread_.joinable()) return;
  if (box_->ToClient < 0 || box_->ToLoop < 0) {
    log_(std::string("feed cannot start: ") + std::strerror(errno));
    return;
  }
  std::string error;
  const TMosquitto* mosquitto = Mosquitto(error);
  if (mosquitto == nullptr) {
    log_("feed cannot start: " + error);
    return;
  }
  // The thread owns its half of the mailbox, so a client still stuck in a
  // name lookup when the station ends never touches what is gone.
  thread_ = std::thread(
      [mosquitto, box = box_, target = target_] { TMqttClient(*mosquitto, target, box).Run(); });
}

TMqttFeed::~TMqttFeed() {
  Stop();
}

void TMqttFeed::Service() {
  // The wake-up is taken before the news: news that comes in between wakes
  // the loop again instead of waiting unseen.
  if (box_->ToLoop >= 0) TFeedMailbox::Drain(box_->ToLoop);
  std::vector<TFeedMailbox::TEvent> events;
  {
    std::lock_guard<std::mutex> lock(box_->Mutex);
    events.swap(box_->Events);
  }
  for (const TFeedMailbox::TEvent& e : events) {
    switch (e.What) {
      case TFeedMailbox::Kind::Log:
        log_(e.Text);
        break;
      case TFeedMailbox::Kind::Up:
        up_ = true;
        if (OnUp) OnUp();
        break;
      case TFeedMailbox::Kind::Down:
        up_ = false;
        if (OnDown) OnDown();
        break;
      case TFeedMailbox::Kind::Acknowledged:
        if (OnAcknowledged) OnAcknowledged(e.Key);
        break;
      case TFeedMailbox::Kind::Request:
        if (OnRequest) OnRequest(e.Text);
        break;
    }
  }
}

// A client that is away from the broker takes the latest values when it
// comes back: waking it for each would only cost wake-ups.
void TMqttFeed::PublishLive(const std::string& json) {
  Post(
      [&json](TFeedMailbox& box) {
        box.Live = json;
        box.HasLive = true;
      },
      up_);
}

void TMqttFeed::PublishRetained(const std::string& topic, const std::string& payload, int qos) {
  Post([&](TFeedMailbox& box) { box.Retained[topic] = {payload, qos}; }, up_);
}

void TMqttFeed::PublishRecords(const std::vector<TFeedMailbox::TRecord>& records) {
  if (records.empty()) return;
  Post([&](TFeedMailbox& box) {
    box.Records.insert(box.Records.end(), records.begin(), records.end());
  });
}

void TMqttFeed::PublishMessage(const TFeedMailbox::TMessage& message) {
  if (!up_) return;
  Post([&](TFeedMailbox& box) { box.Messages.push_back(message); });
}

void TMqttFeed::Stop() {
  if (!thread_.joinable()) return;
  Post([](TFeedMailbox& box) { box.Stop = true; });
  bool finished = false;
  {
    std::unique_lock<std::mutex> lock(box_->Mutex);
    finished = box_->FinishedChanged.wait_for(lock, kStopWait, [this] { return box_->Finished; });
  }
  if (finished) {
    thread_.join();
  } else {
    thread_.detach();
  }
  Service();
  up_ = false;
}

void TMqttFeed::Post(const std::function<void(TFeedMailbox&)>& put, bool wake) {
  if (!thread_.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(box_->Mutex);
    put(*box_);
  }
  if (wake) TFeedMailbox::Wake(box_->ToClient);
}
