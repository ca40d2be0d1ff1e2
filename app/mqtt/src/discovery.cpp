// The home-automation discovery configs: one device for this vantik, and for
// each sign six entities, each with its command topic, the sign's state
// topic and a template that picks its value out of the state, and the status
// topic as its availability. The state is the API's JSON
// ({"name", "class", "properties": {...}}), so every template reads
// value_json.properties.
#include <nlohmann/json.hpp>

#include "vantik/engine/sign_rules.h"
#include "vantik/mqtt/mqtt.h"

namespace vk::app {
namespace {

using Json = nlohmann::ordered_json;

struct Entity {
  const char* component;
  const char* key;    // the end of its ids
  const char* title;  // the end of its name
};

}  // namespace

std::vector<std::pair<std::string, std::string>> DiscoveryConfigs(const MqttConfig& c, const std::vector<DiscoverySign>& signs) {
  const std::string node = TopicSafe(c.prefix) + "_" + c.device;
  const Json device = {{"identifiers", Json::array({node})},
                       {"name", "vantik " + c.device},
                       {"manufacturer", "vantik"},
                       {"model", "Lumaro LED sign"},
                       {"sw_version", VANTIK_VERSION}};
  std::vector<std::pair<std::string, std::string>> configs;
  for (const DiscoverySign& sign : signs) {
    const std::string state = SignTopic(c, sign.topicName, "state");
    const std::string set = SignTopic(c, sign.topicName, "set");
    auto base = [&](const Entity& e) {
      return Json{{"name", sign.topicName + " " + e.title},
                  {"unique_id", node + "_" + sign.topicName + "_" + e.key},
                  {"availability_topic", StatusTopic(c)},
                  {"payload_available", "online"},
                  {"payload_not_available", "offline"},
                  {"device", device}};
    };
    auto add = [&](const Entity& e, Json config) {
      configs.emplace_back(c.discoveryPrefix + "/" + e.component + "/" + node + "/" + sign.topicName + "_" + e.key + "/config",
                           config.dump(-1, ' ', false, Json::error_handler_t::replace));
    };

    const Entity caption{"text", "caption", "Caption"};
    Json j = base(caption);
    j["command_topic"] = SignTopic(c, sign.topicName, "caption/set");
    j["state_topic"] = state;
    j["value_template"] = "{{ value_json.properties.Caption }}";
    j["min"] = 0;
    j["max"] = 255;  // the most the discovering side takes; the sign shows 254
    j["mode"] = "text";
    add(caption, j);

    const Entity ledType{"select", "led_type", "LedType"};
    const std::string options = Json(sign.ledTypes).dump(-1, ' ', false, Json::error_handler_t::replace);
    j = base(ledType);
    j["command_topic"] = set;
    // The option's text is one of the property's value texts, which the
    // property takes as its value.
    j["command_template"] = "{\"LedType\": {{ value | tojson }}}";
    j["options"] = sign.ledTypes;
    j["state_topic"] = state;
    j["value_template"] = "{{ " + options + "[value_json.properties.LedType | int] }}";
    add(ledType, j);

    for (const Entity& e : {Entity{"switch", "flash", "Flash"}, Entity{"switch", "enabled", "Enabled"}}) {
      j = base(e);
      j["command_topic"] = set;
      j["payload_on"] = Json{{e.title, true}}.dump();
      j["payload_off"] = Json{{e.title, false}}.dump();
      j["state_topic"] = state;
      j["value_template"] = std::string("{{ 'ON' if value_json.properties.") + e.title + " else 'OFF' }}";
      j["state_on"] = "ON";
      j["state_off"] = "OFF";
      add(e, j);
    }

    const Entity length{"number", "length", "Length"};
    j = base(length);
    j["command_topic"] = set;
    j["command_template"] = "{\"Length\": {{ value | int }}}";
    j["min"] = 0;
    j["max"] = engine::kMaxLength;
    j["step"] = 1;
    j["mode"] = "box";
    j["state_topic"] = state;
    j["value_template"] = "{{ value_json.properties.Length }}";
    add(length, j);

    const Entity about{"button", "about", "About"};
    j = base(about);
    j["command_topic"] = SignTopic(c, sign.topicName, "about/set");
    j["payload_press"] = "PRESS";
    add(about, j);
  }
  return configs;
}

}  // namespace vk::app
