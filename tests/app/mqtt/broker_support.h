// broker_support.h: a real mosquitto for each test, on a free port of
// 127.0.0.1 with a configuration of the test's own (anonymous, a password
// file with an ACL, or TLS from a CA the test makes with openssl), a client
// of the test's (libmosquitto) that keeps every message it sees, and vantik
// processes started as a person would start them.
//
// As root (CI) mosquitto would change to its own user and could not read
// the test's files: the configuration then says `user root`.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <mosquitto.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace mqtt_test {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

inline std::string Slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Starts `args` with stdin from /dev/null and stdout and stderr into files.
inline pid_t Spawn(std::vector<std::string> args, const fs::path& out, const fs::path& err) {
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t defaults;
  sigemptyset(&defaults);
  for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGPIPE}) sigaddset(&defaults, sig);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[0], &actions, &attr, argv.data(), environ) != 0) pid = 0;
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// The exit status, or 128 + the signal.
inline int WaitExit(pid_t pid) {
  int status = 0;
  if (pid <= 0 || waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

inline bool Accepts(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  close(fd);
  return ok;
}

inline int FreePort() {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t n = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
  close(fd);
  return ntohs(a.sin_port);
}

inline void Run(const std::string& command) { ASSERT_EQ(std::system(command.c_str()), 0) << command; }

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

enum class BrokerKind { Anonymous, Passwords, Tls };

class Broker {
 public:
  // Users of the password broker: the test's client, and vantik's with an
  // ACL that lets it have its own device's topics and read the groups'.
  static constexpr const char* kTester = "tester";
  static constexpr const char* kTesterPassword = "tester-pw";
  static constexpr const char* kSign = "door";
  static constexpr const char* kSignPassword = "door pw 1";

  Broker(const fs::path& dir, BrokerKind kind) : dir_(dir), kind_(kind), port_(FreePort()) {
    std::ofstream conf(dir_ / "mosquitto.conf");
    conf << "listener " << port_ << " 127.0.0.1\n"
         << "persistence false\n"
         << "log_dest stderr\n"
         << "log_type error\nlog_type warning\nlog_type notice\n";
    if (geteuid() == 0) conf << "user root\n";
    if (kind == BrokerKind::Passwords) {
      std::ofstream(dir_ / "passwd");
      Run("mosquitto_passwd -b " + (dir_ / "passwd").string() + " " + kTester + " " + kTesterPassword);
      Run("mosquitto_passwd -b " + (dir_ / "passwd").string() + " " + kSign + " '" + kSignPassword + "'");
      std::ofstream(dir_ / "acl") << "user " << kTester << "\ntopic readwrite #\n\n"
                                  << "user " << kSign << "\ntopic readwrite vantik/door/#\ntopic read vantik/group/#\n";
      chmod((dir_ / "passwd").c_str(), 0600);
      chmod((dir_ / "acl").c_str(), 0600);
      conf << "allow_anonymous false\npassword_file " << (dir_ / "passwd").string() << "\nacl_file " << (dir_ / "acl").string()
           << "\n";
    } else {
      conf << "allow_anonymous true\n";
    }
    if (kind == BrokerKind::Tls) {
      // A CA of the test's, and the broker's certificate from it for the
      // name "localhost" only.
      const std::string d = dir_.string();
      Run("cd " + d + " && openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 2 -subj '/CN=vantik test CA' 2>/dev/null"
          " && openssl req -newkey rsa:2048 -nodes -keyout server.key -out server.csr -subj '/CN=localhost' 2>/dev/null"
          " && printf 'subjectAltName=DNS:localhost\\n' > ext"
          " && openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out server.pem -days 2 -extfile ext 2>/dev/null");
      conf << "cafile " << d << "/ca.pem\ncertfile " << d << "/server.pem\nkeyfile " << d << "/server.key\n";
    }
  }
  ~Broker() { Stop(); }

  void Start() {
    pid_ = Spawn({"mosquitto", "-c", (dir_ / "mosquitto.conf").string()}, dir_ / "mosquitto.out", dir_ / "mosquitto.log");
    ASSERT_GT(pid_, 0) << "mosquitto cannot be started";
    const auto until = Clock::now() + 20s;
    while (!Accepts(port_)) {
      int status = 0;
      ASSERT_EQ(waitpid(pid_, &status, WNOHANG), 0) << "mosquitto ended: " << Slurp(dir_ / "mosquitto.log");
      ASSERT_LT(Clock::now(), until) << "mosquitto does not listen: " << Slurp(dir_ / "mosquitto.log");
      std::this_thread::sleep_for(20ms);
    }
  }
  void Stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    WaitExit(pid_);
    pid_ = 0;
  }
  [[nodiscard]] int port() const { return port_; }
  [[nodiscard]] std::string Url(const std::string& host = "127.0.0.1") const {
    return std::string(kind_ == BrokerKind::Tls ? "mqtts://" : "mqtt://") + host + ":" + std::to_string(port_);
  }
  [[nodiscard]] fs::path ca() const { return dir_ / "ca.pem"; }
  [[nodiscard]] BrokerKind kind() const { return kind_; }

 private:
  fs::path dir_;
  BrokerKind kind_;
  int port_;
  pid_t pid_ = 0;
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
