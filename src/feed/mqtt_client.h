#pragma once
// The MQTT client on a thread of its own: the name lookup, the TCP and TLS
// handshakes and every wait on the broker's socket happen here, so nothing
// the broker or the name server does can hold up the station's loop. It
// talks to the loop only through the mailbox. A broker that is missing,
// refuses the login or goes away is retried with a growing pause.
//
// It speaks MQTT 5, so that a record counts as delivered only when the
// broker's acknowledgement says it took it: under MQTT 3.1.1 a publish the
// broker refuses (its ACL, say) is acknowledged like one it took. A refused
// record stops the records until a later connection, and a record the broker
// never acknowledges ends the connection after a while; either way the loop
// is told Down and sends them again.

#include <chrono>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "feed/feed_mailbox.h"
#include "wire/feed_target.h"

struct mosquitto;
struct mosquitto_message;
struct mqtt5__property;
struct TMosquitto;

class TMqttClient {
 public:
  // mosquitto: the library's calls, opened before.
  TMqttClient(const TMosquitto& mosquitto, const TFeedTarget& target,
              std::shared_ptr<TFeedMailbox> box);
  ~TMqttClient();
  TMqttClient(const TMqttClient&) = delete;
  TMqttClient& operator=(const TMqttClient&) = delete;

  // Until the loop asks it to end; then says "offline" to the broker (a
  // second at the most) and marks the mailbox Finished.
  void Run();

  // A resend request is two times and a little JSON: anything longer is no request.
  static constexpr int kLongestRequest = 1024;
  // How long the broker may take to acknowledge a record handed to the library.
  static constexpr std::chrono::seconds kAcknowledgementTimeout{60};

 private:
  enum class State { Pause, Connecting, Up };
  using Clock = std::chrono::steady_clock;

  void WaitForNextTry();
  void Connect();
  bool MakeClient(const std::string& address);
  void Drive();
  int MillisecondsLeftToGather() const;
  int ReadAll(int fd, bool woken);
  bool TakeMail();
  void WentUp();
  void Connected();
  void WentDown(const std::string& reason);
  void Drop();
  void RecordRefused();
  void TryAgainAfterRefusal();
  bool AcknowledgementOverdue() const;
  void PublishRecord(const TFeedMailbox::TRecord& record);
  int Publish(const std::string& topic, const std::string& payload, int qos, bool retain,
              int* mid = nullptr);
  bool FirstOfItsKind(const std::string& topic, int code);
  void PublishFailed(const std::string& topic, int rc);
  void PublishRefused(const std::string& topic, int reason);
  void SayOfflineAndEnd();
  void Tell(TFeedMailbox::Kind what, const std::string& text, uint32_t key = 0);
  void TellAcknowledged();

  static void OnConnect(mosquitto*, void* self, int rc, int flags, const mqtt5__property*);
  static void OnDisconnect(mosquitto*, void* self, int rc, const mqtt5__property*);
  static void OnPublish(mosquitto*, void* self, int mid, int reason, const mqtt5__property*);
  static void OnMessage(mosquitto*, void* self, const mosquitto_message* message,
                        const mqtt5__property*);
  void Published(int mid, int reason);

  const TMosquitto& mosquitto_;
  TFeedTarget target_;
  std::shared_ptr<TFeedMailbox> box_;
  State state_ = State::Pause;
  mosquitto* client_ = nullptr;
  Clock::time_point nextTry_ = Clock::now();
  std::chrono::milliseconds pause_{1000};
  std::string lastLive_;
  // The latest retained message of each topic (discovery, the month's
  // figures), said again on every connection.
  std::map<std::string, TFeedMailbox::TRetained> retained_;
  bool stopping_ = false;
  struct TOnTheWay {
    TFeedMailbox::TRecord Record;
    Clock::time_point Handed;
  };
  // The records on the way, by the library's message id, and the keys of
  // those the broker acknowledged since the loop was last told.
  std::map<int, TOnTheWay> records_;
  std::vector<uint32_t> acknowledged_;
  // The other messages the broker is to acknowledge, for naming a refusal.
  std::map<int, std::string> others_;
  // Not before this is the socket read again while records are on their way.
  Clock::time_point readAt_ = Clock::now();
  // Set by the library's callbacks, acted on once it has returned.
  int connectResult_ = -1;
  int disconnectResult_ = -1;
  int offlineMid_ = -1;
  bool reportedDown_ = false;
  bool reportedWill_ = false;
  // Each kind of publish failure is told once, not per message.
  std::set<std::pair<std::string, int>> reportedPublish_;
  // The records fail on this connection whatever is tried: none until the next.
  bool refusing_ = false;
  // The broker refused a record (its reason, -1 for none) on this connection;
  // the first refused is offered alone on the next one, which it chose
  // itself at retryAt_, and the loop hears Up only once the broker takes it.
  int refusedReason_ = -1;
  TFeedMailbox::TRecord refused_;
  Clock::time_point retryAt_ = Clock::time_point::max();
  bool probing_ = false;
  bool probeTaken_ = false;
  bool reportedRefusal_ = false;
  // The last connection ended with records the broker would not take or
  // never acknowledged: the pause keeps growing until it takes one.
  bool unacknowledged_ = false;
};
