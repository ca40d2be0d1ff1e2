// The broker's settings and the topics: what a message's topic means, and
// the names that stand in topics. Nothing here touches the network or the
// loop, so the tests reach all of it directly.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits.h>
#include <nlohmann/json.hpp>

#include "vantik/mqtt/mqtt.h"
#include "vantik/cli/text1252.h"
#include "vantik/printable.h"

namespace vk::app {
namespace {

using Json = nlohmann::ordered_json;

// Plain ASCII ranges, so the locale has no say and each byte of a multi-byte UTF-8 character is
// refused.
bool SafeChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

// One topic level of our own naming (a device, a group): what TopicSafe
// keeps, so it is also a valid discovery id.
bool CheckLevel(const std::string& option, const std::string& value, std::string* error) {
  if (value.empty()) {
    *error = option + " must not be empty";
    return false;
  }
  for (const char c : value) {
    if (!SafeChar(c)) {
      *error = option + " " + Quoted(value) + ": only letters, digits, '-' and '_' may stand in it (it is one topic level)";
      return false;
    }
  }
  return true;
}

// A prefix of one or more levels: no wildcard, no empty level, no NUL or
// control character, not a broker's own ($SYS).
bool CheckPrefix(const std::string& option, const std::string& value, std::string* error) {
  // The first reason found is kept: the loop and the UTF-8 test run only while this is null. The
  // empty test comes first because front() and back() are undefined on an empty string.
  const char* why = nullptr;
  if (value.empty()) why = "must not be empty";
  else if (value.front() == '/' || value.back() == '/' || value.find("//") != std::string::npos) why = "has an empty topic level";
  else if (value.front() == '$') why = "may not begin with '$' (the broker's own topics)";
  else if (value.size() > 200) why = "is over 200 characters";
  for (const char c : value)
    if (!why && (c == '+' || c == '#')) why = "may not hold the wildcards '+' or '#'";
    else if (!why && static_cast<unsigned char>(c) < 0x20) why = "may not hold control characters";
  if (!why && Utf8Problem(value)) why = "is no well-formed UTF-8";
  if (why) *error = option + " " + Quoted(value) + " " + why;
  return why == nullptr;
}

std::string HostName() {
  // Zeroed and one byte longer than the size passed on, so the name ends in a NUL even if
  // gethostname cuts it short.
  char name[HOST_NAME_MAX + 1] = {};
  if (gethostname(name, sizeof name - 1) != 0) return "vantik";
  std::string text(name);
  // The machine's own name, not its domain.
  if (const size_t dot = text.find('.'); dot != std::string::npos && dot > 0) text.resize(dot);
  return TopicSafe(text);
}

}  // namespace

std::optional<BrokerAddress> ParseBrokerUrl(std::string_view url, std::string* error) {
  auto fail = [&](const std::string& why) {
    *error = "--mqtt " + Quoted(url) + ": " + why;
    return std::nullopt;
  };
  BrokerAddress a;
  std::string_view rest;
  if (url.rfind("mqtt://", 0) == 0) {
    rest = url.substr(7);
    a.port = 1883;
  } else if (url.rfind("mqtts://", 0) == 0) {
    rest = url.substr(8);
    a.tls = true;
    a.port = 8883;
  } else {
    return fail("the address must be mqtt://HOST[:PORT] or mqtts://HOST[:PORT]");
  }
  // One closing slash is tolerated; a second one stays and is refused as a path below.
  if (!rest.empty() && rest.back() == '/') rest.remove_suffix(1);
  if (rest.find('@') != std::string_view::npos)
    return fail("give the user with --mqtt-user and the password with --mqtt-password-file, not in the address "
                "(other users see the command line)");
  if (rest.find_first_of("/?#") != std::string_view::npos) return fail("the address takes no path");
  // Left empty when the address names no port, which keeps the scheme's default.
  std::string_view port;
  if (!rest.empty() && rest.front() == '[') {
    const size_t close = rest.find(']');
    if (close == std::string_view::npos) return fail("an IPv6 address in brackets lacks its ']'");
    a.host = std::string(rest.substr(1, close - 1));
    rest.remove_prefix(close + 1);
    if (!rest.empty() && rest.front() != ':') return fail("only :PORT may follow the address");
    if (!rest.empty()) port = rest.substr(1);
    if (!rest.empty() && port.empty()) return fail("the port is missing after ':'");
  } else {
    // The first colon ends the host, so an IPv6 address without brackets fails: fe80::1 gives host
    // "fe80" and port ":1", which the digit check refuses.
    const size_t colon = rest.find(':');
    a.host = std::string(rest.substr(0, colon));
    if (colon != std::string_view::npos) {
      port = rest.substr(colon + 1);
      if (port.empty()) return fail("the port is missing after ':'");
    }
  }
  if (a.host.empty()) return fail("the address names no host");
  for (const char c : a.host)
    if (static_cast<unsigned char>(c) <= 0x20 || static_cast<unsigned char>(c) >= 0x7F) return fail("the host name holds a character no host name has");
  if (!port.empty()) {
    long value = 0;
    for (const char c : port) {
      // The size is tested before the next digit is added, so `value` stays below 655360 however
      // long the text is. 700000 stops here at its sixth digit; 70000 and 0 pass the loop and are
      // refused after it.
      if (c < '0' || c > '9' || value > 65535) return fail("the port must be a whole number from 1 to 65535");
      value = value * 10 + (c - '0');
    }
    if (value < 1 || value > 65535) return fail("the port must be a whole number from 1 to 65535");
    a.port = static_cast<int>(value);
  }
  return a;
}

// Checks the options in turn and stops at the first bad one. The result is built in a local and
// moved to `c` at the end, so a failure leaves `c` as it was. Without a URL it succeeds with a
// default config, provided no option that needs a broker was given.
bool MakeMqttConfig(const MqttOptions& o, MqttConfig* c, std::string* error) {
  if (o.url.empty()) {
    const char* needs = !o.caFile.empty() ? "--mqtt-ca" : !o.user.empty() ? "--mqtt-user" : !o.passwordFile.empty() ? "--mqtt-password-file"
                        : !o.device.empty() ? "--mqtt-device" : !o.groups.empty() ? "--mqtt-group" : o.discovery ? "--mqtt-discovery"
                        : o.discoveryCleanup ? "--mqtt-discovery-cleanup" : nullptr;
    if (needs) {
      *error = std::string(needs) + " needs --mqtt URL (the broker)";
      return false;
    }
    *c = MqttConfig{};
    return true;
  }
  std::optional<BrokerAddress> broker = ParseBrokerUrl(o.url, error);
  if (!broker) return false;
  MqttConfig config;
  config.broker = *broker;
  config.url = o.url;
  if (!o.caFile.empty()) {
    if (!broker->tls) {
      *error = "--mqtt-ca is for a TLS broker (mqtts://), and --mqtt " + Quoted(o.url) + " is none";
      return false;
    }
    if (access(o.caFile.c_str(), R_OK) != 0) {
      *error = "--mqtt-ca " + Quoted(o.caFile) + ": cannot read it (" + std::strerror(errno) + ")";
      return false;
    }
    config.caFile = o.caFile;
  }
  config.user = o.user;
  if (!o.passwordFile.empty()) {
    if (o.user.empty()) {
      *error = "--mqtt-password-file needs --mqtt-user NAME (a broker takes a password only with a user)";
      return false;
    }
    const std::string where = "--mqtt-password-file " + Quoted(o.passwordFile);
    // stat follows symbolic links, so the type and mode tested below are those of the file the
    // link leads to.
    struct stat st {};
    if (stat(o.passwordFile.c_str(), &st) != 0) {
      *error = where + ": " + std::strerror(errno);
      return false;
    }
    // Opening a FIFO to read would wait for a writer, so anything but a regular file is turned
    // away before the open.
    if (!S_ISREG(st.st_mode)) {
      *error = where + ": is no regular file";
      return false;
    }
    // Either read bit is enough to refuse: 0640 and 0604 fail, 0600 and 0400 pass.
    if (st.st_mode & (S_IRGRP | S_IROTH)) {
      char mode[8];
      std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
      *error = where + ": others can read it (mode " + mode + "); make it readable by its owner alone (chmod 600)";
      return false;
    }
    std::ifstream in(o.passwordFile, std::ios::binary);
    // Only the first line counts. An empty file fails here, as getline extracts nothing; a file
    // that starts with a newline reads well but gives an empty string, caught below.
    if (!in || !std::getline(in, config.password)) {
      *error = where + ": cannot read it, or it is empty";
      return false;
    }
    // A file with CRLF line ends leaves the '\r' on the line, and it would be sent as part of the
    // password.
    if (!config.password.empty() && config.password.back() == '\r') config.password.pop_back();
    if (config.password.empty()) {
      *error = where + ": its first line holds no password";
      return false;
    }
  }
  config.device = o.device.empty() ? HostName() : o.device;
  // Also keeps '/', '+' and '#' out, so the name can be pasted into topics and subscription
  // filters as it is.
  if (!CheckLevel("--mqtt-device", config.device, error)) return false;
  // ParseCommandTopic tests the group prefix first, so a device of this name would have its signs'
  // commands read as group commands. The default from HostName is held to this too: a machine
  // called "group" needs an explicit --mqtt-device.
  if (config.device == "group") {
    *error = "--mqtt-device may not be 'group': P/group/ holds the groups' topics";
    return false;
  }
  if (!CheckPrefix("--mqtt-prefix", o.prefix, error)) return false;
  config.prefix = o.prefix;
  for (const std::string& g : o.groups) {
    if (!CheckLevel("--mqtt-group", g, error)) return false;
    // A repeated group is dropped, or Subscriptions would list its filters twice; the order given
    // is kept.
    if (std::find(config.groups.begin(), config.groups.end(), g) == config.groups.end()) config.groups.push_back(g);
  }
  if (o.discoveryCleanup && !o.discovery) {
    *error = "--mqtt-discovery-cleanup removes what --mqtt-discovery publishes: give both";
    return false;
  }
  config.discovery = o.discovery;
  config.discoveryCleanup = o.discoveryCleanup;
  // Checked even when discovery is off.
  if (!CheckPrefix("--mqtt-discovery-prefix", o.discoveryPrefix, error)) return false;
  config.discoveryPrefix = o.discoveryPrefix;
  *c = std::move(config);
  return true;
}

// Works byte by byte: "Hall 3" becomes "Hall_3", and a two-byte character becomes two underscores.
// Different texts can give the same result, and the result is never empty.
std::string TopicSafe(std::string_view text) {
  std::string out;
  for (const char c : text) out += SafeChar(c) ? c : '_';
  return out.empty() ? "vantik" : out;
}

// Drops ')' and turns '(' into '_' before the general cleaning, so "Sign(2)" becomes "Sign_2" and
// not "Sign_2_".
std::string SignTopicName(std::string_view signName) {
  std::string out;
  for (const char c : signName) {
    if (c == '(') out += '_';
    else if (c != ')') out += c;
  }
  return TopicSafe(out);
}

std::string StatusTopic(const MqttConfig& c) { return c.prefix + "/" + c.device + "/status"; }

// Joins its parts unchecked: `sign` must already be a single safe level, as SignTopicName makes
// it.
std::string SignTopic(const MqttConfig& c, std::string_view sign, std::string_view leaf) {
  return c.prefix + "/" + c.device + "/" + std::string(sign) + "/" + std::string(leaf);
}

std::vector<std::string> Subscriptions(const MqttConfig& c) {
  // '+' stands for exactly one level, here the sign, so the filters need no list of signs. For the
  // same reason "+/set" does not cover "+/caption/set", and each depth has its own filter.
  const std::string own = c.prefix + "/" + c.device + "/+/";
  std::vector<std::string> filters = {own + "set", own + "caption/set", own + "about/set"};
  for (const std::string& g : c.groups) {
    filters.push_back(c.prefix + "/group/" + g + "/set");
    filters.push_back(c.prefix + "/group/" + g + "/caption/set");
  }
  return filters;
}

// The reverse of Subscriptions. With prefix "vk" and device "hall", "vk/hall/Sign_2/caption/set"
// leaves "Sign_2/caption/set", which splits at its first slash into sign "Sign_2" and kind
// Caption. The sign is returned in its topic form, not as the original name.
MqttCommand ParseCommandTopic(const MqttConfig& c, std::string_view topic) {
  MqttCommand command;
  // Compares all that follows the name, so a longer topic such as "caption/set/x" is None.
  auto kindOf = [](std::string_view leaf) {
    return leaf == "set" ? MqttCommand::Kind::Set : leaf == "caption/set" ? MqttCommand::Kind::Caption
         : leaf == "about/set" ? MqttCommand::Kind::About : MqttCommand::Kind::None;
  };
  // Compared as a whole string because the prefix may itself have several levels; the closing
  // slash keeps a device called "groups" from matching.
  const std::string group = c.prefix + "/group/";
  if (topic.rfind(group, 0) == 0) {
    std::string_view rest = topic.substr(group.size());
    const size_t slash = rest.find('/');
    if (slash == std::string_view::npos) return command;
    const std::string_view name = rest.substr(0, slash);
    if (std::find(c.groups.begin(), c.groups.end(), name) == c.groups.end()) return command;
    command.kind = kindOf(rest.substr(slash + 1));
    // Groups take no about text, in step with Subscriptions.
    if (command.kind == MqttCommand::Kind::About) command.kind = MqttCommand::Kind::None;
    // Set even when the kind is None, so a caller must look at the kind first.
    command.group = true;
    return command;
  }
  const std::string own = c.prefix + "/" + c.device + "/";
  if (topic.rfind(own, 0) != 0) return command;
  std::string_view rest = topic.substr(own.size());
  const size_t slash = rest.find('/');
  // '+' also matches an empty level, so a topic like "vk/hall//set" can arrive; it names no sign.
  if (slash == std::string_view::npos || slash == 0) return command;
  command.kind = kindOf(rest.substr(slash + 1));
  if (command.kind != MqttCommand::Kind::None) command.sign = std::string(rest.substr(0, slash));
  return command;
}

std::string ErrorBody(std::string_view apiBody, std::string_view topic) {
  // With exceptions off, bad JSON comes back as a discarded value. That, or JSON that is no
  // object, is wrapped whole as the "error" text, so the topic can be added as a key either way.
  Json body = Json::parse(apiBody, nullptr, false);
  if (body.is_discarded() || !body.is_object()) body = Json{{"error", std::string(apiBody)}};
  // A topic is UTF-8 by the protocol; what is not is shown escaped.
  body["topic"] = Utf8Problem(topic) ? Printable(topic) : std::string(topic);
  // Without the replace handler, dump would throw on a body that is not valid UTF-8. The indent of
  // -1 keeps the result on one line.
  return body.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// Returns the first problem with its byte offset, counted from 0, or nullopt for good text, which
// includes the empty text.
std::optional<std::string> Utf8Problem(std::string_view text) {
  for (size_t at = 0; at < text.size();) {
    char32_t cp = 0;
    const size_t n = DecodeUtf8(text.substr(at), &cp);
    // A real U+FFFD takes three bytes in UTF-8, so one reported with length 1 marks a bad byte.
    // Stopping at length 0 also keeps the loop from standing still.
    if (n == 0 || (n == 1 && cp == 0xFFFD))
      return "the text is no well-formed UTF-8 (byte " + std::to_string(at) + ")";
    // NUL is well-formed UTF-8, but MQTT forbids it in its strings, so it needs a test of its own.
    if (cp == 0) return "the text holds a NUL character (byte " + std::to_string(at) + ")";
    at += n;
  }
  return std::nullopt;
}

}  // namespace vk::app
