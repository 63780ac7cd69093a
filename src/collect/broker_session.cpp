#include "collect/broker_session.h"

#include <mqtt_protocol.h>
#include <poll.h>

#include <algorithm>

namespace {

constexpr int kKeepAliveSeconds = 30;
// Messages the broker may have on the way at once: enough for a batch per commit.
constexpr int kReceiveMaximum = 2000;
constexpr int64_t kFirstBackoffMs = 1000;
constexpr int64_t kLongestBackoffMs = 30000;
constexpr int64_t kConnackWaitMs = 10000;
constexpr uint32_t kSessionNeverExpires = 0xFFFFFFFF;

}  // namespace

TBrokerSession::TBrokerSession(TFeedTarget target, std::vector<std::string> prefixes,
                               std::string clientId, Message message, Write journal)
    : target_(std::move(target)),
      prefixes_(std::move(prefixes)),
      clientId_(std::move(clientId)),
      message_(std::move(message)),
      journal_(std::move(journal)) {
  mosquitto_lib_init();
  mosq_ = mosquitto_new(clientId_.c_str(), false, this);
  mosquitto_int_option(mosq_, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V5);
  mosquitto_int_option(mosq_, MOSQ_OPT_RECEIVE_MAXIMUM, kReceiveMaximum);
  // Told that another thread runs the loop, libmosquitto only queues what it
  // would send; this session's own loop decides when it goes out.
  mosquitto_threaded_set(mosq_, true);
  mosquitto_connect_v5_callback_set(mosq_, OnConnect);
  mosquitto_disconnect_v5_callback_set(mosq_, OnDisconnect);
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

bool TBrokerSession::Start() {
  mosquitto_property* properties = nullptr;
  mosquitto_property_add_int32(&properties, MQTT_PROP_SESSION_EXPIRY_INTERVAL,
                               kSessionNeverExpires);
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
  Flush();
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

void TBrokerSession::Flush() {
  if (Socket() < 0) return;
  mosquitto_loop_misc(mosq_);
  while (mosquitto_want_write(mosq_)) {
    const int rc = mosquitto_loop_write(mosq_, 1);
    if (rc != MOSQ_ERR_SUCCESS) {
      Down(mosquitto_strerror(rc));
      return;
    }
    pollfd fd = {Socket(), POLLOUT, 0};
    if (mosquitto_want_write(mosq_) && poll(&fd, 1, 1000) <= 0) return;
  }
}

void TBrokerSession::Disconnect() {
  if (!up_) return;
  mosquitto_disconnect(mosq_);
  Flush();
  up_ = false;
}

void TBrokerSession::Down(const std::string& reason) {
  const bool wasUp = up_;
  up_ = false;
  connecting_ = false;
  if (wasUp) {
    backoffMs_ = 0;
    nextTryMs_ = 0;
  }
  if (!outageLogged_) {
    journal_("broker " + target_.Host + ":" + std::to_string(target_.Port) +
             " unavailable: " + reason + "; trying again");
    outageLogged_ = true;
  }
}

void TBrokerSession::OnConnect(mosquitto* mosq, void* self, int rc, int,
                               const mosquitto_property*) {
  TBrokerSession& session = *static_cast<TBrokerSession*>(self);
  session.connecting_ = false;
  if (rc != 0) {
    session.Down(std::string("the broker refused the connection: ") + mosquitto_reason_string(rc));
    return;
  }
  for (const std::string& prefix : session.prefixes_) {
    const std::string pattern = prefix + "/#";
    mosquitto_subscribe_v5(mosq, nullptr, pattern.c_str(), 1, 0, nullptr);
  }
  session.up_ = true;
  session.backoffMs_ = 0;
  session.journal_(std::string(session.everUp_ ? "broker back: " : "connected to the broker ") +
                   session.target_.Host + ":" + std::to_string(session.target_.Port) + " as " +
                   session.clientId_);
  session.everUp_ = true;
  session.outageLogged_ = false;
}

void TBrokerSession::OnDisconnect(mosquitto*, void* self, int rc, const mosquitto_property*) {
  TBrokerSession& session = *static_cast<TBrokerSession*>(self);
  if (rc != 0) session.Down("the connection was lost");
}

void TBrokerSession::OnMessage(mosquitto*, void* self, const mosquitto_message* message,
                               const mosquitto_property*) {
  TBrokerSession& session = *static_cast<TBrokerSession*>(self);
  const std::string payload(static_cast<const char*>(message->payload),
                            static_cast<std::size_t>(std::max(message->payloadlen, 0)));
  session.message_(message->topic, payload);
}
