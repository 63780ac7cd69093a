#include "feed/mqtt_feed.h"

#include <arpa/inet.h>
#include <mosquitto.h>
#include <netdb.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <thread>

#include "feed/feed_payloads.h"

namespace {

constexpr int kKeepAliveSeconds = 30;
constexpr std::chrono::milliseconds kFirstPause{1000};
constexpr std::chrono::milliseconds kLongestPause{60000};
// Records handed to the library at once; the rest wait in our own queue.
constexpr std::size_t kMaxInFlight = 100;
constexpr int kEndFlushMs = 1000;

// The library is set up once per process, before the first client.
void InitLibrary() {
  static std::once_flag once;
  std::call_once(once, [] { mosquitto_lib_init(); });
}

std::string NumericAddress(const addrinfo* info) {
  char text[INET6_ADDRSTRLEN] = {};
  const void* address = info->ai_family == AF_INET6
                            ? static_cast<const void*>(&reinterpret_cast<sockaddr_in6*>(info->ai_addr)->sin6_addr)
                            : static_cast<const void*>(&reinterpret_cast<sockaddr_in*>(info->ai_addr)->sin_addr);
  inet_ntop(info->ai_family, address, text, sizeof(text));
  return text;
}

}  // namespace

// The answer of the resolver thread; the thread owns its half, so a feed that
// ends before the answer comes never waits for it.
struct TMqttFeed::TLookup {
  std::mutex Mutex;
  bool Done = false;
  std::string Address;
  std::string Error;
};

TMqttFeed::TMqttFeed(const TFeedTarget& target, Log log) : target_(target), log_(std::move(log)) {
  InitLibrary();
}

TMqttFeed::~TMqttFeed() {
  FlushBeforeEnd();
  if (client_ != nullptr) mosquitto_destroy(client_);
}

void TMqttFeed::Service() {
  switch (state_) {
    case State::Pause:
      if (Clock::now() >= nextTry_) StartLookup();
      break;
    case State::Resolving:
      FinishLookup();
      break;
    case State::Connecting:
    case State::Up:
      Drive();
      break;
  }
}

int TMqttFeed::Descriptor() const {
  if (client_ == nullptr || (state_ != State::Connecting && state_ != State::Up)) return -1;
  return mosquitto_socket(client_);
}

int TMqttFeed::MillisecondsUntilService() const {
  if (state_ == State::Resolving) return 50;
  if (state_ == State::Pause) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(nextTry_ - Clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
  }
  return client_ != nullptr && mosquitto_want_write(client_) ? 0 : -1;
}

void TMqttFeed::PublishLive(const std::string& json) {
  lastLive_ = json;
  if (Up()) Publish(target_.Prefix + "/live", json, 0, true);
}

void TMqttFeed::PublishRecord(const std::string& json) {
  if (waiting_.size() >= kMaxWaitingRecords) waiting_.pop_front();
  waiting_.push_back(json);
  if (Up()) SendWaitingRecords();
}

void TMqttFeed::StartLookup() {
  state_ = State::Resolving;
  lookup_ = std::make_shared<TLookup>();
  std::thread([lookup = lookup_, host = target_.Host] {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const int rc = getaddrinfo(host.c_str(), nullptr, &hints, &found);
    std::lock_guard<std::mutex> lock(lookup->Mutex);
    if (rc == 0 && found != nullptr) {
      lookup->Address = NumericAddress(found);
    } else {
      lookup->Error = gai_strerror(rc);
    }
    if (found != nullptr) freeaddrinfo(found);
    lookup->Done = true;
  }).detach();
}

void TMqttFeed::FinishLookup() {
  std::string address;
  std::string error;
  {
    std::lock_guard<std::mutex> lock(lookup_->Mutex);
    if (!lookup_->Done) return;
    address = lookup_->Address;
    error = lookup_->Error;
  }
  lookup_.reset();
  if (!error.empty()) {
    WentDown("broker " + target_.Host + " not found: " + error);
    return;
  }
  // A certificate names the broker, not its address.
  Connect(target_.Tls ? target_.Host : address);
}

void TMqttFeed::Connect(const std::string& address) {
  if (client_ != nullptr) mosquitto_destroy(client_);
  client_ = mosquitto_new(nullptr, true, this);
  if (client_ == nullptr) {
    WentDown("no memory for the MQTT client");
    return;
  }
  mosquitto_connect_callback_set(client_, &TMqttFeed::OnConnect);
  mosquitto_disconnect_callback_set(client_, &TMqttFeed::OnDisconnect);
  mosquitto_publish_callback_set(client_, &TMqttFeed::OnPublish);
  const std::string status = target_.Prefix + "/status";
  mosquitto_will_set(client_, status.c_str(), 7, "offline", 1, true);
  if (!target_.User.empty()) {
    mosquitto_username_pw_set(client_, target_.User.c_str(), target_.Password.c_str());
  }
  if (target_.Tls) {
    const char* caFile = target_.CaFile.empty() ? nullptr : target_.CaFile.c_str();
    const char* caPath = caFile == nullptr ? "/etc/ssl/certs" : nullptr;
    const int rc = mosquitto_tls_set(client_, caFile, caPath, nullptr, nullptr, nullptr);
    if (rc != MOSQ_ERR_SUCCESS) {
      WentDown(std::string("TLS cannot be set up: ") + mosquitto_strerror(rc));
      return;
    }
  }
  connectResult_ = -1;
  lostConnection_ = false;
  const int rc = mosquitto_connect_async(client_, address.c_str(), target_.Port, kKeepAliveSeconds);
  if (rc != MOSQ_ERR_SUCCESS) {
    WentDown("cannot connect to " + target_.Host + ": " +
             (rc == MOSQ_ERR_ERRNO ? std::string(std::strerror(errno)) : mosquitto_strerror(rc)));
    return;
  }
  state_ = State::Connecting;
}

// One look at the socket without waiting, then whatever it allows.
void TMqttFeed::Drive() {
  const int fd = mosquitto_socket(client_);
  if (fd < 0) {
    WentDown("connection to " + target_.Host + " closed");
    return;
  }
  pollfd p{fd, static_cast<short>(POLLIN | (mosquitto_want_write(client_) ? POLLOUT : 0)), 0};
  int rc = MOSQ_ERR_SUCCESS;
  if (poll(&p, 1, 0) > 0) {
    if (p.revents & (POLLIN | POLLHUP | POLLERR)) rc = mosquitto_loop_read(client_, 1);
    if (rc == MOSQ_ERR_SUCCESS && (p.revents & POLLOUT)) rc = mosquitto_loop_write(client_, 1);
  }
  if (rc == MOSQ_ERR_SUCCESS) rc = mosquitto_loop_misc(client_);
  if (connectResult_ > 0) {
    WentDown(std::string("broker refused the connection: ") + mosquitto_connack_string(connectResult_));
  } else if (rc != MOSQ_ERR_SUCCESS || lostConnection_) {
    const std::string why = rc == MOSQ_ERR_ERRNO ? std::strerror(errno) : mosquitto_strerror(rc);
    WentDown("connection to " + target_.Host + " lost: " + why);
  } else if (connectResult_ == 0 && state_ == State::Connecting) {
    WentUp();
  }
}

void TMqttFeed::WentUp() {
  state_ = State::Up;
  pause_ = kFirstPause;
  reportedDown_ = false;
  log_("feed connected to " + target_.Host + ":" + std::to_string(target_.Port) + ", topics " +
       target_.Prefix + "/...");
  PublishStatus("online");
  for (const TFeedMessage& m : DiscoveryMessages(target_.Prefix)) Publish(m.Topic, m.Payload, 1, true);
  if (!lastLive_.empty()) Publish(target_.Prefix + "/live", lastLive_, 0, true);
  SendWaitingRecords();
}

// Records the broker never acknowledged go out again with the next connection.
void TMqttFeed::WentDown(const std::string& reason) {
  for (auto it = unacknowledged_.rbegin(); it != unacknowledged_.rend(); ++it) {
    waiting_.push_front(it->second);
  }
  unacknowledged_.clear();
  while (waiting_.size() > kMaxWaitingRecords) waiting_.pop_front();
  if (client_ != nullptr) {
    mosquitto_destroy(client_);
    client_ = nullptr;
  }
  if (state_ == State::Up || !reportedDown_) log_("feed down: " + reason);
  reportedDown_ = true;
  state_ = State::Pause;
  nextTry_ = Clock::now() + pause_;
  pause_ = std::min(pause_ * 2, kLongestPause);
}

void TMqttFeed::SendWaitingRecords() {
  while (!waiting_.empty() && unacknowledged_.size() < kMaxInFlight) {
    int mid = 0;
    Publish(target_.Prefix + "/record", waiting_.front(), 1, false, &mid);
    if (mid == 0) return;
    unacknowledged_[mid] = waiting_.front();
    waiting_.pop_front();
  }
}

void TMqttFeed::PublishStatus(const char* status) {
  Publish(target_.Prefix + "/status", status, 1, true);
}

void TMqttFeed::Publish(const std::string& topic, const std::string& payload, int qos, bool retain,
                        int* mid) {
  int id = 0;
  const int rc = mosquitto_publish(client_, &id, topic.c_str(), static_cast<int>(payload.size()),
                                   payload.data(), qos, retain);
  if (mid != nullptr) *mid = rc == MOSQ_ERR_SUCCESS ? id : 0;
  // Sent at once where the socket takes it; the rest goes with the next Service.
  if (rc == MOSQ_ERR_SUCCESS) mosquitto_loop_write(client_, 1);
}

// An orderly end says so itself: the last will is only for a station that died.
void TMqttFeed::FlushBeforeEnd() {
  if (state_ != State::Up) return;
  int mid = 0;
  const std::string status = target_.Prefix + "/status";
  if (mosquitto_publish(client_, &mid, status.c_str(), 7, "offline", 1, true) != MOSQ_ERR_SUCCESS) return;
  unacknowledged_[mid] = std::string();
  const auto deadline = Clock::now() + std::chrono::milliseconds(kEndFlushMs);
  while (unacknowledged_.count(mid) != 0 && Clock::now() < deadline && !lostConnection_) {
    pollfd p{mosquitto_socket(client_),
             static_cast<short>(POLLIN | (mosquitto_want_write(client_) ? POLLOUT : 0)), 0};
    if (p.fd < 0 || poll(&p, 1, 50) < 0) break;
    if ((p.revents & POLLOUT) && mosquitto_loop_write(client_, 1) != MOSQ_ERR_SUCCESS) break;
    if ((p.revents & (POLLIN | POLLHUP | POLLERR)) && mosquitto_loop_read(client_, 1) != MOSQ_ERR_SUCCESS) break;
  }
  mosquitto_disconnect(client_);
  mosquitto_loop_write(client_, 1);
}

void TMqttFeed::OnConnect(mosquitto*, void* self, int rc) {
  static_cast<TMqttFeed*>(self)->connectResult_ = rc;
}

void TMqttFeed::OnDisconnect(mosquitto*, void* self, int) {
  static_cast<TMqttFeed*>(self)->lostConnection_ = true;
}

void TMqttFeed::OnPublish(mosquitto*, void* self, int mid) {
  static_cast<TMqttFeed*>(self)->unacknowledged_.erase(mid);
}
