// mqtt_client.h (internal): the broker's side of the bridge, on its own
// thread. It knows nothing of the loop, the session or the host: it keeps a
// slot for each retained topic (a sign's state, the status, a discovery
// config) that holds only the newest payload, publishes a slot when it
// changed and the one sent before was taken (QoS 1), and sends every slot
// again after each connect. Non-retained messages (errors) wait in a short
// queue; beyond it the oldest are dropped.
#pragma once

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "vantik/mqtt/mqtt.h"

struct mosquitto;
struct mosquitto_message;

namespace vk::app {

// Always held by a shared_ptr (Make): its thread holds one too, so a thread
// still inside a connect that takes long (a host that drops packets) can be
// let go at Stop and ends on its own; it calls no event after Stop.
class MqttClient : public std::enable_shared_from_this<MqttClient> {
 public:
  struct Events {
    // On the client's thread, for each message taken off the socket.
    std::function<void(const std::string& topic, std::string payload)> message;
    // On the client's thread: one line to say (a lost or regained broker).
    std::function<void(const std::string& line)> say;
  };

  static std::shared_ptr<MqttClient> Make() { return std::shared_ptr<MqttClient>(new MqttClient); }
  ~MqttClient();
  MqttClient(const MqttClient&) = delete;
  MqttClient& operator=(const MqttClient&) = delete;

  // Sets the client up (will, credentials, TLS) and starts its thread,
  // which connects in the background. False with `error` when the library
  // refuses a setting.
  [[nodiscard]] bool Start(const MqttConfig& config, Events events, std::string* error);
  // Sets the `last` retained payloads (the status "offline", empty discovery
  // configs), waits up to `wait` for the broker to take them, disconnects and
  // joins the thread.
  void Stop(const std::vector<std::pair<std::string, std::string>>& last, std::chrono::milliseconds wait);

  // From any thread: the newest payload of a retained topic.
  void SetRetained(const std::string& topic, std::string payload);
  // From any thread: a message that is not kept (QoS 0).
  void Post(const std::string& topic, std::string payload);

 private:
  MqttClient() = default;
  struct Slot {
    std::string payload;
    bool dirty = false;     // changed since it was last handed to the library
    bool inFlight = false;  // handed, the broker's PUBACK not yet seen
  };

  void Run();
  // Serves one connection until it is lost or the client stops.
  void Serve();
  void Flush();
  void Wake();
  // Waits up to `d`, less when the client stops.
  void Pause(std::chrono::milliseconds d);
  void Lost(const std::string& why);
  [[nodiscard]] bool Settled();
  // The events, unless the client stopped.
  void Say(const std::string& line);

  static void OnConnect(struct mosquitto*, void* self, int rc);
  static void OnDisconnect(struct mosquitto*, void* self, int rc);
  static void OnPublish(struct mosquitto*, void* self, int mid);
  static void OnMessage(struct mosquitto*, void* self, const struct mosquitto_message* message);

  MqttConfig config_;
  std::mutex eventsMutex_;  // held while an event runs; Stop clears them under it
  Events events_;
  struct mosquitto* mosq_ = nullptr;
  std::thread thread_;
  int wakeFd_ = -1;
  std::atomic<bool> stopping_{false};
  std::atomic<bool> done_{false};        // the thread has left Run
  std::atomic<bool> connecting_{false};  // the thread is inside a blocking connect
  std::chrono::steady_clock::time_point stopBy_{};

  mutable std::mutex mutex_;  // the slots and the queue
  std::map<std::string, Slot> slots_;
  std::deque<std::pair<std::string, std::string>> posts_;

  // The client's thread only.
  bool connected_ = false;   // CONNACK accepted on this connection
  bool saidDown_ = false;    // a loss was said and no connect since
  bool everConnected_ = false;
  std::chrono::milliseconds backoff_{1000};
  std::map<int, std::string> inFlight_;  // message id -> slot
};

}  // namespace vk::app
