// The loop's side of the broker: it reads nothing off a socket and waits for
// nothing. A message is looked at on the client's thread (size, UTF-8, the
// JSON, as the API reads a request's body) and only then goes to the loop
// through vk::platform::RunOnLoop, where the API's own functions resolve the
// sign, check every value and apply the change as one batch. After every
// stored value (whoever stored it) the loop looks at its signs once, at its
// next turn, and hands the client the state of each that changed.
#include <algorithm>
#include <iostream>
#include <mutex>
#include <set>

#include "vantik/mqtt/mqtt.h"
#include "mqtt_client.h"
#include "vantik/serve/serve_api.h"
#include "vantik/session.hpp"
#include "vantik/cli/text1252.h"
#include "vantik/host.hpp"
#include "vantik/platform.hpp"
#include "vantik/printable.h"

namespace vk::app {
namespace {

// A sign that runs for days with a broker that comes and goes says only
// its first few losses at the end.
constexpr size_t kLinesHeld = 20;

}  // namespace

struct MqttBridge::Impl {
  MqttConfig config;
  Session* session = nullptr;
  std::string who;
  bool holdLines = false;
  std::mutex heldMutex;  // the client's thread adds, Stop says
  std::vector<std::string> held;
  std::shared_ptr<MqttClient> client;
  // Cleared by Stop; loop functions still queued then do nothing.
  std::shared_ptr<bool> alive = std::make_shared<bool>(true);

  // The loop's.
  struct Known {
    std::string topicName;
    std::string state;
  };
  std::map<HCTL, Known> known;
  std::vector<std::string> discoveryTopics;
  // A sign restarts its message and its scroll timer at every change, so
  // changes coming faster than its scroll steps would hold it still: each
  // sign takes at most one change a step from the broker, and the sets
  // that come meanwhile are merged into the next one (a later value of a
  // property replacing an earlier one), the newest winning as with states.
  struct Pace {
    bool applied = false;
    uint32_t lastApplied = 0;  // on the loop's clock
    bool scheduled = false;
    platform::EventId event = 0;
    std::vector<std::pair<std::string, std::string>> values;
    std::vector<std::string> replacedIn;
    std::string topic;  // of the newest set merged
  };
  std::map<HCTL, Pace> paces;
  bool lookQueued = false;
  platform::EventId lookEvent = 0;

  // A message, looked at on the client's thread.
  struct Message {
    std::string topic;
    MqttCommand command;
    std::optional<HttpReply> refusal;
    std::vector<std::pair<std::string, std::string>> values;
    std::vector<std::string> replacedIn;
  };

  void Take(const std::string& topic, std::string payload);
  // On the loop.
  void Handle(const Message& m);
  void Look();
  void QueueLook();
  void Change(HCTL c, const Message& m);
  void Apply(HCTL c, const std::vector<std::pair<std::string, std::string>>& values, const std::vector<std::string>& replacedIn,
             const std::string& topic);
  void PublishDiscovery();
  [[nodiscard]] std::string TopicNameOf(HCTL c) const { return SignTopicName(Cp1252ToUtf8(SignName(c))); }
  void Refuse(const std::string& sign, const std::string& topic, const HttpReply& reply) {
    client->Post(SignTopic(config, sign, "error"), ErrorBody(reply.body, topic));
  }
};

void MqttBridge::Impl::Take(const std::string& topic, std::string payload) {
  Message m;
  m.topic = topic;
  m.command = ParseCommandTopic(config, topic);
  if (m.command.kind == MqttCommand::Kind::None) return;
  if (payload.size() > kMaxMqttMessage) {
    m.refusal = ErrorReply(413, "the message is " + std::to_string(payload.size()) + " bytes, above the " +
                                    std::to_string(kMaxMqttMessage) + " a message may have");
  } else if (m.command.kind == MqttCommand::Kind::Set) {
    m.refusal = ReadChanges(payload, &m.values, &m.replacedIn);
  } else if (m.command.kind == MqttCommand::Kind::Caption) {
    if (std::optional<std::string> bad = Utf8Problem(payload)) {
      m.refusal = ErrorReply(400, "the caption: " + *bad);
    } else {
      int replaced = 0;
      m.values.emplace_back("Caption", Utf8To1252(payload, &replaced));
      if (replaced > 0) m.replacedIn.push_back("Caption");
    }
  }
  platform::RunOnLoop([this, alive = alive, m = std::move(m)] {
    if (*alive) Handle(m);
  });
}

void MqttBridge::Impl::Handle(const Message& m) {
  std::vector<HCTL> targets;
  if (m.command.group) {
    targets = session->controls();
  } else {
    std::vector<std::string> names;
    for (HCTL c : session->controls()) {
      const std::string name = TopicNameOf(c);
      names.push_back(name);
      if (name == m.command.sign) targets.push_back(c);
    }
    if (targets.size() != 1) {
      std::string list;
      for (const std::string& n : names) list += (list.empty() ? "" : ", ") + n;
      Refuse(m.command.sign, m.topic,
             ErrorReply(404, (targets.empty() ? "no sign is named " : "more than one sign is named ") + Quoted(PrintableUtf8(m.command.sign)) +
                                 " in topics; the signs of this form are " + (list.empty() ? "none" : list)));
      return;
    }
  }
  for (HCTL c : targets) {
    const std::string sign = TopicNameOf(c);
    if (m.refusal) {
      Refuse(sign, m.topic, *m.refusal);
      continue;
    }
    if (m.command.kind == MqttCommand::Kind::About) {
      const host::ControlClass* cls = host::ClassOf(c);
      const bool hasAbout = std::any_of(cls->properties.begin(), cls->properties.end(),
                                        [](const host::PropertyInfo& p) { return p.name == "About"; });
      if (!hasAbout) Refuse(sign, m.topic, ErrorReply(422, sign + " has no About box"));
      else if (platform::ModalDepth() > 0) Refuse(sign, m.topic, ErrorReply(409, "the About box is already open"));
      else (void)host::PopUp(c, "About");  // runs the box's own loop until it is closed
      continue;
    }
    Change(c, m);
  }
  // At once rather than at the next turn: the change is what the broker
  // waits to see.
  Look();
}

void MqttBridge::Impl::Change(HCTL c, const Message& m) {
  // One change a scroll step, and a little more, so the step due first
  // comes before the next change restarts the timer.
  constexpr uint32_t kGapMs = kColumnMs + 1;
  Pace& p = paces[c];
  if (!p.scheduled && (!p.applied || platform::Now() - p.lastApplied >= kGapMs)) return Apply(c, m.values, m.replacedIn, m.topic);
  // Refused now if it would be refused then, so its error names its topic.
  if (std::optional<HttpReply> bad = CheckChanges(c, m.values)) return Refuse(TopicNameOf(c), m.topic, *bad);
  for (const auto& value : m.values) {
    std::erase_if(p.values, [&](const auto& v) { return EqualsNoCase(v.first, value.first); });
    p.values.push_back(value);
  }
  for (const std::string& name : m.replacedIn)
    if (std::find(p.replacedIn.begin(), p.replacedIn.end(), name) == p.replacedIn.end()) p.replacedIn.push_back(name);
  p.topic = m.topic;
  if (p.scheduled) return;
  p.scheduled = true;
  p.event = platform::ScheduleAt(p.lastApplied + kGapMs, [this, alive = alive, c] {
    if (!*alive) return;
    Pace& due = paces[c];
    due.scheduled = false;
    const auto values = std::move(due.values);
    const auto replacedIn = std::move(due.replacedIn);
    due.values.clear();
    due.replacedIn.clear();
    if (host::ClassOf(c)) Apply(c, values, replacedIn, due.topic);
    else paces.erase(c);  // the sign is gone
    Look();
  });
}

void MqttBridge::Impl::Apply(HCTL c, const std::vector<std::pair<std::string, std::string>>& values,
                             const std::vector<std::string>& replacedIn, const std::string& topic) {
  const HttpReply reply = ApplyChanges(*session, c, values, replacedIn);
  if (reply.status != 200) return Refuse(TopicNameOf(c), topic, reply);
  Pace& p = paces[c];
  p.applied = true;
  p.lastApplied = platform::Now();
}

void MqttBridge::Impl::QueueLook() {
  if (lookQueued) return;
  lookQueued = true;
  lookEvent = platform::ScheduleAt(platform::Now(), [this, alive = alive] {
    if (!*alive) return;
    lookQueued = false;
    Look();
  });
}

void MqttBridge::Impl::Look() {
  bool namesChanged = false;
  std::set<HCTL> present;
  for (HCTL c : session->controls()) {
    present.insert(c);
    const std::string name = TopicNameOf(c);
    const auto [it, added] = known.try_emplace(c);
    Known& k = it->second;
    if (added || k.topicName != name) {
      // A sign renamed: its old retained state goes.
      if (!added) client->SetRetained(SignTopic(config, k.topicName, "state"), "");
      k.topicName = name;
      k.state.clear();
      namesChanged = true;
    }
    std::string state = ControlState(c);
    if (state != k.state) {
      k.state = state;
      client->SetRetained(SignTopic(config, name, "state"), std::move(state));
    }
  }
  for (auto it = known.begin(); it != known.end();) {
    if (present.count(it->first)) {
      ++it;
      continue;
    }
    client->SetRetained(SignTopic(config, it->second.topicName, "state"), "");
    it = known.erase(it);
    namesChanged = true;
  }
  if (namesChanged && config.discovery) PublishDiscovery();
}

void MqttBridge::Impl::PublishDiscovery() {
  std::vector<DiscoverySign> signs;
  for (const auto& [c, k] : known) {
    DiscoverySign s{k.topicName, {}};
    for (const host::PropertyInfo& p : host::ClassOf(c)->properties)
      if (p.name == "LedType")
        for (const std::string& t : p.valueTexts) {
          // The model's texts carry a blank in front (" 0 - Mono Small");
          // the property takes them without.
          const size_t from = t.find_first_not_of(' '), to = t.find_last_not_of(' ');
          s.ledTypes.push_back(Cp1252ToUtf8(from == std::string::npos ? "" : t.substr(from, to - from + 1)));
        }
    signs.push_back(std::move(s));
  }
  std::set<std::string> now;
  for (auto& [topic, payload] : DiscoveryConfigs(config, signs)) {
    now.insert(topic);
    client->SetRetained(topic, std::move(payload));
  }
  // A sign gone or renamed takes its entities along.
  for (const std::string& old : discoveryTopics)
    if (!now.count(old)) client->SetRetained(old, "");
  discoveryTopics.assign(now.begin(), now.end());
}

MqttBridge::MqttBridge() = default;
MqttBridge::~MqttBridge() { Stop(); }

bool MqttBridge::Start(const MqttConfig& config, Session& session, std::string who, bool holdLines, std::string* error) {
  auto impl = std::make_unique<Impl>();
  impl->config = config;
  impl->session = &session;
  impl->who = std::move(who);
  impl->holdLines = holdLines;
  impl->client = MqttClient::Make();
  Impl* self = impl.get();
  MqttClient::Events events;
  events.message = [self](const std::string& topic, std::string payload) { self->Take(topic, std::move(payload)); };
  events.say = [self](const std::string& line) {
    if (self->holdLines) {
      std::lock_guard lock(self->heldMutex);
      if (self->held.size() < kLinesHeld) self->held.push_back(line);
    } else {
      std::cerr << (self->who + ": " + PrintableUtf8(line) + "\n") << std::flush;
    }
    platform::RunOnLoop([self, alive = self->alive, line] {
      if (*alive) self->session->SetMessage(line);
    });
  };
  // The states before the first connect, so it publishes them at once.
  self->Look();
  if (!self->client->Start(config, std::move(events), error)) return false;
  host::SetPropertyStoredHandler([self](HCTL) { self->QueueLook(); });
  impl_ = std::move(impl);
  return true;
}

void MqttBridge::Stop() {
  if (!impl_) return;
  host::SetPropertyStoredHandler(nullptr);
  *impl_->alive = false;
  if (impl_->lookQueued) platform::CancelEvent(impl_->lookEvent);
  for (const auto& [c, p] : impl_->paces)
    if (p.scheduled) platform::CancelEvent(p.event);
  std::vector<std::pair<std::string, std::string>> last = {{StatusTopic(impl_->config), "offline"}};
  if (impl_->config.discoveryCleanup)
    for (const std::string& topic : impl_->discoveryTopics) last.emplace_back(topic, "");
  impl_->client->Stop(last, std::chrono::milliseconds(2000));
  for (const std::string& line : impl_->held) std::cerr << impl_->who << ": " << PrintableUtf8(line) << "\n";
  impl_.reset();
}

}  // namespace vk::app
