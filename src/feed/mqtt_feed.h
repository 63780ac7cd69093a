#pragma once
// The live feed to an MQTT broker, driven from the station's own event loop:
// Service never waits, the broker's socket joins the loop's poll, and the name
// of the broker is looked up on a thread of its own, so neither a slow broker
// nor a slow resolver ever holds up the regulator's polling or the screen.
// A broker that is missing, refuses the login or goes away is retried with a
// growing pause; records published meanwhile wait until it takes them.

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "feed/feed_target.h"

struct mosquitto;

class TMqttFeed {
 public:
  using Log = std::function<void(const std::string&)>;

  TMqttFeed(const TFeedTarget& target, Log log);
  // Says "offline" and lets the broker have it, waiting a second at the most.
  ~TMqttFeed();
  TMqttFeed(const TMqttFeed&) = delete;
  TMqttFeed& operator=(const TMqttFeed&) = delete;

  void Service();
  // The broker's socket while there is one, for the loop to wake on; else -1.
  int Descriptor() const;
  // How soon Service wants to run again: 0 while bytes wait to be sent, the
  // end of a pause before the next try, or -1 when only the socket matters.
  int MillisecondsUntilService() const;
  bool Up() const { return state_ == State::Up; }

  // Retained: a subscriber that comes later gets the last values at once.
  void PublishLive(const std::string& json);
  // At least once: kept until the broker has acknowledged it.
  void PublishRecord(const std::string& json);

  // Records kept for the broker at the most; older ones give way.
  static constexpr std::size_t kMaxWaitingRecords = 10000;

 private:
  enum class State { Pause, Resolving, Connecting, Up };
  struct TLookup;
  using Clock = std::chrono::steady_clock;

  void StartLookup();
  void FinishLookup();
  void Connect(const std::string& address);
  void Drive();
  void WentUp();
  void WentDown(const std::string& reason);
  void SendWaitingRecords();
  void PublishStatus(const char* status);
  void Publish(const std::string& topic, const std::string& payload, int qos, bool retain,
               int* mid = nullptr);
  void FlushBeforeEnd();

  static void OnConnect(mosquitto*, void* self, int rc);
  static void OnDisconnect(mosquitto*, void* self, int rc);
  static void OnPublish(mosquitto*, void* self, int mid);

  TFeedTarget target_;
  Log log_;
  State state_ = State::Pause;
  mosquitto* client_ = nullptr;
  std::shared_ptr<TLookup> lookup_;
  Clock::time_point nextTry_ = Clock::now();
  std::chrono::milliseconds pause_{1000};
  std::string lastLive_;
  std::deque<std::string> waiting_;
  std::map<int, std::string> unacknowledged_;
  // Set by the library's callbacks, acted on once it has returned.
  int connectResult_ = -1;
  bool lostConnection_ = false;
  bool reportedDown_ = false;
};
