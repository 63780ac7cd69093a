#include "collect/broker_session.h"

#include <mqtt_protocol.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <ctime>

namespace {

constexpr int kKeepAliveSeconds = 30;
// Half the keep-alive: the broker counts a connection dead after one and a half.
constexpr int64_t kPingEveryMs = kKeepAliveSeconds * 1000 / 2;
// Messages the broker may have on the way at once: the collector's thirteen
// batches of 5000 read before it acknowledges them, within the 65535 MQTT allows.
constexpr int kReceiveMaximum = 65000;
constexpr int64_t kFirstBackoffMs = 1000;
constexpr int64_t kLongestBackoffMs = 30000;
constexpr int64_t kConnackWaitMs = 10000;
constexpr int64_t kEndSessionWaitMs = 10000;
// Sessions in a row that the broker ended soon after taking them: another
// client with the same id, where the broker does not say so (mosquitto 2.0.11
// closes the connection without the "session taken over" DISCONNECT).
constexpr int kShortSessionsTakenOver = 3;
constexpr uint32_t kSessionNeverExpires = 0xFFFFFFFF;

}  // namespace

int64_t MonotonicMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return int64_t{now.tv_sec} * 1000 + now.tv_nsec / 1000000;
}

TBrokerSession::TBrokerSession(TFeedTarget target, std::vector<std::string> prefixes,
                               std::string clientId, Message message, Write journal, Kind kind)
    : target_(std::move(target)),
      prefixes_(std::move(prefixes)),
      clientId_(std::move(clientId)),
      message_(std::move(message)),
      journal_(std::move(journal)),
      kind_(kind) {
  mosquitto_lib_init();
  mosq_ = mosquitto_new(clientId_.c_str(), kind_ == Kind::End, this);
  mosquitto_int_option(mosq_, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V5);
  mosquitto_int_option(mosq_, MOSQ_OPT_RECEIVE_MAXIMUM, kReceiveMaximum);
  // Told that another thread runs the loop, libmosquitto only queues what it
  // would send; this session's own loop decides when it goes out.
  mosquitto_threaded_set(mosq_, true);
  mosquitto_connect_v5_callback_set(mosq_, OnConnect);
  mosquitto_disconnect_v5_callback_set(mosq_, OnDisconnect);
  mosquitto_subscribe_v5_callback_set(mosq_, OnSubscribe);
  mosquitto_message_v5_callback_set(mosq_, OnMessage);
  if (!target_.User.empty()) {
    mosquitto_username_pw_set(mosq_, target_.User.c_str(), target_.Password.c_str());
  }
  if (target_.Tls) {
    mosquitto_tls_set(mosq_, target_.CaFile.empty() ? nullptr : target_.CaFile.c_str(),
                      target_.CaFile.empty() ? "/etc/ssl/certs" : nullptr, nullptr, nullptr,
                      nullptr);
    mosquitto_tls_opts_set(mosq_, 1, nullptr, nullptr);
  }
}

TBrokerSession::~TBrokerSession() {
  mosquitto_destroy(mosq_);
  mosquitto_lib_cleanup();
}

int TBrokerSession::Socket() const {
  return mosquitto_socket(mosq_);
}

std::string TBrokerSession::Broker() const {
  return "broker " + target_.Host + ":" + std::to_string(target_.Port);
}

bool TBrokerSession::Start() {
  mosquitto_property* properties = nullptr;
  if (kind_ == Kind::Keep) {
    mosquitto_property_add_int32(&properties, MQTT_PROP_SESSION_EXPIRY_INTERVAL,
                                 kSessionNeverExpires);
  }
  const int rc = mosquitto_connect_bind_v5(mosq_, target_.Host.c_str(), target_.Port,
                                           kKeepAliveSeconds, nullptr, properties);
  mosquitto_property_free_all(&properties);
  if (rc != MOSQ_ERR_SUCCESS) {
    Down(rc == MOSQ_ERR_ERRNO ? "cannot connect to " + target_.Host : mosquitto_strerror(rc));
    return false;
  }
  return true;
}

bool TBrokerSession::Ensure(int64_t nowMs) {
  if (up_) return true;
  if (failed_) return false;
  if (connecting_) {
    if (nowMs - connectStartedMs_ < kConnackWaitMs) return false;
    Down("no answer to the connection");
  }
  if (nowMs < nextTryMs_) return false;
  backoffMs_ = std::clamp(backoffMs_ * 2, kFirstBackoffMs, kLongestBackoffMs);
  nextTryMs_ = nowMs + backoffMs_;
  if (!Start()) return false;
  connecting_ = true;
  connectStartedMs_ = nowMs;
  Flush(nowMs);
  return false;
}

bool TBrokerSession::Read(std::size_t budget) {
  if (Socket() < 0) return false;
  for (std::size_t i = 0; i < budget; ++i) {
    const int rc = mosquitto_loop_read(mosq_, 1);
    if (rc != MOSQ_ERR_SUCCESS) {
      Down(rc == MOSQ_ERR_CONN_LOST || rc == MOSQ_ERR_NO_CONN ? "the connection was lost"
                                                              : mosquitto_strerror(rc));
      return false;
    }
    if (!Readable()) break;
  }
  return true;
}

bool TBrokerSession::Readable() const {
  pollfd fd = {Socket(), POLLIN, 0};
  return fd.fd >= 0 && poll(&fd, 1, 0) > 0 && (fd.revents & (POLLIN | POLLHUP | POLLERR));
}

bool TBrokerSession::WantsWrite() const {
  return mosquitto_want_write(mosq_);
}

void TBrokerSession::Flush(int64_t nowMs) {
  if (Socket() < 0) return;
  mosquitto_loop_misc(mosq_);
  if (mosquitto_want_write(mosq_)) lastSentMs_ = nowMs;
  while (mosquitto_want_write(mosq_)) {
    const int rc = mosquitto_loop_write(mosq_, 1);
    if (rc != MOSQ_ERR_SUCCESS) {
      Down(mosquitto_strerror(rc));
      return;
    }
    pollfd fd = {Socket(), POLLOUT, 0};
    if (mosquitto_want_write(mosq_) && poll(&fd, 1, 1000) <= 0) break;
  }
  partial_ = mosquitto_want_write(mosq_);
}

int64_t TBrokerSession::KeepAlive(int64_t nowMs) {
  if (!up_ || partial_ || Socket() < 0) return kPingEveryMs;
  const int64_t dueMs = lastSentMs_ + kPingEveryMs;
  if (nowMs < dueMs) return dueMs - nowMs;
  if (SendPing()) lastSentMs_ = nowMs;
  return kPingEveryMs;
}

// libmosquitto would send its own ping only behind the acknowledgements it
// has queued, and those must wait for the commit. A PINGREQ is two bytes
// that acknowledge nothing; written between whole packets, straight to the
// socket, it keeps the broker from counting the connection dead. Over TLS
// the bytes would have to go through libmosquitto's TLS session, which it
// does not lend out for writing: there the connection may drop after one
// and a half keep-alives and is taken up again, nothing lost.
bool TBrokerSession::SendPing() {
  if (mosquitto_ssl_get(mosq_) != nullptr) return false;
  static constexpr unsigned char kPingReq[] = {0xC0, 0x00};
  std::size_t sent = 0;
  while (sent < sizeof(kPingReq)) {
    const ssize_t n =
        send(Socket(), kPingReq + sent, sizeof(kPingReq) - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      sent += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // Nothing of it went: the broker is not reading either; the next one may.
    if (sent == 0 && n < 0 && errno == EAGAIN) return false;
    pollfd fd = {Socket(), POLLOUT, 0};
    if (n < 0 && errno != EAGAIN) return false;
    if (poll(&fd, 1, 1000) <= 0) {
      // Half a packet on the wire: the stream is broken, take it up anew.
      partial_ = true;
      return false;
    }
  }
  return true;
}

void TBrokerSession::Disconnect() {
  if (!up_) return;
  mosquitto_disconnect(mosq_);
  Flush(MonotonicMs());
  up_ = false;
}

void TBrokerSession::Down(const std::string& reason) {
  const bool wasUp = up_;
  up_ = false;
  connecting_ = false;
  // Only a connection that held is followed by a try at once: one the broker
  // takes and drops again goes on with the back-off.
  if (wasUp && MonotonicMs() - upSinceMs_ >= kLongestBackoffMs) {
    backoffMs_ = 0;
    nextTryMs_ = 0;
    shortSessions_ = 0;
  } else if (wasUp && ++shortSessions_ >= kShortSessionsTakenOver) {
    Fail("the broker ended the session of client id " + clientId_ + " " +
         std::to_string(shortSessions_) +
         " times soon after it began: another client takes it over (two collectors with one "
         "client id?)");
  }
  if (!outageLogged_ && !failed_) {
    journal_(Broker() + " unavailable: " + reason + "; trying again");
    outageLogged_ = true;
  }
}

void TBrokerSession::Fail(const std::string& reason) {
  if (failed_) return;
  failed_ = true;
  journal_(Broker() + ": " + reason + "; ending");
}

void TBrokerSession::Subscribe() {
  for (const std::string& prefix : prefixes_) {
    const std::string filter = prefix + "/#";
    int mid = 0;
    // Not the collector's own resend requests back.
    const int rc =
        mosquitto_subscribe_v5(mosq_, &mid, filter.c_str(), 1, MQTT_SUB_OPT_NO_LOCAL, nullptr);
    if (rc != MOSQ_ERR_SUCCESS) {
      Fail("cannot subscribe to " + filter + ": " + mosquitto_strerror(rc));
      return;
    }
    subscriptions_[mid] = filter;
  }
}

bool TBrokerSession::Publish(const std::string& topic, const std::string& payload) {
  if (!up_ || mosq_ == nullptr) return false;
  return mosquitto_publish_v5(mosq_, nullptr, topic.c_str(), static_cast<int>(payload.size()),
                              payload.data(), 1, false, nullptr) == MOSQ_ERR_SUCCESS;
}

void TBrokerSession::OnConnect(mosquitto*, void* self, int rc, int, const mosquitto_property*) {
  TBrokerSession& session = *static_cast<TBrokerSession*>(self);
  session.connecting_ = false;
  if (rc != 0) {
    session.Down(std::string("the broker refused the connection: ") + mosquitto_reason_string(rc));
    return;
  }
  if (session.kind_ == Kind::Keep) session.Subscribe();
  session.up_ = true;
  session.upSinceMs_ = MonotonicMs();
  session.journal_(std::string(session.everUp_ ? "broker back: " : "connected to the broker ") +
                   session.target_.Host + ":" + std::to_string(session.target_.Port) + " as " +
                   session.clientId_);
  session.everUp_ = true;
  session.outageLogged_ = false;
}

void TBrokerSession::OnDisconnect(mosquitto*, void* self, int rc, const mosquitto_property*) {
  TBrokerSession& session = *static_cast<TBrokerSession*>(self);
  if (rc == MQTT_RC_SESSION_TAKEN_OVER) {
    session.Fail("another client took over the session of client id " + session.clientId_ +
                 " (two collectors with one client id?)");
  }
  if (rc != 0) session.Down("the connection was lost");
}

void TBrokerSession::OnSubscribe(mosquitto*, void* self, int mid, int count, const int* granted,
                                 const mosquitto_property*) {
  TBrokerSession& session = *static_cast<TBrokerSession*>(self);
  const auto found = session.subscriptions_.find(mid);
  if (found == session.subscriptions_.end()) return;
  const std::string filter = found->second;
  session.subscriptions_.erase(found);
  for (int i = 0; i < count; ++i) {
    if (granted[i] >= 0x80) {
      session.Fail("the subscription to " + filter +
                   " was refused: " + mosquitto_reason_string(granted[i]));
    }
  }
}

void TBrokerSession::OnMessage(mosquitto*, void* self, const mosquitto_message* message,
                               const mosquitto_property*) {
  TBrokerSession& session = *static_cast<TBrokerSession*>(self);
  const std::string payload(static_cast<const char*>(message->payload),
                            static_cast<std::size_t>(std::max(message->payloadlen, 0)));
  session.message_(message->topic, payload, message->retain);
}

bool EndBrokerSession(const TFeedTarget& target, const std::string& clientId,
                      const TBrokerSession::Write& journal) {
  TBrokerSession session(
      target, {}, clientId, [](const std::string&, const std::string&, bool) {}, journal,
      TBrokerSession::Kind::End);
  const int64_t deadlineMs = MonotonicMs() + kEndSessionWaitMs;
  while (!session.Up() && !session.Failed() && MonotonicMs() < deadlineMs) {
    const int64_t nowMs = MonotonicMs();
    session.Ensure(nowMs);
    session.Flush(nowMs);
    pollfd fd = {session.Socket(), POLLIN, 0};
    if (fd.fd < 0 || poll(&fd, 1, 200) <= 0) {
      if (fd.fd < 0) poll(nullptr, 0, 200);
      continue;
    }
    session.Read(16);
  }
  if (!session.Up()) {
    journal("the session of client id " + clientId + " is not ended: no answer from the broker");
    return false;
  }
  session.Disconnect();
  journal("the session of client id " + clientId + " is ended");
  return true;
}
