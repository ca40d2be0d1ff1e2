// mqtt_broker_test.cpp: vantik processes on a real mosquitto that each test
// starts for itself: a set changes the sign and the retained state follows
// (from the broker and from the API alike); the will on SIGKILL and
// "offline" on a clean exit; the broker stopped and started again while the
// sign runs; a group publish reaching two processes; every refused message
// answered on the error topic with nothing changed; the discovery configs;
// a password file with an ACL, and TLS with the broker's name checked.
#include <nlohmann/json.hpp>

#include "broker_support.h"
#include "http_client.h"

namespace mqtt_test {
namespace {

using Json = nlohmann::json;
using testing_http::Call;
using testing_http::Reply;
using Message = Client::Message;

std::vector<std::string> Serve(const Broker& b, const std::string& device, std::vector<std::string> more = {}) {
  std::vector<std::string> args = {"serve", "--display", "none", "--port", "0", "--mqtt", b.Url(), "--mqtt-device", device};
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

Json Props(const Message& m) {
  const Json j = Json::parse(m.payload, nullptr, false);
  return j.is_object() && j.contains("properties") ? j["properties"] : Json();
}

std::function<bool(const Message&)> Prop(const std::string& name, const Json& value) {
  return [name, value](const Message& m) {
    const Json p = Props(m);
    return p.is_object() && p.contains(name) && p[name] == value;
  };
}

std::function<bool(const Message&)> Is(const std::string& payload) {
  return [payload](const Message& m) { return m.payload == payload; };
}

size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

uint16_t PortOf(Vantik& v) { return static_cast<uint16_t>(std::stoi(v.HttpPort())); }

TEST(MqttBroker, ASetChangesTheSignAndTheRetainedStateFollowsEveryChange) {
  TempDir d;
  Broker b(d.path, BrokerKind::Passwords);
  ASSERT_EQ(b.Start(), "");
  const fs::path pw = d.path / "door.pw";
  std::ofstream(pw) << Broker::kSignPassword << "\n";
  chmod(pw.c_str(), 0600);
  Client watch(b, {"vantik/#"});
  Vantik v(d.path, "door",
           Serve(b, "door", {"--caption", "Hello", "--mqtt-user", Broker::kSign, "--mqtt-password-file", pw.string()}));
  const uint16_t port = PortOf(v);
  ASSERT_TRUE(watch.WaitFor("vantik/door/status", Is("online"))) << v.Err();
  ASSERT_TRUE(watch.WaitFor("vantik/door/Lumaro1/state", Prop("Caption", "Hello"))) << v.Err();

  // One JSON object, one change; the state is what the API's GET gives.
  watch.Publish("vantik/door/Lumaro1/set", R"({"Caption": "Open 9 to 5", "Length": 40, "Flash": true})");
  const std::optional<Message> set = watch.WaitFor("vantik/door/Lumaro1/state", Prop("Length", 40));
  ASSERT_TRUE(set) << v.Err();
  EXPECT_EQ(Props(*set)["Caption"], "Open 9 to 5");
  EXPECT_EQ(Props(*set)["Flash"], true);
  EXPECT_EQ(Json::parse(set->payload), Call(port, "GET", "/api/controls/Lumaro1").json());

  // A plain text caption, in UTF-8; and a change the API makes is
  // published too.
  watch.Publish("vantik/door/Lumaro1/caption/set", "Back at 2 \xE2\x82\xAC");
  EXPECT_TRUE(watch.WaitFor("vantik/door/Lumaro1/state", Prop("Caption", "Back at 2 \xE2\x82\xAC")));
  ASSERT_EQ(Call(port, "PATCH", "/api/controls/Lumaro1", R"({"LedType": 3})").status, 200);
  EXPECT_TRUE(watch.WaitFor("vantik/door/Lumaro1/state", Prop("LedType", 3)));

  // Whoever comes later finds the newest state kept by the broker.
  Client late(b, {"vantik/door/Lumaro1/state"});
  const std::optional<Message> kept = late.WaitFor("vantik/door/Lumaro1/state");
  ASSERT_TRUE(kept);
  EXPECT_TRUE(kept->retained);
  EXPECT_EQ(Props(*kept)["LedType"], 3);
  EXPECT_EQ(Props(*kept)["Caption"], "Back at 2 \xE2\x82\xAC");
  // The ACL lets vantik have only its own topics: it published nowhere else.
  for (const Message& m : watch.All()) EXPECT_EQ(m.topic.rfind("vantik/door/", 0), 0u) << m.topic;
}

TEST(MqttBroker, ARefusedLoginIsSaidOnceAndTheSignRunsOn) {
  TempDir d;
  Broker b(d.path, BrokerKind::Passwords);
  ASSERT_EQ(b.Start(), "");
  const fs::path pw = d.path / "wrong.pw";
  std::ofstream(pw) << "not the password\n";
  chmod(pw.c_str(), 0600);
  Vantik v(d.path, "door", Serve(b, "door", {"--mqtt-user", Broker::kSign, "--mqtt-password-file", pw.string()}));
  const uint16_t port = PortOf(v);
  // The first refusal, however long a busy machine takes to it, then the
  // tries at 1 s and 3 s after it.
  for (const auto until = Clock::now() + 30s; Clock::now() < until && Count(v.Err(), "not authorised") == 0;)
    std::this_thread::sleep_for(50ms);
  std::this_thread::sleep_for(3500ms);
  EXPECT_EQ(Call(port, "GET", "/api/controls/Lumaro1").status, 200);
  const std::string err = v.Err();
  EXPECT_EQ(Count(err, "not authorised"), 1u) << err;
  EXPECT_EQ(Count(err, "vantik serve: "), 1u) << err;

  // A password file others can read is refused before anything starts.
  chmod(pw.c_str(), 0644);
  Vantik open(d.path, "open", Serve(b, "open", {"--mqtt-user", Broker::kSign, "--mqtt-password-file", pw.string()}));
  EXPECT_EQ(open.Wait(), 2);
  EXPECT_NE(open.Err().find("others can read it (mode 0644)"), std::string::npos) << open.Err();
}

TEST(MqttBroker, TheWillOnSigkillAndOfflineWithTheConfigsRemovedOnExit) {
  TempDir d;
  Broker b(d.path, BrokerKind::Anonymous);
  ASSERT_EQ(b.Start(), "");
  Client watch(b, {"vantik/#", "homeassistant/#"});
  Vantik killed(d.path, "killed", Serve(b, "killed"));
  ASSERT_TRUE(watch.WaitFor("vantik/killed/status", Is("online"))) << killed.Err();
  killed.Signal(SIGKILL);
  killed.Wait();
  EXPECT_TRUE(watch.WaitFor("vantik/killed/status", Is("offline")));
  Client late(b, {"vantik/killed/status"});
  const std::optional<Message> kept = late.WaitFor("vantik/killed/status");
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->payload, "offline");  // the will is retained
  EXPECT_TRUE(kept->retained);

  Vantik ended(d.path, "ended", Serve(b, "ended", {"--mqtt-discovery", "--mqtt-discovery-cleanup"}));
  ASSERT_TRUE(watch.WaitFor("vantik/ended/status", Is("online"))) << ended.Err();
  ASSERT_TRUE(watch.WaitFor("homeassistant/button/vantik_ended/Lumaro1_about/config")) << ended.Err();
  ended.Signal(SIGTERM);
  EXPECT_EQ(ended.Wait(), 0) << ended.Err();
  EXPECT_TRUE(watch.WaitFor("vantik/ended/status", Is("offline")));
  EXPECT_TRUE(watch.WaitFor("homeassistant/button/vantik_ended/Lumaro1_about/config", Is("")));
  // Nothing of it is left for a newcomer.
  Client after(b, {"homeassistant/#"});
  EXPECT_FALSE(after.WaitFor("homeassistant/text/vantik_ended/Lumaro1_caption/config", {}, 1500ms));
}

TEST(MqttBroker, TheBrokerGoneAndBackLosesNothingAndTheSignRunsOn) {
  TempDir d;
  Broker b(d.path, BrokerKind::Anonymous);
  ASSERT_EQ(b.Start(), "");
  std::optional<Client> watch(std::in_place, b, std::vector<std::string>{"vantik/#"});
  Vantik v(d.path, "row", Serve(b, "row", {"--caption", "Before"}));
  const uint16_t port = PortOf(v);
  ASSERT_TRUE(watch->WaitFor("vantik/row/Lumaro1/state", Prop("Caption", "Before"))) << v.Err();

  watch.reset();
  b.Stop();  // the broker forgets everything: no persistence
  // Without the broker the sign goes on at its own pace: five columns a
  // second, and the API answers at once.
  for (int i = 0; i < 3; ++i) {
    std::this_thread::sleep_for(1200ms);
    const auto asked = Clock::now();
    const Reply form = Call(port, "GET", "/api/form");
    EXPECT_LT(Clock::now() - asked, 500ms);
    const Json rate = form.json()["columnsPerSecond"];
    ASSERT_TRUE(rate.is_number()) << form.body;
    EXPECT_NEAR(rate.get<double>(), 5.0, 0.6) << "the sign's pace changed while the broker was away";
  }
  ASSERT_EQ(Call(port, "PATCH", "/api/controls/Lumaro1", R"({"Caption": "During"})").status, 200);

  ASSERT_EQ(b.Start(), "");
  watch.emplace(b, std::vector<std::string>{"vantik/#"});
  // Reconnected: the status and the newest state published again.
  EXPECT_TRUE(watch->WaitFor("vantik/row/status", Is("online"), 30s)) << v.Err();
  EXPECT_TRUE(watch->WaitFor("vantik/row/Lumaro1/state", Prop("Caption", "During"), 30s)) << v.Err();
  watch->Publish("vantik/row/Lumaro1/caption/set", "After");
  EXPECT_TRUE(watch->WaitFor("vantik/row/Lumaro1/state", Prop("Caption", "After"))) << v.Err();
  const std::string err = v.Err();
  EXPECT_EQ(Count(err, "lost the broker"), 1u) << err;
  EXPECT_EQ(Count(err, "connected to the broker"), 2u) << err;
}

TEST(MqttBroker, OneGroupPublishChangesEverySignOfTheGroup) {
  TempDir d;
  Broker b(d.path, BrokerKind::Anonymous);
  ASSERT_EQ(b.Start(), "");
  Client watch(b, {"vantik/#"});
  Vantik one(d.path, "one", Serve(b, "one", {"--mqtt-group", "shop", "--caption", "One"}));
  Vantik two(d.path, "two", Serve(b, "two", {"--mqtt-group", "staff", "--mqtt-group", "shop", "--caption", "Two"}));
  Vantik other(d.path, "other", Serve(b, "other", {"--mqtt-group", "staff", "--caption", "Other"}));
  for (const char* device : {"one", "two", "other"})
    ASSERT_TRUE(watch.WaitFor(std::string("vantik/") + device + "/Lumaro1/state")) << device;
  // Subscribed once online: the status comes after the subscriptions.
  for (const char* device : {"one", "two", "other"}) ASSERT_TRUE(watch.WaitFor(std::string("vantik/") + device + "/status", Is("online")));

  watch.Publish("vantik/group/shop/caption/set", "Sale");
  EXPECT_TRUE(watch.WaitFor("vantik/one/Lumaro1/state", Prop("Caption", "Sale"))) << one.Err();
  EXPECT_TRUE(watch.WaitFor("vantik/two/Lumaro1/state", Prop("Caption", "Sale"))) << two.Err();
  watch.Publish("vantik/group/staff/set", R"({"Flash": true})");
  EXPECT_TRUE(watch.WaitFor("vantik/two/Lumaro1/state", Prop("Flash", true)));
  EXPECT_TRUE(watch.WaitFor("vantik/other/Lumaro1/state", Prop("Flash", true)));
  for (const Message& m : watch.On("vantik/other/Lumaro1/state")) EXPECT_EQ(Props(m)["Caption"], "Other");
  for (const Message& m : watch.On("vantik/one/Lumaro1/state")) EXPECT_EQ(Props(m)["Flash"], false);
}

TEST(MqttBroker, EveryRefusedMessageGetsItsErrorAndChangesNothing) {
  TempDir d;
  Broker b(d.path, BrokerKind::Anonymous);
  ASSERT_EQ(b.Start(), "");
  Client watch(b, {"vantik/#"});
  Vantik v(d.path, "desk", Serve(b, "desk", {"--caption", "Steady", "--mqtt-group", "desks"}));
  const uint16_t port = PortOf(v);
  ASSERT_TRUE(watch.WaitFor("vantik/desk/status", Is("online"))) << v.Err();
  ASSERT_TRUE(watch.WaitFor("vantik/desk/Lumaro1/state", Prop("Caption", "Steady")));
  const Reply before = Call(port, "GET", "/api/controls/Lumaro1");

  struct Case {
    std::string topic;
    std::string payload;
    std::string errorOn;  // the topic the error comes on
    std::string says;
    std::string property;  // "" when none is named
  };
  const std::string set = "vantik/desk/Lumaro1/set";
  const std::string error = "vantik/desk/Lumaro1/error";
  const Case cases[] = {
      {set, "{\"Caption\": \"" + std::string(70000, 'x') + "\"}", error, "above the 65536", ""},
      {set, "{\"Caption\": \"half", error, "no well-formed JSON", ""},
      {set, "{\"Caption\": \"\xff\"}", error, "no well-formed JSON (in UTF-8)", ""},
      {set, "[\"Caption\", \"x\"]", error, "must be a JSON object", ""},
      {set, R"({"Caption": 2.5})", error, "must be a string, a whole number or true/false", "Caption"},
      {set, R"({"LedType": 9})", error, "LedType", "LedType"},
      // Checked whole first: the good value beside a bad one is not stored.
      {set, R"({"Caption": "Gone", "Length": "long"})", error, "Length", "Length"},
      {set, R"({"Colour": 1})", error, "Colour", "Colour"},
      {"vantik/desk/Lumaro1/caption/set", "Sale \xC3", error, "no well-formed UTF-8", ""},
      {"vantik/desk/Lumaro1/caption/set", "two\nlines", error, "Caption", "Caption"},
      {"vantik/desk/Nobody/set", R"({"Caption": "x"})", "vantik/desk/Nobody/error", "no sign is named 'Nobody'", ""},
      {"vantik/group/desks/set", "{", error, "no well-formed JSON", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.topic + " " + c.payload.substr(0, 60));
    watch.Publish(c.topic, c.payload);
    const std::optional<Message> got = watch.WaitFor(c.errorOn, [&](const Message& m) {
      const Json j = Json::parse(m.payload, nullptr, false);
      return j.is_object() && j.value("topic", "") == c.topic && j.value("error", "").find(c.says) != std::string::npos;
    });
    ASSERT_TRUE(got) << "no error saying \"" << c.says << "\"; the errors: " << [&] {
      std::string all;
      for (const Message& m : watch.On(c.errorOn)) all += m.payload + "\n";
      return all;
    }();
    EXPECT_FALSE(got->retained);
    const Json j = Json::parse(got->payload);
    EXPECT_EQ(j.value("property", ""), c.property) << got->payload;
  }
  EXPECT_EQ(Call(port, "GET", "/api/controls/Lumaro1").body, before.body);
  EXPECT_EQ(watch.On("vantik/desk/Lumaro1/state").size(), 1u) << "a refused message published a state";
}

TEST(MqttBroker, AFloodOfSetsIsMergedAndTheSignKeepsScrolling) {
  TempDir d;
  Broker b(d.path, BrokerKind::Anonymous);
  ASSERT_EQ(b.Start(), "");
  Client watch(b, {"vantik/#"});
  Vantik v(d.path, "flood", Serve(b, "flood"));
  const uint16_t port = PortOf(v);
  ASSERT_TRUE(watch.WaitFor("vantik/flood/status", Is("online"))) << v.Err();
  // Every change restarts the sign's message and its step timer: a sign
  // given one every few milliseconds would stand still.
  watch.Publish("vantik/flood/Lumaro1/set", R"({"Flash": true})");
  const auto until = Clock::now() + 2500ms;
  for (int i = 0; Clock::now() < until; ++i) {
    watch.Publish("vantik/flood/Lumaro1/caption/set", "Set " + std::to_string(i));
    std::this_thread::sleep_for(5ms);
  }
  watch.Publish("vantik/flood/Lumaro1/set", R"({"Length": 20, "caption": "Last"})");
  const Json rate = Call(port, "GET", "/api/form").json()["columnsPerSecond"];
  ASSERT_TRUE(rate.is_number());
  // 5 a second when nothing holds it back; a sign held still reads 0, so
  // half the rate tells the two apart on a loaded machine too.
  EXPECT_GT(rate.get<double>(), 2.5) << "the sign stood still under the sets";
  // The newest of each property wins, whatever message it came in.
  const std::optional<Message> last = watch.WaitFor("vantik/flood/Lumaro1/state", Prop("Caption", "Last"));
  ASSERT_TRUE(last) << v.Err();
  EXPECT_EQ(Props(*last)["Flash"], true);
  EXPECT_EQ(Props(*last)["Length"], 20);
  EXPECT_LT(watch.On("vantik/flood/Lumaro1/state").size(), 30u) << "one state a change, a change a step at most";
}

TEST(MqttBroker, DiscoveryConfigsHaveWhatTheSchemaRequiresAndDriveTheSign) {
  TempDir d;
  Broker b(d.path, BrokerKind::Anonymous);
  ASSERT_EQ(b.Start(), "");
  Client watch(b, {"vantik/#", "ha/#"});
  Vantik v(d.path, "hall", Serve(b, "hall", {"--mqtt-discovery", "--mqtt-discovery-prefix", "ha"}));
  ASSERT_TRUE(watch.WaitFor("vantik/hall/status", Is("online"))) << v.Err();
  ASSERT_TRUE(watch.WaitFor("ha/button/vantik_hall/Lumaro1_about/config"));
  std::map<std::string, Json> configs;
  for (const Message& m : watch.All()) {
    if (m.topic.rfind("ha/", 0) != 0) continue;
    const Json j = Json::parse(m.payload, nullptr, false);
    ASSERT_TRUE(j.is_object()) << m.topic << ": " << m.payload;
    configs[m.topic.substr(3, m.topic.find('/', 3) - 3) + " " + j.value("unique_id", "")] = j;
  }
  ASSERT_EQ(configs.size(), 6u);
  // Every entity: its command topic, a unique id, the device, and the
  // status as its availability; each kind what it needs of its own.
  for (const auto& [key, j] : configs) {
    SCOPED_TRACE(key);
    EXPECT_TRUE(j["command_topic"].is_string());
    EXPECT_TRUE(j["unique_id"].is_string());
    EXPECT_TRUE(j["device"]["identifiers"].is_array());
    EXPECT_EQ(j["availability_topic"], "vantik/hall/status");
    if (key.rfind("select", 0) == 0) {
      EXPECT_EQ(j["options"], Json({"0 - Mono Small", "1 - Mono", "2 - Small", "3 - Normal"}));
    }
    if (key.rfind("number", 0) == 0) {
      EXPECT_EQ(j["max"], 1999);
    }
  }
  // What the select sends, an option's text, is a value LedType takes; the
  // switch's payload and the text's plain caption drive the sign too.
  const Json select = configs["select vantik_hall_Lumaro1_led_type"];
  watch.Publish(select["command_topic"], R"({"LedType": "2 - Small"})");
  EXPECT_TRUE(watch.WaitFor("vantik/hall/Lumaro1/state", Prop("LedType", 2))) << v.Err();
  const Json flash = configs["switch vantik_hall_Lumaro1_flash"];
  watch.Publish(flash["command_topic"], flash["payload_on"]);
  EXPECT_TRUE(watch.WaitFor("vantik/hall/Lumaro1/state", Prop("Flash", true))) << v.Err();
  watch.Publish(configs["text vantik_hall_Lumaro1_caption"]["command_topic"], "Welcome");
  EXPECT_TRUE(watch.WaitFor("vantik/hall/Lumaro1/state", Prop("Caption", "Welcome"))) << v.Err();
}

TEST(MqttBroker, TlsWithTheBrokersNameChecked) {
  TempDir d;
  Broker b(d.path, BrokerKind::Tls);
  ASSERT_EQ(b.Start(), "");
  Client watch(b, {"vantik/#"}, "localhost");
  Vantik v(d.path, "safe", {"serve", "--display", "none", "--port", "0", "--mqtt", b.Url("localhost"), "--mqtt-ca", b.ca().string(),
                            "--mqtt-device", "safe"});
  ASSERT_TRUE(watch.WaitFor("vantik/safe/status", Is("online"))) << v.Err();
  watch.Publish("vantik/safe/Lumaro1/caption/set", "Sealed");
  EXPECT_TRUE(watch.WaitFor("vantik/safe/Lumaro1/state", Prop("Caption", "Sealed"))) << v.Err();

  // The certificate names localhost, not 127.0.0.1; and without --mqtt-ca
  // the system's store does not know the test's CA.
  Vantik wrongName(d.path, "wrongname", {"serve", "--display", "none", "--port", "0", "--mqtt", b.Url("127.0.0.1"), "--mqtt-ca",
                                        b.ca().string(), "--mqtt-device", "wrongname"});
  Vantik unknownCa(d.path, "unknownca", {"serve", "--display", "none", "--port", "0", "--mqtt", b.Url("localhost"), "--mqtt-device", "unknownca"});
  (void)wrongName.HttpPort();
  (void)unknownCa.HttpPort();
  EXPECT_FALSE(watch.WaitFor("vantik/wrongname/status", {}, 2500ms));
  EXPECT_FALSE(watch.WaitFor("vantik/unknownca/status", {}, 10ms));
  EXPECT_NE(wrongName.Err().find("cannot reach the broker"), std::string::npos) << wrongName.Err();
  EXPECT_NE(unknownCa.Err().find("cannot reach the broker"), std::string::npos) << unknownCa.Err();
}

}  // namespace
}  // namespace mqtt_test
