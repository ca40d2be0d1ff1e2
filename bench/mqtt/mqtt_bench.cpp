// mqtt_bench.cpp: vantik on a real mosquitto on this machine, as separate
// processes, as people run it.
//
// BM_GroupPublish20: 20 `vantik run --display none` in one group; one
// publish to the group's caption topic, then the time until all 20 signs
// have published their new state back, over many rounds.
//   p50_ms, p99_ms   median and 99th percentile of that time
//
// BM_Sign1000SetsASecond: one `vantik serve --display none` whose sign gets
// a set (a new Caption) every millisecond for a minute.
//   columns          scroll steps the sign made in that time (from the
//                    API's measured rate, second by second; 300 due)
//   rss_growth_kib   the process's resident memory at the end less at 10 s
//   sets, states     sets sent, and states the sign published back (the
//                    newest wins, so there may be fewer)
// VANTIK_MQTT_BENCH_SECONDS shortens (or lengthens) the minute;
// VANTIK_MQTT_BENCH_ROUNDS sets the rounds of the group publish (200).
#include <benchmark/benchmark.h>
#include <mosquitto.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>

#include "broker_process.h"
#include "http_client.h"

namespace {

using namespace mqtt_test;
using Json = nlohmann::json;

int FromEnv(const char* name, int fallback) {
  const char* v = std::getenv(name);
  return v && std::atoi(v) > 0 ? std::atoi(v) : fallback;
}

// A folder of the benchmark's own.
struct Scratch {
  fs::path path = fs::temp_directory_path() / ("vantik_mqtt_bench_" + std::to_string(getpid()));
  Scratch() { fs::create_directories(path); }
  ~Scratch() { fs::remove_all(path); }
};

// The newest Caption each device's sign published, and how many states came.
class Watcher {
 public:
  explicit Watcher(int port) {
    mosquitto_lib_init();
    mosq_ = mosquitto_new(nullptr, true, this);
    mosquitto_int_option(mosq_, MOSQ_OPT_TCP_NODELAY, 1);
    mosquitto_message_callback_set(mosq_, [](mosquitto*, void* self, const mosquitto_message* m) {
      auto* w = static_cast<Watcher*>(self);
      const std::string topic = m->topic;
      const std::string device = topic.substr(7, topic.find('/', 7) - 7);  // vantik/DEVICE/...
      std::lock_guard lock(w->mutex_);
      if (topic.size() > 7 && topic.substr(topic.size() - 7) == "/status") {
        w->online_[device] = std::string(static_cast<const char*>(m->payload), static_cast<size_t>(m->payloadlen)) == "online";
      } else {
        const Json j = Json::parse(static_cast<const char*>(m->payload), static_cast<const char*>(m->payload) + m->payloadlen, nullptr, false);
        if (j.is_object() && j.contains("properties")) w->caption_[device] = j["properties"].value("Caption", "");
        ++w->states_;
      }
      w->changed_.notify_all();
    });
    mosquitto_connect(mosq_, "127.0.0.1", port, 30);
    mosquitto_subscribe(mosq_, nullptr, "vantik/+/Lumaro1/state", 1);
    mosquitto_subscribe(mosq_, nullptr, "vantik/+/status", 1);
    mosquitto_loop_start(mosq_);
  }
  ~Watcher() {
    mosquitto_disconnect(mosq_);
    mosquitto_loop_stop(mosq_, false);
    mosquitto_destroy(mosq_);
  }
  void Publish(const std::string& topic, const std::string& payload) {
    mosquitto_publish(mosq_, nullptr, topic.c_str(), static_cast<int>(payload.size()), payload.data(), 1, false);
  }
  // Until `n` devices are online and show `caption` (any caption when empty).
  bool WaitAll(size_t n, const std::string& caption, std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] {
      size_t ok = 0;
      for (const auto& [device, online] : online_)
        if (online && caption_.count(device) && (caption.empty() || caption_[device] == caption)) ++ok;
      return ok >= n;
    });
  }
  uint64_t states() {
    std::lock_guard lock(mutex_);
    return states_;
  }

 private:
  mosquitto* mosq_ = nullptr;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::map<std::string, bool> online_;
  std::map<std::string, std::string> caption_;
  uint64_t states_ = 0;
};

class Processes {
 public:
  pid_t Start(std::vector<std::string> args, const fs::path& out, const fs::path& err) {
    args.insert(args.begin(), VANTIK_EXE);
    pids_.push_back(Spawn(std::move(args), out, err));
    return pids_.back();
  }
  ~Processes() {
    for (pid_t p : pids_) kill(p, SIGTERM);
    for (pid_t p : pids_) WaitExit(p);
  }

 private:
  std::vector<pid_t> pids_;
};

long RssKib(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  return -1;
}

void BM_GroupPublish20(benchmark::State& state) {
  constexpr int kSigns = 20;
  const int rounds = FromEnv("VANTIK_MQTT_BENCH_ROUNDS", 200);
  Scratch scratch;
  Broker broker(scratch.path, BrokerKind::Anonymous);
  if (const std::string e = broker.Start(); !e.empty()) return state.SkipWithError(e.c_str());
  Watcher watch(broker.port());
  Processes signs;
  for (int i = 0; i < kSigns; ++i)
    signs.Start({"run", "--display", "none", "--mqtt", broker.Url(), "--mqtt-device", "row" + std::to_string(i), "--mqtt-group", "row"},
                scratch.path / "out", scratch.path / "err");
  if (!watch.WaitAll(kSigns, "", 60s)) return state.SkipWithError("the 20 signs did not all come online");
  std::vector<double> ms;
  for (auto _ : state) {
    for (int r = 0; r < rounds; ++r) {
      // Apart by more than a scroll step, which is as often as a sign takes
      // a change: each round measures one publish, not the pacing.
      std::this_thread::sleep_for(250ms);
      const std::string caption = "Round " + std::to_string(r);
      const auto sent = Clock::now();
      watch.Publish("vantik/group/row/caption/set", caption);
      if (!watch.WaitAll(kSigns, caption, 30s)) return state.SkipWithError("a sign did not publish the group's caption back");
      ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - sent).count());
    }
  }
  std::sort(ms.begin(), ms.end());
  state.counters["p50_ms"] = ms[ms.size() / 2];
  state.counters["p99_ms"] = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
}
BENCHMARK(BM_GroupPublish20)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Sign1000SetsASecond(benchmark::State& state) {
  const int seconds = FromEnv("VANTIK_MQTT_BENCH_SECONDS", 60);
  Scratch scratch;
  Broker broker(scratch.path, BrokerKind::Anonymous);
  if (const std::string e = broker.Start(); !e.empty()) return state.SkipWithError(e.c_str());
  Watcher watch(broker.port());
  Processes processes;
  const fs::path out = scratch.path / "serve.out";
  const pid_t pid = processes.Start({"serve", "--display", "none", "--port", "0", "--mqtt", broker.Url(), "--mqtt-device", "flood"}, out,
                                    scratch.path / "serve.err");
  if (!watch.WaitAll(1, "", 30s)) return state.SkipWithError("the sign did not come online");
  uint16_t port = 0;
  for (const auto until = Clock::now() + 10s; port == 0 && Clock::now() < until; std::this_thread::sleep_for(20ms))
    if (const std::string text = Slurp(out); text.find("http://127.0.0.1:") != std::string::npos)
      port = static_cast<uint16_t>(std::atoi(text.c_str() + text.find("http://127.0.0.1:") + 17));
  if (port == 0) return state.SkipWithError("vantik serve said no address");

  double columns = 0;
  long rssAt10 = -1, rssEnd = -1;
  uint64_t sets = 0;
  const uint64_t statesBefore = watch.states();
  for (auto _ : state) {
    std::atomic<bool> done{false};
    std::thread publisher([&] {
      auto next = Clock::now();
      while (!done) {
        watch.Publish("vantik/flood/Lumaro1/set", "{\"Caption\": \"Set " + std::to_string(sets) + "\"}");
        ++sets;
        next += 1ms;
        std::this_thread::sleep_until(next);
      }
    });
    const auto begin = Clock::now();
    for (int s = 1; s <= seconds; ++s) {
      std::this_thread::sleep_until(begin + std::chrono::seconds(s));
      // The rate the sign measured over the second that just ended.
      const Json form = testing_http::Call(port, "GET", "/api/form").json();
      if (form.is_object() && form["columnsPerSecond"].is_number()) columns += form["columnsPerSecond"].get<double>();
      if (s == std::min(10, seconds)) rssAt10 = RssKib(pid);
    }
    rssEnd = RssKib(pid);
    done = true;
    publisher.join();
  }
  state.counters["columns"] = columns;
  state.counters["seconds"] = seconds;
  state.counters["rss_growth_kib"] = static_cast<double>(rssEnd - rssAt10);
  state.counters["rss_kib"] = static_cast<double>(rssEnd);
  state.counters["sets"] = static_cast<double>(sets);
  state.counters["states"] = static_cast<double>(watch.states() - statesBefore);
}
BENCHMARK(BM_Sign1000SetsASecond)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
