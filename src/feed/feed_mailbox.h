#pragma once
// What the station's loop and the MQTT client's thread hand each other. The
// loop never waits for the client: it leaves its messages here and goes on;
// the client leaves its news (lines for the journal, up, down, the records
// the broker acknowledged) and wakes the loop through an eventfd the loop
// already polls. Each side wakes the other only when it left something.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

struct TFeedMailbox {
  TFeedMailbox();
  ~TFeedMailbox();
  TFeedMailbox(const TFeedMailbox&) = delete;
  TFeedMailbox& operator=(const TFeedMailbox&) = delete;

  // A message the loop must hear was acknowledged: a record, or an event
  // (Topic, the level below the station's prefix; empty for a record). A
  // refused record holds back the records that follow; a refused event only
  // itself.
  struct TRecord {
    uint32_t Key = 0;
    std::string Json;
    std::string Topic;
  };
  // A message of the station's own beside its records: QoS 1, offered only
  // while the broker is there (the loop makes what matters again on Up).
  struct TMessage {
    // The topic's levels below the station's prefix: "lost", "summary/2027-03".
    std::string Topic;
    std::string Payload;
    bool Retain = false;
  };
  // Request: a message on the station's resend topic, its payload in Text.
  enum class Kind { Log, Up, Down, Acknowledged, Request };
  struct TEvent {
    Kind What = Kind::Log;
    std::string Text;
    uint32_t Key = 0;
  };

  // Wakes the waiter on fd; Drain takes the wake-up away again.
  static void Wake(int fd);
  static void Drain(int fd);

  std::mutex Mutex;
  // For the client: the latest live values (older ones are of no use), the
  // records to publish in order, and whether to end.
  std::string Live;
  bool HasLive = false;
  std::deque<TRecord> Records;
  std::deque<TMessage> Messages;
  // The latest retained messages not yet taken, by topic, with their QoS.
  struct TRetained {
    std::string Payload;
    int Qos = 0;
  };
  std::map<std::string, TRetained> Retained;
  bool Stop = false;
  // For the loop.
  std::vector<TEvent> Events;
  bool Finished = false;
  std::condition_variable FinishedChanged;

  // Readable while the client has mail, and while the loop has news.
  int ToClient = -1;
  int ToLoop = -1;
};
