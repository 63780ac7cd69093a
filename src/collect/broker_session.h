#pragma once
// The collector's MQTT session on libmosquitto: a fixed client id, a session
// the broker keeps (MQTT 5, clean start off, no expiry), QoS 1 on every
// station topic under the prefixes. libmosquitto acknowledges a message as
// it reads it, by queueing the PUBACK; this session runs libmosquitto's loop
// itself and writes to the broker only when the owner says that what it has
// read is committed, so a message is acknowledged only after its commit.
// What was read and not acknowledged when the collector dies comes again.
//
// Some answers of the broker end the session for good (Failed()): another
// client took its client id over, or a subscription was refused. Trying
// again would only take the session back from the other client, or read
// nothing for ever.

#include <mosquitto.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "wire/feed_target.h"

class TBrokerSession {
 public:
  using Message =
      std::function<void(const std::string& topic, const std::string& payload, bool retained)>;
  using Write = std::function<void(const std::string&)>;
  // Keep: the collector's own session. End: a clean start with a session
  // that expires as the connection ends, subscribing to nothing, so that the
  // broker forgets the client id and queues nothing more for it.
  enum class Kind { Keep, End };

  TBrokerSession(TFeedTarget target, std::vector<std::string> prefixes, std::string clientId,
                 Message message, Write journal, Kind kind = Kind::Keep);
  ~TBrokerSession();
  TBrokerSession(const TBrokerSession&) = delete;
  TBrokerSession& operator=(const TBrokerSession&) = delete;

  // Connects when it is time to try (back-off after failures); true while connected.
  bool Ensure(int64_t nowMs);
  bool Up() const { return up_; }
  // The broker ended the session for good; said once in the journal.
  bool Failed() const { return failed_; }
  int Socket() const;
  // Reads what is there, up to about budget messages; false when the connection is lost.
  bool Read(std::size_t budget);
  // Whether the socket has more to read at once.
  bool Readable() const;
  // Sends what waits: acknowledgements, subscriptions, pings. Only when all
  // that was read is committed.
  void Flush(int64_t nowMs);
  bool WantsWrite() const;
  // While the owner holds what it has not committed: a ping once the broker
  // would otherwise count the connection dead, and nothing else. The
  // milliseconds until the next one is due.
  int64_t KeepAlive(int64_t nowMs);
  // QoS 1, not retained, queued for the next Flush; false when not connected.
  bool Publish(const std::string& topic, const std::string& payload);
  // Ends the connection the orderly way; a kept session stays for the next start.
  void Disconnect();

 private:
  static void OnConnect(mosquitto*, void* self, int rc, int flags, const mosquitto_property*);
  static void OnDisconnect(mosquitto*, void* self, int rc, const mosquitto_property*);
  static void OnSubscribe(mosquitto*, void* self, int mid, int count, const int* granted,
                          const mosquitto_property*);
  static void OnMessage(mosquitto*, void* self, const mosquitto_message* message,
                        const mosquitto_property*);
  void Subscribe();
  void Down(const std::string& reason);
  void Fail(const std::string& reason);
  bool Start();
  bool SendPing();
  std::string Broker() const;

  TFeedTarget target_;
  std::vector<std::string> prefixes_;
  std::string clientId_;
  Message message_;
  Write journal_;
  Kind kind_;
  mosquitto* mosq_ = nullptr;
  // The topic filter of each subscription whose answer is awaited, by message id.
  std::map<int, std::string> subscriptions_;
  bool up_ = false;
  bool connecting_ = false;
  bool everUp_ = false;
  bool outageLogged_ = false;
  bool failed_ = false;
  // A packet is partly written: nothing of ours may go between its bytes.
  bool partial_ = false;
  int64_t nextTryMs_ = 0;
  int64_t backoffMs_ = 0;
  int64_t connectStartedMs_ = 0;
  int64_t upSinceMs_ = 0;
  int64_t lastSentMs_ = 0;
  int shortSessions_ = 0;
};

// The collector's clock for intervals: back-off, keep-alive, batches.
int64_t MonotonicMs();

// mdcollect --end-session: the broker's session of the client id is ended;
// false when the broker could not be reached or refused (said in the journal).
bool EndBrokerSession(const TFeedTarget& target, const std::string& clientId,
                      const TBrokerSession::Write& journal);
