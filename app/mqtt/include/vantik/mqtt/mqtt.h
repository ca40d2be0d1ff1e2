// mqtt.h: vantik on an MQTT broker. A sign is reached by the topics
//
//   P/ID/status                 "online" (retained); "offline", the will
//   P/ID/SIGN/state             the sign as the API's GET gives it (retained)
//   P/ID/SIGN/set               a JSON object of properties, one change
//   P/ID/SIGN/caption/set       a plain text that becomes the Caption
//   P/ID/SIGN/about/set         opens the sign's About box
//   P/ID/SIGN/error             why a message was refused (the API's body
//                               with "topic")
//   P/group/G/set, P/group/G/caption/set
//                               the same for every sign of every vantik in G
//
// where P is the prefix, ID the device and SIGN the sign's name (NAME_INDEX
// for NAME(INDEX) of a control array). With discovery, home-automation
// systems find each sign's properties as entities under the discovery prefix.
//
// The client runs on a thread of its own (libmosquitto, driven by our own
// poll, so a set wakes the loop at once and the loop wakes it at once). It
// reaches the loop only through vk::platform::RunOnLoop; the loop hands it
// the newest state of each sign, which replaces a state not yet sent, so a
// slow or absent broker costs the loop nothing and no queue grows.
//
// Errors: settings are checked before anything starts and each error names
// the option; a refused message is answered on the sign's error topic, and
// changes nothing.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vantik/cli.hpp"

namespace vk::app {

class Session;

struct BrokerAddress {
  bool tls = false;
  std::string host;
  int port = 0;
};
// "mqtt://HOST[:PORT]" (1883) or "mqtts://HOST[:PORT]" (8883); an IPv6 host
// in brackets. nullopt with `error` for anything else.
[[nodiscard]] std::optional<BrokerAddress> ParseBrokerUrl(std::string_view url, std::string* error);

// Everything the client needs, checked.
struct MqttConfig {
  BrokerAddress broker;
  std::string url;  // as given, for messages
  std::string caFile;
  std::string user;
  std::string password;
  std::string device;
  std::string prefix;
  std::vector<std::string> groups;
  bool discovery = false;
  std::string discoveryPrefix;
  bool discoveryCleanup = false;
};
// Checks the options and reads the password file. False with `error`
// naming the option: a bad URL, a name that cannot stand in a topic, a
// password file that is missing, empty or readable by others, an option
// that needs another one.
[[nodiscard]] bool MakeMqttConfig(const MqttOptions& options, MqttConfig* config, std::string* error);

// ---- Topics -------------------------------------------------------------------

// `text` with every character a topic level or a discovery id cannot hold
// (anything but letters, digits, '-' and '_') as '_'; "vantik" for nothing.
[[nodiscard]] std::string TopicSafe(std::string_view text);
// A sign's name in topics: "Row(2)" is "Row_2".
[[nodiscard]] std::string SignTopicName(std::string_view signName);

[[nodiscard]] std::string StatusTopic(const MqttConfig& config);
[[nodiscard]] std::string SignTopic(const MqttConfig& config, std::string_view sign, std::string_view leaf);
// The topic filters the client subscribes to.
[[nodiscard]] std::vector<std::string> Subscriptions(const MqttConfig& config);

// What a message's topic asks for. `sign` is the topic's SIGN level (empty
// for a group, where every sign is meant).
struct MqttCommand {
  enum class Kind { None, Set, Caption, About };
  Kind kind = Kind::None;
  bool group = false;
  std::string sign;
};
[[nodiscard]] MqttCommand ParseCommandTopic(const MqttConfig& config, std::string_view topic);

// The largest message taken; a larger one is refused.
inline constexpr size_t kMaxMqttMessage = 64 * 1024;

// The body of an error topic: the API's refusal body (a JSON object with
// "error") with "topic" added; a body that is no JSON object becomes the
// error's text.
[[nodiscard]] std::string ErrorBody(std::string_view apiBody, std::string_view topic);
// nullopt when `text` is well-formed UTF-8, else the message for it.
[[nodiscard]] std::optional<std::string> Utf8Problem(std::string_view text);

// ---- Discovery ------------------------------------------------------------------

struct DiscoverySign {
  std::string topicName;                // SIGN in topics
  std::vector<std::string> ledTypes;    // LedType's value texts, by value
};
// The retained configs (topic, JSON) that describe the device and each
// sign's entities: text Caption, select LedType, switches Flash and
// Enabled, number Length, button About.
[[nodiscard]] std::vector<std::pair<std::string, std::string>> DiscoveryConfigs(const MqttConfig& config,
                                                                               const std::vector<DiscoverySign>& signs);

// ---- The bridge -------------------------------------------------------------------

class MqttBridge {
 public:
  MqttBridge();
  ~MqttBridge();
  MqttBridge(const MqttBridge&) = delete;
  MqttBridge& operator=(const MqttBridge&) = delete;

  // On the loop's thread: takes the session's signs, starts the client's
  // thread (which connects in the background) and follows every property
  // change from then on. `who` begins each line said on stderr ("vantik
  // serve"); each goes to the session's message line too, and with
  // `holdLines` (the terminal shows the sign) stderr gets them only at
  // Stop. The session must outlive the bridge. False with `error` when the
  // client library refuses the settings.
  [[nodiscard]] bool Start(const MqttConfig& config, Session& session, std::string who, bool holdLines, std::string* error);
  // On the loop's thread, after it ran: says "offline", removes the
  // discovery configs when asked, disconnects (waiting a moment for the
  // broker to take it), joins the thread and says the lines held.
  void Stop();

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace vk::app
