// broker_support.h: the tests' side of the broker (broker_process.h): a
// folder of each test's own, a client of the test's (libmosquitto) that
// keeps every message it sees, and vantik processes started as a person
// would start them.
#pragma once

#include <gtest/gtest.h>
#include <mosquitto.h>

#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "broker_process.h"

namespace mqtt_test {

// A folder of the test's own, removed at the end.
struct TempDir {
  fs::path path;
  TempDir() {
    path = fs::temp_directory_path() / ("vantik_mqtt_" + std::to_string(getpid()) + "_" +
                                        testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(path);
    fs::create_directories(path);
  }
  ~TempDir() { fs::remove_all(path); }
};

// The test's own client: subscribes to everything under the filters it is
// given and keeps each message, retained ones marked.
class Client {
 public:
  struct Message {
    std::string topic, payload;
    bool retained = false;
  };

  explicit Client(const Broker& broker, std::vector<std::string> filters = {"#"}, const std::string& host = "127.0.0.1")
      : filters_(std::move(filters)) {
    static std::once_flag init;
    std::call_once(init, [] { mosquitto_lib_init(); });
    mosq_ = mosquitto_new(nullptr, true, this);
    if (broker.kind() == BrokerKind::Passwords) mosquitto_username_pw_set(mosq_, Broker::kTester, Broker::kTesterPassword);
    if (broker.kind() == BrokerKind::Tls) mosquitto_tls_set(mosq_, broker.ca().c_str(), nullptr, nullptr, nullptr, nullptr);
    mosquitto_connect_callback_set(mosq_, [](mosquitto* m, void* self, int rc) {
      if (rc != 0) return;
      for (const std::string& f : static_cast<Client*>(self)->filters_) mosquitto_subscribe(m, nullptr, f.c_str(), 1);
      mosquitto_subscribe(m, nullptr, "vantik-test/ready", 1);
      mosquitto_publish(m, nullptr, "vantik-test/ready", 1, "1", 1, false);
    });
    mosquitto_message_callback_set(mosq_, [](mosquitto*, void* self, const mosquitto_message* m) {
      auto* c = static_cast<Client*>(self);
      std::lock_guard lock(c->mutex_);
      if (std::string(m->topic) == "vantik-test/ready") {
        c->ready_ = true;
      } else {
        c->messages_.push_back({m->topic, std::string(static_cast<const char*>(m->payload), static_cast<size_t>(m->payloadlen)), m->retain});
      }
      c->changed_.notify_all();
    });
    EXPECT_EQ(mosquitto_connect(mosq_, host.c_str(), broker.port(), 30), MOSQ_ERR_SUCCESS);
    mosquitto_loop_start(mosq_);
    // Subscribed once our own message came back.
    std::unique_lock lock(mutex_);
    EXPECT_TRUE(changed_.wait_for(lock, 20s, [&] { return ready_; })) << "the test's client is not subscribed";
  }
  ~Client() {
    mosquitto_disconnect(mosq_);
    mosquitto_loop_stop(mosq_, false);
    mosquitto_destroy(mosq_);
  }

  void Publish(const std::string& topic, const std::string& payload, bool retain = false) {
    int mid = 0;
    ASSERT_EQ(mosquitto_publish(mosq_, &mid, topic.c_str(), static_cast<int>(payload.size()), payload.data(), 1, retain), MOSQ_ERR_SUCCESS);
  }

  // The first message on `topic` after the first `skip` ones for which
  // `ok` holds, waiting up to `limit`; nullopt when none came.
  std::optional<Message> WaitFor(const std::string& topic, const std::function<bool(const Message&)>& ok = {},
                                 std::chrono::milliseconds limit = 20s) {
    std::unique_lock lock(mutex_);
    std::optional<Message> found;
    changed_.wait_for(lock, limit, [&] {
      for (const Message& m : messages_)
        if (m.topic == topic && (!ok || ok(m))) {
          found = m;
          return true;
        }
      return false;
    });
    return found;
  }
  // Every message so far on `topic`.
  std::vector<Message> On(const std::string& topic) {
    std::lock_guard lock(mutex_);
    std::vector<Message> all;
    for (const Message& m : messages_)
      if (m.topic == topic) all.push_back(m);
    return all;
  }
  std::vector<Message> All() {
    std::lock_guard lock(mutex_);
    return messages_;
  }
  void Forget() {
    std::lock_guard lock(mutex_);
    messages_.clear();
  }

 private:
  std::vector<std::string> filters_;
  mosquitto* mosq_ = nullptr;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Message> messages_;
  bool ready_ = false;
};

// A vantik process (`vantik serve --display none --port 0` unless told),
// with its output in files of the test's folder.
class Vantik {
 public:
  Vantik(const fs::path& dir, const std::string& name, std::vector<std::string> args) : out_(dir / (name + ".out")), err_(dir / (name + ".err")) {
    args.insert(args.begin(), VANTIK_EXE);
    pid_ = Spawn(args, out_, err_);
    EXPECT_GT(pid_, 0);
  }
  ~Vantik() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      WaitExit(pid_);
    }
  }
  // The serve command's address, once it said it.
  std::string HttpPort() {
    const auto until = Clock::now() + 20s;
    while (Clock::now() < until) {
      const std::string out = Slurp(out_);
      if (const size_t at = out.find("http://127.0.0.1:"); at != std::string::npos && out.find('/', at + 17) != std::string::npos)
        return out.substr(at + 17, out.find('/', at + 17) - at - 17);
      std::this_thread::sleep_for(20ms);
    }
    ADD_FAILURE() << "vantik serve said no address: " << Slurp(err_);
    return "0";
  }
  void Signal(int sig) { kill(pid_, sig); }
  int Wait() {
    const int status = WaitExit(pid_);
    pid_ = 0;
    return status;
  }
  std::string Err() { return Slurp(err_); }

 private:
  fs::path out_, err_;
  pid_t pid_ = 0;
};

}  // namespace mqtt_test
