// mqtt_topics_test.cpp: the broker's settings, the topics and the JSON that
// needs no broker: addresses, the checks of every option, what a topic asks
// for, the names in topics, the error bodies and the discovery configs.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <fstream>
#include <nlohmann/json.hpp>

#include "vantik/mqtt.hpp"

namespace vk::app {
namespace {

using Json = nlohmann::json;

// Each row gives ParseBrokerUrl one address. An accepted row is compared by its TLS flag, host and
// port; a refused row only by a part of its message, so its tls, host and port values are
// placeholders that nothing reads.
TEST(MqttUrl, AddressesAndTheirFaults) {
  struct Case {
    const char* url;
    bool ok;
    bool tls;
    const char* host;
    int port;
    const char* says;  // part of the error
  };
  const Case cases[] = {
      {"mqtt://127.0.0.1", true, false, "127.0.0.1", 1883, ""},
      {"mqtts://broker.example:8884", true, true, "broker.example", 8884, ""},
      {"mqtts://broker.example", true, true, "broker.example", 8883, ""},  // TLS has its own default
      {"mqtt://[::1]:1999/", true, false, "::1", 1999, ""},              // IPv6, a trailing slash
      {"http://x", false, false, "", 0, "mqtt://HOST"},
      {"mqtt://", false, false, "", 0, "no host"},
      {"mqtt://h:", false, false, "", 0, "port is missing"},
      {"mqtt://h:0", false, false, "", 0, "1 to 65535"},
      {"mqtt://h:65536", false, false, "", 0, "1 to 65535"},
      {"mqtt://h:99999999999999999999", false, false, "", 0, "1 to 65535"},  // no overflow
      {"mqtt://h:1a", false, false, "", 0, "1 to 65535"},
      {"mqtt://user:secret@h", false, false, "", 0, "--mqtt-password-file"},  // no password in the process list
      {"mqtt://h/topic", false, false, "", 0, "no path"},
      {"mqtt://[::1", false, false, "", 0, "']'"},
      {"mqtt://h\x1b[2J", false, false, "", 0, "\\x1B"},  // quoted printably
  };
  for (const Case& c : cases) {
    std::string error;
    const std::optional<BrokerAddress> a = ParseBrokerUrl(c.url, &error);
    // A row whose verdict differs ends the whole test here, so the rows after it are not tried;
    // the checks below let the loop go on.
    ASSERT_EQ(a.has_value(), c.ok) << c.url << ": " << error;
    if (a) {
      EXPECT_EQ(a->tls, c.tls) << c.url;
      EXPECT_EQ(a->host, c.host) << c.url;
      EXPECT_EQ(a->port, c.port) << c.url;
    } else {
      EXPECT_NE(error.find(c.says), std::string::npos) << c.url << ": " << error;
      // No refusal may hold a raw escape byte, which a terminal would act on. The row with the
      // byte 0x1B wants it spelt as the four characters \x1B instead, which the check above looks
      // for.
      EXPECT_EQ(error.find('\x1b'), std::string::npos) << error;
    }
  }
}

// Gives each test a folder for password files with chosen modes. SetUp makes it and TearDown
// removes it with all it holds, so a test may leave its files behind.
class MqttConfigTest : public testing::Test {
 protected:
  // The process id keeps test processes that run at the same time out of each other's folder.
  // Tests within one process use the same path one after the other.
  std::filesystem::path dir_ = std::filesystem::temp_directory_path() / ("vantik_mqtt_config_" + std::to_string(getpid()));
  void SetUp() override { std::filesystem::create_directories(dir_); }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  // The temporary stream closes at the end of its statement, so the text is on file before the
  // mode changes. The mode is set with chmod because the umask would cut down one given at
  // creation, and the tests need exact modes such as 0644.
  std::string File(const std::string& name, const std::string& text, mode_t mode) {
    const std::string path = (dir_ / name).string();
    std::ofstream(path) << text;
    chmod(path.c_str(), mode);
    return path;
  }
};

TEST_F(MqttConfigTest, ReadsThePasswordAndDefaultsTheNames) {
  MqttOptions o;
  o.url = "mqtt://127.0.0.1:1884";
  o.user = "door";
  // Only the first line is the password, and its CR goes with the line end: a file written with
  // CRLF must still give the six characters s3cret.
  o.passwordFile = File("pw", "s3cret\r\nsecond line\n", 0600);
  o.groups = {"shop", "row-1", "shop"};
  MqttConfig c;
  std::string error;
  ASSERT_TRUE(MakeMqttConfig(o, &c, &error)) << error;
  EXPECT_EQ(c.password, "s3cret");
  EXPECT_EQ(c.prefix, "vantik");
  EXPECT_EQ(c.groups, (std::vector<std::string>{"shop", "row-1"}));  // a group once
  EXPECT_FALSE(c.device.empty());
  // The host name differs from machine to machine, so no literal can be expected here. Instead, a
  // name that TopicSafe leaves unchanged has nothing left in it to replace.
  EXPECT_EQ(TopicSafe(c.device), c.device);  // the host name, made topic-safe
  EXPECT_EQ(c.discoveryPrefix, "homeassistant");

  // No broker: nothing to check, nothing to do.
  ASSERT_TRUE(MakeMqttConfig(MqttOptions{}, &c, &error));
  // c is the object the first call filled, so this also demands that no address stays in it from
  // that call.
  EXPECT_TRUE(c.url.empty());
}

// Each row starts from options with a URL and a device and spoils them in its own way, so the
// message it expects belongs to that one change. The message must name the option or say what is
// wrong with its value.
TEST_F(MqttConfigTest, RefusesEachBadSettingByName) {
  // The four files exist before the table because its lambdas hold these paths by reference and
  // read them only when the loop calls them.
  const std::string open = File("open", "pw\n", 0644);
  const std::string groupRead = File("group", "pw\n", 0640);
  const std::string empty = File("empty", "\n", 0600);
  const std::string good = File("good", "pw\n", 0600);
  struct Case {
    std::function<void(MqttOptions&)> set;
    const char* says;
  };
  // The first row clears the device as well as the URL, so that the group is the only broker
  // option left without an address.
  const Case cases[] = {
      {[](MqttOptions& o) { o.url.clear(); o.device.clear(); o.groups = {"shop"}; }, "--mqtt-group needs --mqtt URL"},
      {[&](MqttOptions& o) { o.user = "u"; o.passwordFile = open; }, "others can read it (mode 0644)"},
      {[&](MqttOptions& o) { o.user = "u"; o.passwordFile = groupRead; }, "others can read it (mode 0640)"},
      {[&](MqttOptions& o) { o.user = "u"; o.passwordFile = empty; }, "holds no password"},
      {[&](MqttOptions& o) { o.user = "u"; o.passwordFile = (dir_ / "none").string(); }, "No such file"},
      {[&](MqttOptions& o) { o.passwordFile = good; }, "needs --mqtt-user"},
      {[&](MqttOptions& o) { o.caFile = good; }, "--mqtt-ca is for a TLS broker"},
      {[](MqttOptions& o) { o.url = "mqtts://h"; o.caFile = "/nonexistent/ca.pem"; }, "--mqtt-ca '/nonexistent/ca.pem': cannot read"},
      {[](MqttOptions& o) { o.device = "door/1"; }, "--mqtt-device 'door/1': only letters"},
      {[](MqttOptions& o) { o.device = "a+"; }, "--mqtt-device"},
      {[](MqttOptions& o) { o.device = "group"; }, "may not be 'group'"},
      {[](MqttOptions& o) { o.groups = {"#"}; }, "--mqtt-group '#'"},
      {[](MqttOptions& o) { o.groups = {""}; }, "--mqtt-group must not be empty"},
      {[](MqttOptions& o) { o.prefix = "home/+"; }, "wildcards"},
      {[](MqttOptions& o) { o.prefix = "home//signs"; }, "empty topic level"},
      {[](MqttOptions& o) { o.prefix = "$SYS"; }, "'$'"},
      {[](MqttOptions& o) { o.discoveryPrefix = "ha/#"; o.discovery = true; }, "--mqtt-discovery-prefix"},
      {[](MqttOptions& o) { o.discoveryCleanup = true; }, "give both"},
  };
  for (const Case& c : cases) {
    MqttOptions o;
    o.url = "mqtt://127.0.0.1";
    o.device = "door";
    c.set(o);
    MqttConfig config;
    std::string error;
    // A row that fails does not stop the loop, so one run reports every setting that was wrongly
    // accepted or badly worded.
    EXPECT_FALSE(MakeMqttConfig(o, &config, &error)) << c.says;
    EXPECT_NE(error.find(c.says), std::string::npos) << "wanted \"" << c.says << "\" in: " << error;
  }
}

// Filled in by hand instead of through MakeMqttConfig, so the topic tests depend on no file and no
// host name. The prefix has two levels on purpose: code that took the prefix for a single level
// would fail on it.
MqttConfig Door() {
  MqttConfig c;
  c.prefix = "home/vantik";
  c.device = "door";
  c.groups = {"shop"};
  c.discoveryPrefix = "homeassistant";
  return c;
}

TEST(MqttTopics, NamesInTopics) {
  EXPECT_EQ(SignTopicName("Lumaro1"), "Lumaro1");
  // The index of a control array becomes part of the name: the opening bracket turns into an
  // underscore and the closing one is dropped.
  EXPECT_EQ(SignTopicName("ledRow(12)"), "ledRow_12");
  EXPECT_EQ(TopicSafe("shop.window+1/#"), "shop_window_1__");
  // An empty name gets a fallback, since it would otherwise leave an empty level in the topic.
  EXPECT_EQ(TopicSafe(""), "vantik");
  const MqttConfig c = Door();
  EXPECT_EQ(StatusTopic(c), "home/vantik/door/status");
  EXPECT_EQ(SignTopic(c, "ledRow_1", "state"), "home/vantik/door/ledRow_1/state");
  // A + stands for exactly one level, so door/+/set does not match door/Lumaro1/caption/set and
  // each kind of command needs its own filter. The group has no about filter. The comparison
  // covers the order of the list too.
  EXPECT_EQ(Subscriptions(c), (std::vector<std::string>{"home/vantik/door/+/set", "home/vantik/door/+/caption/set",
                                                         "home/vantik/door/+/about/set", "home/vantik/group/shop/set",
                                                         "home/vantik/group/shop/caption/set"}));
}

TEST(MqttTopics, WhatATopicAsksFor) {
  using Kind = MqttCommand::Kind;
  struct Case {
    const char* topic;
    Kind kind;
    bool group;
    const char* sign;
  };
  const Case cases[] = {
      {"home/vantik/door/Lumaro1/set", Kind::Set, false, "Lumaro1"},
      {"home/vantik/door/Lumaro1/caption/set", Kind::Caption, false, "Lumaro1"},
      {"home/vantik/door/ledRow_2/about/set", Kind::About, false, "ledRow_2"},
      {"home/vantik/group/shop/set", Kind::Set, true, ""},
      {"home/vantik/group/shop/caption/set", Kind::Caption, true, ""},
      {"home/vantik/group/shop/about/set", Kind::None, false, ""},   // About is one sign's
      {"home/vantik/group/other/set", Kind::None, false, ""},        // a group not joined
      {"home/vantik/door/Lumaro1/state", Kind::None, false, ""},     // our own publishing
      {"home/vantik/door/Lumaro1/error", Kind::None, false, ""},
      {"home/vantik/door/status", Kind::None, false, ""},
      {"home/vantik/door//set", Kind::None, false, ""},             // no sign
      {"home/vantik/window/Lumaro1/set", Kind::None, false, ""},     // another device
      {"home/vantik/door/Lumaro1/caption/set/more", Kind::None, false, ""},
      {"vantik/door/Lumaro1/set", Kind::None, false, ""},            // another prefix
  };
  for (const Case& c : cases) {
    const MqttCommand m = ParseCommandTopic(Door(), c.topic);
    EXPECT_EQ(m.kind, c.kind) << c.topic;
    // For a topic that asks for nothing only the kind is promised; group and sign are not looked
    // at.
    if (c.kind == Kind::None) continue;
    EXPECT_EQ(m.group, c.group) << c.topic;
    EXPECT_EQ(m.sign, c.sign) << c.topic;
  }
}

TEST(MqttTopics, ErrorBodiesAndText) {
  // Given a JSON object, ErrorBody keeps its error and property and adds the topic; given plain
  // words, as further down, it makes them the error.
  Json j = Json::parse(ErrorBody(R"({"error":"Length 5000 is too large","property":"Length"})", "vantik/door/Lumaro1/set"));
  EXPECT_EQ(j["error"], "Length 5000 is too large");
  EXPECT_EQ(j["property"], "Length");
  EXPECT_EQ(j["topic"], "vantik/door/Lumaro1/set");
  j = Json::parse(ErrorBody("plain words", "t/\xff"));  // still JSON, whatever came in
  EXPECT_EQ(j["error"], "plain words");
  // JSON text must be UTF-8, so the lone byte 0xFF comes back as the four characters \xFF. Left
  // raw, it would make the parse above throw.
  EXPECT_EQ(j["topic"], "t/\\xFF");

  EXPECT_FALSE(Utf8Problem("Back at 2 \xE2\x82\xAC"));  // a euro sign
  // A check that decodes first and then looks for U+FFFD as the sign of a fault would wrongly
  // refuse this text.
  EXPECT_FALSE(Utf8Problem("\xEF\xBF\xBD"));            // U+FFFD itself is well-formed
  EXPECT_TRUE(Utf8Problem("Sale \xff"));
  EXPECT_TRUE(Utf8Problem("cut \xE2\x82"));             // a character cut short
  EXPECT_TRUE(Utf8Problem("\xC0\xAF"));                 // an overlong '/'
  // The length is given because a string built from the literal alone would end at the NUL and
  // pass as plain "nul". MQTT does not allow U+0000 in its strings.
  EXPECT_TRUE(Utf8Problem(std::string("nul\0", 4)));
}

TEST(MqttDiscovery, EachEntityHasWhatTheSchemaRequires) {
  MqttConfig c = Door();
  c.discovery = true;
  const std::vector<std::string> texts = {"0 - Mono Small", "1 - Mono", "2 - Small", "3 - Normal"};
  const auto configs = DiscoveryConfigs(c, {{"Lumaro1", texts}, {"ledRow_2", texts}});
  ASSERT_EQ(configs.size(), 12u);  // six entities a sign
  std::map<std::string, int> components;
  std::set<std::string> ids;
  for (const auto& [topic, payload] : configs) {
    SCOPED_TRACE(topic);
    // discovery prefix / component / node / object / config
    ASSERT_EQ(topic.rfind("homeassistant/", 0), 0u);
    // The prefix check before this one guarantees at least 14 characters, so taking 7 from the
    // size cannot wrap below zero.
    ASSERT_EQ(topic.substr(topic.size() - 7), "/config");
    // "homeassistant/" is 14 characters long, so the component starts at 14 and runs to the next
    // slash: in homeassistant/text/... that slash is at 18, which gives the 4 characters of
    // "text".
    const std::string component = topic.substr(14, topic.find('/', 14) - 14);
    ++components[component];
    const Json j = Json::parse(payload);
    ASSERT_TRUE(j.contains("command_topic"));
    // insert reports false for an id already in the set, so two entities with one id fail here,
    // also across the two signs.
    EXPECT_TRUE(ids.insert(j["unique_id"].get<std::string>()).second);
    EXPECT_EQ(j["availability_topic"], "home/vantik/door/status");
    EXPECT_EQ(j["payload_not_available"], "offline");
    // The identifier is made of prefix and device, with slashes turned into underscores. Both
    // signs carry the same one, which makes Home Assistant show their entities under one device.
    EXPECT_EQ(j["device"]["identifiers"][0], "home_vantik_door");
    if (component == "select") {
      EXPECT_EQ(j["options"], Json(texts));
    }
    if (component == "number") {
      EXPECT_EQ(j["min"], 0);
      EXPECT_EQ(j["max"], 1999);
    }
    const std::string command = j["command_topic"];
    const std::string sign = topic.find("ledRow_2") != std::string::npos ? "ledRow_2" : "Lumaro1";
    if (component == "text") {
      EXPECT_EQ(command, "home/vantik/door/" + sign + "/caption/set");  // plain text
    } else if (component == "button") {
      EXPECT_EQ(command, "home/vantik/door/" + sign + "/about/set");
    } else {
      // Select, number and switch share the sign's JSON set topic, while text and button have
      // topics of their own because their payload is no JSON object with a property.
      EXPECT_EQ(command, "home/vantik/door/" + sign + "/set");
    }
    if (component == "switch") {
      // The payload is a string that itself holds JSON, so it is taken out as a string and parsed
      // a second time.
      EXPECT_TRUE(Json::parse(j["payload_on"].get<std::string>()).is_object());  // a set's body
    }
    if (component != "button") {
      EXPECT_EQ(j["state_topic"], "home/vantik/door/" + sign + "/state");
    }
  }
  // Each sign has two switches and one of each other kind, so 6 entities, 12 for two signs. This
  // also proves that the checks by component in the loop ran: a misspelt component would skip them
  // unnoticed but fails here.
  EXPECT_EQ(components, (std::map<std::string, int>{{"button", 2}, {"number", 2}, {"select", 2}, {"switch", 4}, {"text", 2}}));
}

}  // namespace
}  // namespace vk::app
