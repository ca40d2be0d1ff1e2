// broker_process.h: a real mosquitto on a free port of 127.0.0.1 with a
// configuration of its own (anonymous, a password file with an ACL, or TLS
// from a CA made here with openssl), and the process helpers around it; for
// the tests and the benchmark alike.
//
// As root (CI) mosquitto would change to its own user and could not read
// the files made here: the configuration then says `user root`.
#pragma once

#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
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

enum class BrokerKind { Anonymous, Passwords, Tls };

class Broker {
 public:
  // Users of the password broker: the test's client, and vantik's with an
  // ACL that lets it have its own device's topics and read the groups'.
  static constexpr const char* kTester = "tester";
  static constexpr const char* kTesterPassword = "tester-pw";
  static constexpr const char* kSign = "door";
  static constexpr const char* kSignPassword = "door pw 1";

  // Writes the configuration (and for TLS the CA and the certificate); a
  // step that failed there is what Start answers.
  Broker(const fs::path& dir, BrokerKind kind) : dir_(dir), kind_(kind), port_(FreePort()) {
    std::ofstream conf(dir_ / "mosquitto.conf");
    conf << "listener " << port_ << " 127.0.0.1\n"
         << "persistence false\n"
         << "set_tcp_nodelay true\n"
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
      // A CA of our own, and the broker's certificate from it for the name
      // "localhost" only.
      const std::string d = dir_.string();
      Run("cd " + d + " && openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 2 -subj '/CN=vantik test CA' 2>/dev/null"
          " && openssl req -newkey rsa:2048 -nodes -keyout server.key -out server.csr -subj '/CN=localhost' 2>/dev/null"
          " && printf 'subjectAltName=DNS:localhost\\n' > ext"
          " && openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out server.pem -days 2 -extfile ext 2>/dev/null");
      conf << "cafile " << d << "/ca.pem\ncertfile " << d << "/server.pem\nkeyfile " << d << "/server.key\n";
    }
  }
  ~Broker() { Stop(); }

  // Starts mosquitto and waits until it listens; empty, or what went wrong.
  [[nodiscard]] std::string Start() {
    if (!error_.empty()) return error_;
    pid_ = Spawn({"mosquitto", "-c", (dir_ / "mosquitto.conf").string()}, dir_ / "mosquitto.out", dir_ / "mosquitto.log");
    if (pid_ <= 0) return "mosquitto cannot be started";
    const auto until = Clock::now() + 20s;
    while (!Accepts(port_)) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) != 0) {
        pid_ = 0;
        return "mosquitto ended: " + Slurp(dir_ / "mosquitto.log");
      }
      if (Clock::now() > until) return "mosquitto does not listen: " + Slurp(dir_ / "mosquitto.log");
      std::this_thread::sleep_for(20ms);
    }
    return {};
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
  void Run(const std::string& command) {
    if (error_.empty() && std::system(command.c_str()) != 0) error_ = "failed: " + command;
  }

  fs::path dir_;
  std::string error_;
  BrokerKind kind_;
  int port_;
  pid_t pid_ = 0;
};

}  // namespace mqtt_test
