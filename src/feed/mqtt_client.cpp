#include "feed/mqtt_client.h"

#include <arpa/inet.h>
#include <mqtt_protocol.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <utility>

#include "feed/mosquitto_library.h"
#include "feed/mqtt_error_text.h"
#include "feed/record_backlog.h"
#include "wire/feed_topics.h"

namespace {

constexpr int kKeepAliveSeconds = 30;
constexpr std::chrono::milliseconds kFirstPause{1000};
constexpr std::chrono::milliseconds kLongestPause{60000};
// The library wants a look at the connection now and then for its keep-alive
// pings and time-outs: with a keep-alive of 30 s every 5 s is soon enough
// (the broker waits one and a half keep-alives), and each look is a
// wake-up. The socket and the loop's mail end the wait whenever they have news.
constexpr int kLookMs = 5000;
constexpr int kEndFlushMs = 1000;
constexpr std::chrono::milliseconds kGatherAcknowledgements{kLookMs};
constexpr int kMostPacketsPerRead = 256;

std::string NumericAddress(const addrinfo* info) {
  char text[INET6_ADDRSTRLEN] = {};
  const void* address =
      info->ai_family == AF_INET6
          ? static_cast<const void*>(&reinterpret_cast<sockaddr_in6*>(info->ai_addr)->sin6_addr)
          : static_cast<const void*>(&reinterpret_cast<sockaddr_in*>(info->ai_addr)->sin_addr);
  inet_ntop(info->ai_family, address, text, sizeof(text));
  return text;
}

// The broker's address, or error set. It may take as long as the name server
// likes: this thread is there to wait.
std::string LookUp(const std::string& host, std::string& error) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const int rc = getaddrinfo(host.c_str(), nullptr, &hints, &found);
  std::string address;
  if (rc == 0 && found != nullptr) {
    address = NumericAddress(found);
  } else {
    error = gai_strerror(rc);
  }
  if (found != nullptr) freeaddrinfo(found);
  return address;
}

// Publish results that the same message would get again on this connection.
bool Lasting(int rc) {
  return rc == MOSQ_ERR_INVAL || rc == MOSQ_ERR_MALFORMED_UTF8 || rc == MOSQ_ERR_PAYLOAD_SIZE ||
         rc == MOSQ_ERR_OVERSIZE_PACKET || rc == MOSQ_ERR_QOS_NOT_SUPPORTED;
}

// Why a socket failed; 0 when it was closed in good order.
int SocketError(int fd) {
  int error = 0;
  socklen_t length = sizeof error;
  return getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 ? error : errno;
}

}  // namespace

TMqttClient::TMqttClient(const TMosquitto& mosquitto, const TFeedTarget& target,
                         std::shared_ptr<TFeedMailbox> box)
    : mosquitto_(mosquitto), target_(target), box_(std::move(box)) {}

TMqttClient::~TMqttClient() {
  if (client_ != nullptr) mosquitto_.destroy(client_);
}

void TMqttClient::Run() {
  while (!stopping_) {
    if (state_ == State::Pause) {
      WaitForNextTry();
      if (!stopping_ && Clock::now() >= nextTry_) Connect();
    } else {
      Drive();
    }
  }
  SayOfflineAndEnd();
}

// Sleeps until the next try, waking only for mail.
void TMqttClient::WaitForNextTry() {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(nextTry_ - Clock::now());
  if (left.count() > 0) {
    pollfd p{box_->ToClient, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left.count())) > 0) TFeedMailbox::Drain(box_->ToClient);
  }
  TakeMail();
}

void TMqttClient::Connect() {
  std::string error;
  const std::string address = LookUp(target_.Host, error);
  if (!error.empty()) {
    WentDown("broker " + target_.Host + " not found: " + error);
    return;
  }
  // A certificate names the broker, not its address.
  if (!MakeClient(target_.Tls ? target_.Host : address)) return;
  state_ = State::Connecting;
}

bool TMqttClient::MakeClient(const std::string& address) {
  if (client_ != nullptr) mosquitto_.destroy(client_);
  client_ = mosquitto_.create(nullptr, true, this);
  if (client_ == nullptr) {
    WentDown("no memory for the MQTT client");
    return false;
  }
  // Messages are queued and written together at the next look, not one
  // packet each: a batch of records then goes out in a few segments, and the
  // broker's acknowledgements come back in a few, each one a wake-up less.
  mosquitto_.threaded_set(client_, true);
  const int version = mosquitto_.int_option(client_, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V5);
  if (version != MOSQ_ERR_SUCCESS) {
    WentDown("the MQTT library cannot speak MQTT 5: " + MqttErrorText(version, errno));
    return false;
  }
  mosquitto_.connect_v5_callback_set(client_, &TMqttClient::OnConnect);
  mosquitto_.disconnect_v5_callback_set(client_, &TMqttClient::OnDisconnect);
  mosquitto_.publish_v5_callback_set(client_, &TMqttClient::OnPublish);
  mosquitto_.message_v5_callback_set(client_, &TMqttClient::OnMessage);
  const std::string status = StationTopic(target_.Prefix, kStatusTopic);
  const int will =
      mosquitto_.will_set(client_, status.c_str(), static_cast<int>(std::strlen(kStatusOffline)),
                          kStatusOffline, 1, true);
  if (will != MOSQ_ERR_SUCCESS && !reportedWill_) {
    reportedWill_ = true;
    Tell(TFeedMailbox::Kind::Log, "feed has no last will on " + status + ": " +
                                      MqttErrorText(will, errno) +
                                      "; a killed station will not be shown offline");
  }
  if (!target_.User.empty()) {
    mosquitto_.username_pw_set(client_, target_.User.c_str(), target_.Password.c_str());
  }
  if (target_.Tls) {
    const char* caFile = target_.CaFile.empty() ? nullptr : target_.CaFile.c_str();
    const char* caPath = caFile == nullptr ? "/etc/ssl/certs" : nullptr;
    int rc = mosquitto_.tls_set(client_, caFile, caPath, nullptr, nullptr, nullptr);
    // The broker's certificate must name the host it was asked for.
    if (rc == MOSQ_ERR_SUCCESS) rc = mosquitto_.tls_insecure_set(client_, false);
    if (rc != MOSQ_ERR_SUCCESS) {
      WentDown("TLS cannot be set up: " + MqttErrorText(rc, errno));
      return false;
    }
  }
  connectResult_ = -1;
  disconnectResult_ = -1;
  const int rc =
      mosquitto_.connect_async(client_, address.c_str(), target_.Port, kKeepAliveSeconds);
  if (rc != MOSQ_ERR_SUCCESS) {
    WentDown("cannot connect to " + target_.Host + ": " + MqttErrorText(rc, errno));
    return false;
  }
  return true;
}

// One wait on the socket and the mailbox, then whatever they allow.
void TMqttClient::Drive() {
  const int fd = mosquitto_.socket(client_);
  if (fd < 0) {
    WentDown("connection to " + target_.Host + " closed");
    return;
  }
  const int gathering = MillisecondsLeftToGather();
  const short reading = gathering > 0 ? 0 : POLLIN;
  pollfd p[2] = {
      {fd, static_cast<short>(reading | (mosquitto_.want_write(client_) ? POLLOUT : 0)), 0},
      {box_->ToClient, POLLIN, 0}};
  int rc = MOSQ_ERR_SUCCESS;
  if (poll(p, 2, gathering > 0 ? gathering : kLookMs) > 0) {
    // Mail from the loop is the time to take what the broker acknowledged
    // meanwhile: no wake-up of its own then.
    if (p[0].revents & (POLLIN | POLLHUP | POLLERR))
      rc = ReadAll(fd, true);
    else if (gathering > 0 && (p[1].revents & POLLIN))
      rc = ReadAll(fd, false);
    if (rc == MOSQ_ERR_SUCCESS && (p[0].revents & POLLOUT)) rc = mosquitto_.loop_write(client_, 1);
  }
  int error = errno;
  // A socket that failed or was closed under a TLS handshake in progress
  // leaves the library content; without this the wait would spin on it.
  if (rc == MOSQ_ERR_SUCCESS && (p[0].revents & (POLLERR | POLLHUP))) {
    rc = MOSQ_ERR_ERRNO;
    error = SocketError(fd);
  }
  if (rc == MOSQ_ERR_SUCCESS) rc = mosquitto_.loop_misc(client_);
  // Before any news of the connection: what the broker has is not sent again.
  TellAcknowledged();
  if (refusedReason_ >= 0) RecordRefused();
  if (connectResult_ > 0) {
    WentDown("broker refused the connection: " + MqttReasonText(connectResult_));
  } else if (rc != MOSQ_ERR_SUCCESS || disconnectResult_ >= 0) {
    // The library's own reason, or the broker's, where a callback gave one, says more.
    const int why = disconnectResult_ > 0 ? disconnectResult_ : rc;
    if (state_ == State::Up) {
      WentDown("connection to " + target_.Host + " lost: " + MqttEndText(why, error));
    } else if (why == MOSQ_ERR_ERRNO && error == 0) {
      WentDown("cannot connect to " + target_.Host +
               ": the connection closed before the broker answered");
    } else {
      WentDown("cannot connect to " + target_.Host + ": " + MqttEndText(why, error));
    }
  } else if (connectResult_ == 0 && state_ == State::Connecting) {
    WentUp();
  } else if (state_ == State::Up && AcknowledgementOverdue()) {
    // A broker that takes records and never answers would hold them for
    // ever: the keep-alive only proves that it is there.
    unacknowledged_ = true;
    WentDown("the broker has not acknowledged a record in " +
             std::to_string(kAcknowledgementTimeout.count()) + " s");
  } else if (state_ == State::Up && probeTaken_) {
    probeTaken_ = false;
    refusing_ = false;
    Connected();
  } else if (state_ == State::Up && refusing_ && Clock::now() >= retryAt_) {
    TryAgainAfterRefusal();
  }
  if (p[1].revents & POLLIN) TFeedMailbox::Drain(box_->ToClient);
  TakeMail();
  if (client_ != nullptr) mosquitto_.loop_write(client_, 1);
}

// While records are on their way the broker's acknowledgements are left to
// gather and read together, with the loop's next mail or after a while:
// taken one by one as they come, each would wake this thread. A whole
// window of records on their way is the exception: the loop sends no more
// until it hears of them, so they are read as they come.
int TMqttClient::MillisecondsLeftToGather() const {
  if (records_.empty() || records_.size() >= TRecordBacklog::kWindow) return 0;
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(readAt_ - Clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// The packets the socket holds, up to a bound; the library takes one per
// call, the first even when the socket has failed (woken) so that the
// failure is seen. Otherwise a socket that failed stops it at once: the
// library may call that a success under a TLS handshake.
int TMqttClient::ReadAll(int fd, bool woken) {
  int rc = woken ? mosquitto_.loop_read(client_, 1) : MOSQ_ERR_SUCCESS;
  pollfd more{fd, POLLIN, 0};
  for (int i = woken ? 1 : 0; i < kMostPacketsPerRead && rc == MOSQ_ERR_SUCCESS; ++i) {
    if (poll(&more, 1, 0) <= 0 || more.revents != POLLIN) break;
    rc = mosquitto_.loop_read(client_, 1);
  }
  readAt_ = Clock::now() + kGatherAcknowledgements;
  return rc;
}

// What the loop left: kept while the broker is away (the live values) or
// left to the loop to send again (records: it rewinds when told Down).
bool TMqttClient::TakeMail() {
  std::string live;
  bool hasLive = false;
  std::deque<TFeedMailbox::TRecord> records;
  std::deque<TFeedMailbox::TMessage> messages;
  std::map<std::string, TFeedMailbox::TRetained> retained;
  {
    std::lock_guard<std::mutex> lock(box_->Mutex);
    hasLive = box_->HasLive;
    if (hasLive) live.swap(box_->Live);
    box_->HasLive = false;
    records.swap(box_->Records);
    if (state_ == State::Up) messages.swap(box_->Messages);
    retained.swap(box_->Retained);
    stopping_ = box_->Stop;
  }
  for (const TFeedMailbox::TMessage& m : messages)
    Publish(StationTopic(target_.Prefix, m.Topic.c_str()), m.Payload, 1, m.Retain);
  if (hasLive) {
    lastLive_ = std::move(live);
    if (state_ == State::Up) Publish(StationTopic(target_.Prefix, kLiveTopic), lastLive_, 0, true);
  }
  for (auto& [topic, message] : retained) {
    if (state_ == State::Up) Publish(topic, message.Payload, message.Qos, true);
    retained_[topic] = std::move(message);
  }
  for (const TFeedMailbox::TRecord& record : records) {
    if (state_ != State::Up || refusing_) break;
    PublishRecord(record);
  }
  return !records.empty() || hasLive || !retained.empty();
}

// A connection that follows a refusal offers the refused record first, and
// says nothing until the broker takes it: retried now and then, a refusal
// that lasts makes no lines and no Up and Down for the loop.
void TMqttClient::WentUp() {
  state_ = State::Up;
  if (!unacknowledged_) pause_ = kFirstPause;
  reportedDown_ = false;
  refusing_ = probing_;
  retryAt_ = Clock::time_point::max();
  Publish(StationTopic(target_.Prefix, kStatusTopic), kStatusOnline, 1, true);
  // Not kept by the broker while the station is away: the collector asks
  // again for what it still lacks.
  const std::string resend = StationTopic(target_.Prefix, kResendTopic);
  const int subscribed = mosquitto_.subscribe_v5(client_, nullptr, resend.c_str(), 1, 0, nullptr);
  if (subscribed != MOSQ_ERR_SUCCESS) PublishFailed(resend, subscribed);
  for (const auto& [topic, message] : retained_) Publish(topic, message.Payload, message.Qos, true);
  if (!lastLive_.empty()) Publish(StationTopic(target_.Prefix, kLiveTopic), lastLive_, 0, true);
  if (probing_) {
    PublishRecord(refused_);
  } else {
    Connected();
  }
}

void TMqttClient::Connected() {
  Tell(TFeedMailbox::Kind::Log, "feed connected to " + target_.Host + ":" +
                                    std::to_string(target_.Port) + ", topics " + target_.Prefix +
                                    "/...");
  Tell(TFeedMailbox::Kind::Up, "");
}

// The records the broker has not acknowledged are the loop's to send again.
void TMqttClient::WentDown(const std::string& reason) {
  const bool wasUp = state_ == State::Up;
  if (wasUp || !reportedDown_) Tell(TFeedMailbox::Kind::Log, "feed down: " + reason);
  reportedDown_ = true;
  Drop();
  probing_ = false;
  nextTry_ = Clock::now() + pause_;
  pause_ = std::min(pause_ * 2, kLongestPause);
  if (wasUp) Tell(TFeedMailbox::Kind::Down, "");
}

void TMqttClient::Drop() {
  records_.clear();
  others_.clear();
  if (client_ != nullptr) {
    mosquitto_.destroy(client_);
    client_ = nullptr;
  }
  state_ = State::Pause;
}

// The broker would refuse the records that follow too: they wait, the loop
// shows the feed down, and a later connection, after the usual pause, offers
// them again. The broker's rules may change meanwhile (a mended ACL).
void TMqttClient::RecordRefused() {
  const int reason = std::exchange(refusedReason_, -1);
  records_.clear();
  refusing_ = true;
  probing_ = false;
  unacknowledged_ = true;
  if (!reportedRefusal_) {
    reportedRefusal_ = true;
    Tell(TFeedMailbox::Kind::Log, "feed: the broker refused a record on " + target_.Prefix +
                                      "/record: " + MqttReasonText(reason) +
                                      "; the records wait and are offered again later");
  }
  retryAt_ = Clock::now() + pause_;
  pause_ = std::min(pause_ * 2, kLongestPause);
  Tell(TFeedMailbox::Kind::Down, "");
}

// In good order: the station is not offline, and no last will says it is.
void TMqttClient::TryAgainAfterRefusal() {
  mosquitto_.disconnect(client_);
  mosquitto_.loop_write(client_, 1);
  Drop();
  probing_ = true;
  nextTry_ = Clock::now();
}

bool TMqttClient::AcknowledgementOverdue() const {
  const auto due = Clock::now() - kAcknowledgementTimeout;
  for (const auto& [mid, onTheWay] : records_) {
    if (onTheWay.Handed <= due) return true;
  }
  return false;
}

// A record the library would not take is never skipped: it comes again in
// its place. A failure that would only repeat on this connection (a topic
// the library refuses, say) stops the records until the next one, and the
// loop marks the feed down; any other begins the connection again.
void TMqttClient::PublishRecord(const TFeedMailbox::TRecord& record) {
  int mid = 0;
  const std::string topic =
      StationTopic(target_.Prefix, record.Topic.empty() ? kRecordTopic : record.Topic.c_str());
  const int rc = Publish(topic, record.Json, 1, false, &mid);
  if (rc == MOSQ_ERR_SUCCESS) {
    if (records_.empty()) readAt_ = Clock::now() + kGatherAcknowledgements;
    records_[mid] = {record, Clock::now()};
  } else if (Lasting(rc)) {
    records_.clear();
    refusing_ = true;
    Tell(TFeedMailbox::Kind::Down, "");
  } else {
    WentDown("a record could not be published: " + MqttErrorText(rc, errno));
  }
}

// Without mid, a message the broker acknowledges is kept by its topic, so
// that a refusal can name it.
int TMqttClient::Publish(const std::string& topic, const std::string& payload, int qos, bool retain,
                         int* mid) {
  int own = 0;
  const int rc = mosquitto_.publish(client_, mid != nullptr ? mid : &own, topic.c_str(),
                                    static_cast<int>(payload.size()), payload.data(), qos, retain);
  if (rc != MOSQ_ERR_SUCCESS) {
    PublishFailed(topic, rc);
  } else if (mid == nullptr && qos > 0) {
    others_[own] = topic;
  }
  return rc;
}

// By the topic's last level: status, live, record, or config for all of
// discovery. Library results are below 0x80, the broker's refusals above.
bool TMqttClient::FirstOfItsKind(const std::string& topic, int code) {
  return reportedPublish_.insert({topic.substr(topic.rfind('/') + 1), code}).second;
}

void TMqttClient::PublishFailed(const std::string& topic, int rc) {
  if (!FirstOfItsKind(topic, rc)) return;
  Tell(TFeedMailbox::Kind::Log,
       "feed cannot publish on " + topic + ": " + MqttErrorText(rc, errno));
}

void TMqttClient::PublishRefused(const std::string& topic, int reason) {
  if (!FirstOfItsKind(topic, reason)) return;
  Tell(TFeedMailbox::Kind::Log,
       "feed: the broker refused a message on " + topic + ": " + MqttReasonText(reason));
}

// An orderly end says so itself: the last will is only for a station that died.
void TMqttClient::SayOfflineAndEnd() {
  if (state_ == State::Up) {
    int mid = 0;
    if (Publish(StationTopic(target_.Prefix, kStatusTopic), kStatusOffline, 1, true, &mid) ==
        MOSQ_ERR_SUCCESS) {
      offlineMid_ = mid;
      const auto deadline = Clock::now() + std::chrono::milliseconds(kEndFlushMs);
      while (offlineMid_ >= 0 && Clock::now() < deadline && disconnectResult_ < 0) {
        pollfd p{mosquitto_.socket(client_),
                 static_cast<short>(POLLIN | (mosquitto_.want_write(client_) ? POLLOUT : 0)), 0};
        if (p.fd < 0 || poll(&p, 1, 50) < 0) break;
        if ((p.revents & POLLOUT) && mosquitto_.loop_write(client_, 1) != MOSQ_ERR_SUCCESS) break;
        if ((p.revents & (POLLIN | POLLHUP | POLLERR)) &&
            mosquitto_.loop_read(client_, 1) != MOSQ_ERR_SUCCESS) {
          break;
        }
      }
      mosquitto_.disconnect(client_);
      mosquitto_.loop_write(client_, 1);
    }
  }
  TellAcknowledged();
  std::lock_guard<std::mutex> lock(box_->Mutex);
  box_->Finished = true;
  box_->FinishedChanged.notify_all();
}

// All that one read acknowledged. The loop takes them at its next step,
// which comes with every exchange; it is woken for them only when it may be
// waiting for them: with a whole window of records on their way it hands
// out no more.
void TMqttClient::TellAcknowledged() {
  if (acknowledged_.empty()) return;
  const bool windowWasFull = records_.size() + acknowledged_.size() >= TRecordBacklog::kWindow;
  {
    std::lock_guard<std::mutex> lock(box_->Mutex);
    for (uint32_t key : acknowledged_)
      box_->Events.push_back({TFeedMailbox::Kind::Acknowledged, "", key});
  }
  acknowledged_.clear();
  if (windowWasFull) TFeedMailbox::Wake(box_->ToLoop);
}

void TMqttClient::Tell(TFeedMailbox::Kind what, const std::string& text, uint32_t key) {
  {
    std::lock_guard<std::mutex> lock(box_->Mutex);
    box_->Events.push_back({what, text, key});
  }
  TFeedMailbox::Wake(box_->ToLoop);
}

void TMqttClient::OnConnect(mosquitto*, void* self, int rc, int, const mqtt5__property*) {
  static_cast<TMqttClient*>(self)->connectResult_ = rc;
}

void TMqttClient::OnDisconnect(mosquitto*, void* self, int rc, const mqtt5__property*) {
  static_cast<TMqttClient*>(self)->disconnectResult_ = rc;
}

void TMqttClient::OnPublish(mosquitto*, void* self, int mid, int reason, const mqtt5__property*) {
  static_cast<TMqttClient*>(self)->Published(mid, reason);
}

void TMqttClient::OnMessage(mosquitto*, void* self, const mosquitto_message* message,
                            const mqtt5__property*) {
  TMqttClient& client = *static_cast<TMqttClient*>(self);
  if (message->topic != StationTopic(client.target_.Prefix, kResendTopic)) return;
  if (message->payloadlen < 0 || message->payloadlen > kLongestRequest) {
    client.Tell(TFeedMailbox::Kind::Log, "feed: a resend request of " +
                                             std::to_string(message->payloadlen) +
                                             " bytes is no request; it is left alone");
    return;
  }
  client.Tell(TFeedMailbox::Kind::Request,
              std::string(static_cast<const char*>(message->payload),
                          static_cast<std::size_t>(message->payloadlen)));
}

// Below 0x80 the broker took the message, "no matching subscribers" (0x10)
// included. Once it refused a record, the later ones of this connection are
// left to come again with it: only an unbroken run counts as delivered.
void TMqttClient::Published(int mid, int reason) {
  if (mid == offlineMid_) offlineMid_ = -1;
  const bool taken = reason < MQTT_RC_UNSPECIFIED;
  if (const auto other = others_.find(mid); other != others_.end()) {
    if (!taken) PublishRefused(other->second, reason);
    others_.erase(other);
    return;
  }
  const auto it = records_.find(mid);
  if (it == records_.end()) return;
  if (!taken && !it->second.Record.Topic.empty()) {
    // An ACL from before the events must not hold back the records: a
    // refused event stays unacknowledged in its backlog, which offers it
    // again later, and is told once.
    PublishRefused(StationTopic(target_.Prefix, it->second.Record.Topic.c_str()), reason);
    records_.erase(it);
    return;
  }
  if (!taken && refusedReason_ < 0) {
    refusedReason_ = reason;
    refused_ = it->second.Record;
  } else if (taken && refusedReason_ < 0) {
    if (probing_) {
      probing_ = false;
      probeTaken_ = true;
    } else {
      acknowledged_.push_back(it->second.Record.Key);
    }
    unacknowledged_ = false;
    reportedRefusal_ = false;
    pause_ = kFirstPause;
  }
  records_.erase(it);
}
