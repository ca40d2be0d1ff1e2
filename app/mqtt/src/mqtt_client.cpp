// The client's thread, over libmosquitto's interface for a program's own
// event loop: mosquitto_connect (blocking, which that interface asks for; it
// runs on this thread only), then a poll on the broker's socket and on our
// wake-up descriptor, with mosquitto_loop_read, _write and _misc. So a
// state handed over by the loop goes out at once, and the client's own
// backoff (1 s doubling to 60 s, from a loss or a failed connect alike) is
// never ended by an error the library's own reconnecting gives up on (a
// name that does not resolve for a while, a refused login).
#include "mqtt_client.h"

#include <mosquitto.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>

namespace vk::app {
namespace {

constexpr int kKeepAliveSeconds = 30;
constexpr size_t kPostsKept = 100;
constexpr std::chrono::milliseconds kMaxBackoff{60000};
constexpr const char* kSystemCaFolder = "/etc/ssl/certs";

std::string Reason(int rc) {
  if (rc == MOSQ_ERR_ERRNO) return std::strerror(errno);
  return mosquitto_strerror(rc);
}

}  // namespace

MqttClient::~MqttClient() {
  if (mosq_) mosquitto_destroy(mosq_);
  if (wakeFd_ >= 0) close(wakeFd_);
}

bool MqttClient::Start(const MqttConfig& config, Events events, std::string* error) {
  static std::once_flag init;
  std::call_once(init, [] { mosquitto_lib_init(); });
  config_ = config;
  events_ = std::move(events);
  auto fail = [&](const std::string& what, int rc) {
    *error = "--mqtt " + config.url + ": " + what + " (" + Reason(rc) + ")";
    return false;
  };
  wakeFd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (wakeFd_ < 0) return fail("cannot make the client's wake-up", MOSQ_ERR_ERRNO);
  // A persistent session: the broker keeps the QoS 1 sets that come while
  // this client is away for a moment.
  const std::string id = TopicSafe(config.prefix) + "-" + config.device;
  mosq_ = mosquitto_new(id.c_str(), false, this);
  if (!mosq_) return fail("cannot make the client", MOSQ_ERR_ERRNO);
  // A state is one small packet: sent at once, not held back for the
  // broker's acknowledgement of the one before (Nagle).
  (void)mosquitto_int_option(mosq_, MOSQ_OPT_TCP_NODELAY, 1);
  mosquitto_connect_callback_set(mosq_, &MqttClient::OnConnect);
  mosquitto_disconnect_callback_set(mosq_, &MqttClient::OnDisconnect);
  mosquitto_publish_callback_set(mosq_, &MqttClient::OnPublish);
  mosquitto_message_callback_set(mosq_, &MqttClient::OnMessage);
  const std::string status = StatusTopic(config);
  if (int rc = mosquitto_will_set(mosq_, status.c_str(), 7, "offline", 1, true); rc != MOSQ_ERR_SUCCESS)
    return fail("the broker's will is refused", rc);
  if (!config.user.empty()) {
    if (int rc = mosquitto_username_pw_set(mosq_, config.user.c_str(), config.password.empty() ? nullptr : config.password.c_str());
        rc != MOSQ_ERR_SUCCESS)
      return fail("--mqtt-user is refused", rc);
  }
  if (config.broker.tls) {
    // Without --mqtt-ca, the system's store: OpenSSL's default paths, and
    // the folder of Debian's ca-certificates (the library wants a CA file
    // or folder named).
    if (config.caFile.empty())
      if (int rc = mosquitto_int_option(mosq_, MOSQ_OPT_TLS_USE_OS_CERTS, 1); rc != MOSQ_ERR_SUCCESS)
        return fail("cannot use the system's certificates", rc);
    const char* caFile = config.caFile.empty() ? nullptr : config.caFile.c_str();
    const char* caPath = config.caFile.empty() ? kSystemCaFolder : nullptr;
    if (int rc = mosquitto_tls_set(mosq_, caFile, caPath, nullptr, nullptr, nullptr); rc != MOSQ_ERR_SUCCESS)
      return fail(config.caFile.empty() ? std::string("TLS cannot be set up with the system's certificates in ") + kSystemCaFolder
                                        : "TLS cannot be set up with --mqtt-ca " + config.caFile,
                  rc);
    // The certificate must be valid and name the host the address names.
    if (int rc = mosquitto_tls_opts_set(mosq_, 1, nullptr, nullptr); rc != MOSQ_ERR_SUCCESS) return fail("TLS refuses its options", rc);
    if (int rc = mosquitto_tls_insecure_set(mosq_, false); rc != MOSQ_ERR_SUCCESS) return fail("TLS refuses its options", rc);
  }
  {
    std::lock_guard lock(mutex_);
    slots_[status] = Slot{"online", true, false};
  }
  thread_ = std::thread([self = shared_from_this()] { self->Run(); });
  return true;
}

void MqttClient::Stop(const std::vector<std::pair<std::string, std::string>>& last, std::chrono::milliseconds wait) {
  if (!thread_.joinable()) return;
  for (const auto& [topic, payload] : last) SetRetained(topic, payload);
  stopBy_ = std::chrono::steady_clock::now() + wait;
  stopping_ = true;
  Wake();
  // A connect still under way when the time is up is let go: it holds its
  // own reference, and no event reaches the caller from now on.
  const auto giveUp = stopBy_ + std::chrono::seconds(1);
  while (!done_ && std::chrono::steady_clock::now() < giveUp) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  {
    std::lock_guard lock(eventsMutex_);
    events_ = {};
  }
  if (done_) thread_.join();
  else thread_.detach();
}

void MqttClient::SetRetained(const std::string& topic, std::string payload) {
  {
    std::lock_guard lock(mutex_);
    Slot& slot = slots_[topic];
    slot.payload = std::move(payload);
    slot.dirty = true;
  }
  Wake();
}

void MqttClient::Post(const std::string& topic, std::string payload) {
  {
    std::lock_guard lock(mutex_);
    if (posts_.size() >= kPostsKept) posts_.pop_front();
    posts_.emplace_back(topic, std::move(payload));
  }
  Wake();
}

void MqttClient::Wake() {
  const uint64_t one = 1;
  (void)!write(wakeFd_, &one, sizeof one);
}

void MqttClient::Say(const std::string& line) {
  std::lock_guard lock(eventsMutex_);
  if (!stopping_ && events_.say) events_.say(line);
}

void MqttClient::Pause(std::chrono::milliseconds d) {
  const auto until = std::chrono::steady_clock::now() + d;
  while (!stopping_) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    if (left.count() <= 0) return;
    pollfd fd{wakeFd_, POLLIN, 0};
    if (poll(&fd, 1, static_cast<int>(left.count())) > 0) {
      uint64_t n = 0;
      (void)!read(wakeFd_, &n, sizeof n);
    }
  }
}

void MqttClient::Lost(const std::string& why) {
  connected_ = false;
  if (!saidDown_ && !stopping_) {
    Say(everConnected_ ? "lost the broker at " + config_.url + " (" + why + "); the sign runs on and vantik connects again"
                       : "cannot reach the broker at " + config_.url + " (" + why + "); the sign runs on and vantik keeps trying");
    saidDown_ = true;
  }
}

void MqttClient::Run() {
  while (!stopping_) {
    connecting_ = true;
    const int rc = mosquitto_connect(mosq_, config_.broker.host.c_str(), config_.broker.port, kKeepAliveSeconds);
    connecting_ = false;
    if (stopping_) break;
    if (rc == MOSQ_ERR_SUCCESS) {
      Serve();
      if (stopping_) break;
    } else {
      Lost(Reason(rc));
    }
    Pause(backoff_);
    backoff_ = std::min(backoff_ * 2, kMaxBackoff);
  }
  done_ = true;
}

bool MqttClient::Settled() {
  std::lock_guard lock(mutex_);
  for (const auto& [topic, slot] : slots_)
    if (slot.dirty || slot.inFlight) return false;
  return true;
}

void MqttClient::Serve() {
  bool disconnecting = false;
  while (true) {
    if (stopping_ && !disconnecting && (!connected_ || Settled() || std::chrono::steady_clock::now() >= stopBy_)) {
      // A clean goodbye: the broker sends no will, and "offline" was set.
      mosquitto_disconnect(mosq_);
      disconnecting = true;
    }
    // A broker that no longer answers does not hold the end up.
    if (disconnecting && std::chrono::steady_clock::now() >= stopBy_ + std::chrono::milliseconds(500)) return;
    const int sock = mosquitto_socket(mosq_);
    if (sock < 0) {
      if (!disconnecting) Lost("the connection closed");
      return;
    }
    pollfd fds[2] = {{sock, static_cast<short>(POLLIN | (mosquitto_want_write(mosq_) ? POLLOUT : 0)), 0}, {wakeFd_, POLLIN, 0}};
    if (poll(fds, 2, 1000) < 0 && errno != EINTR) {
      Lost(std::strerror(errno));
      return;
    }
    if (fds[1].revents & POLLIN) {
      uint64_t n = 0;
      (void)!read(wakeFd_, &n, sizeof n);
    }
    int rc = MOSQ_ERR_SUCCESS;
    if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) rc = mosquitto_loop_read(mosq_, 1);
    if (rc == MOSQ_ERR_SUCCESS && mosquitto_socket(mosq_) >= 0 && mosquitto_want_write(mosq_)) rc = mosquitto_loop_write(mosq_, 1);
    if (rc == MOSQ_ERR_SUCCESS) rc = mosquitto_loop_misc(mosq_);
    if (rc != MOSQ_ERR_SUCCESS) {
      if (!disconnecting) Lost(Reason(rc));
      return;
    }
    if (connected_ && !disconnecting) Flush();
  }
}

void MqttClient::Flush() {
  std::vector<std::pair<std::string, std::string>> retained, posts;
  {
    std::lock_guard lock(mutex_);
    for (auto& [topic, slot] : slots_) {
      if (!slot.dirty || slot.inFlight) continue;
      retained.emplace_back(topic, slot.payload);
      slot.dirty = false;
      slot.inFlight = true;
    }
    posts.assign(std::make_move_iterator(posts_.begin()), std::make_move_iterator(posts_.end()));
    posts_.clear();
  }
  for (const auto& [topic, payload] : retained) {
    int mid = 0;
    const int rc = mosquitto_publish(mosq_, &mid, topic.c_str(), static_cast<int>(payload.size()), payload.data(), 1, true);
    if (rc == MOSQ_ERR_SUCCESS) {
      inFlight_[mid] = topic;
    } else {
      // Sent again after the next connect, which marks every slot.
      std::lock_guard lock(mutex_);
      slots_[topic].inFlight = false;
    }
  }
  for (const auto& [topic, payload] : posts)
    (void)mosquitto_publish(mosq_, nullptr, topic.c_str(), static_cast<int>(payload.size()), payload.data(), 0, false);
}

void MqttClient::OnConnect(struct mosquitto* mosq, void* obj, int rc) {
  auto* self = static_cast<MqttClient*>(obj);
  if (rc != 0) {
    // The broker answered and refused (a wrong password, a client id it
    // bans): said once, tried again after the backoff.
    self->Lost(mosquitto_connack_string(rc));
    mosquitto_disconnect(mosq);
    return;
  }
  for (const std::string& filter : Subscriptions(self->config_)) (void)mosquitto_subscribe(mosq, nullptr, filter.c_str(), 1);
  {
    // Everything once more: a broker that restarted may have lost it, and
    // what was on its way on the old connection is forgotten.
    std::lock_guard lock(self->mutex_);
    for (auto& [topic, slot] : self->slots_) {
      slot.dirty = true;
      slot.inFlight = false;
    }
  }
  self->inFlight_.clear();
  self->connected_ = true;
  self->backoff_ = std::chrono::milliseconds(1000);
  if (self->saidDown_ || !self->everConnected_) self->Say("connected to the broker at " + self->config_.url);
  self->saidDown_ = false;
  self->everConnected_ = true;
  self->Flush();
}

void MqttClient::OnDisconnect(struct mosquitto*, void* obj, int) { static_cast<MqttClient*>(obj)->connected_ = false; }

void MqttClient::OnPublish(struct mosquitto*, void* obj, int mid) {
  auto* self = static_cast<MqttClient*>(obj);
  const auto it = self->inFlight_.find(mid);
  if (it == self->inFlight_.end()) return;
  {
    std::lock_guard lock(self->mutex_);
    self->slots_[it->second].inFlight = false;
  }
  self->inFlight_.erase(it);
}

void MqttClient::OnMessage(struct mosquitto*, void* obj, const struct mosquitto_message* m) {
  auto* self = static_cast<MqttClient*>(obj);
  std::lock_guard lock(self->eventsMutex_);
  if (self->stopping_ || !self->events_.message || !m->topic) return;
  self->events_.message(m->topic, std::string(static_cast<const char*>(m->payload), static_cast<size_t>(std::max(0, m->payloadlen))));
}

}  // namespace vk::app
