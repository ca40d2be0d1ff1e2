// mosquitto_library.cpp: libmosquitto, opened when vantik first speaks to a
// broker instead of with the program (lazy_library.h).
//
// The library brings OpenSSL with it, which cost every start of the program
// (--version, info, a recording) a third of its time in relocation and
// symbol lookup, for a client that only --mqtt starts.
//
// Without the library every call fails: mosquitto_new gives null, which the
// client reports as no memory; the calls on a client never come; the error
// texts say that the library is missing.
#include <mosquitto.h>

#include "vantik/lazy_library.h"

#ifndef VANTIK_MOSQUITTO_SONAME
#define VANTIK_MOSQUITTO_SONAME "libmosquitto.so.1"
#endif

VK_LAZY_LIBRARY(Mosquitto, VANTIK_MOSQUITTO_SONAME)

namespace {
constexpr const char* kMissing = "the MQTT library " VANTIK_MOSQUITTO_SONAME " could not be loaded";
}  // namespace

VK_FORWARD(Mosquitto, int, mosquitto_lib_init, (void), (), MOSQ_ERR_UNKNOWN)
VK_FORWARD(Mosquitto, struct mosquitto*, mosquitto_new, (const char* id, bool clean_session, void* obj),
           (id, clean_session, obj), nullptr)
VK_FORWARD_VOID(Mosquitto, mosquitto_destroy, (struct mosquitto * mosq), (mosq))
VK_FORWARD(Mosquitto, int, mosquitto_int_option, (struct mosquitto * mosq, enum mosq_opt_t option, int value),
           (mosq, option, value), MOSQ_ERR_UNKNOWN)
VK_FORWARD(Mosquitto, int, mosquitto_username_pw_set, (struct mosquitto * mosq, const char* username, const char* password),
           (mosq, username, password), MOSQ_ERR_UNKNOWN)
VK_FORWARD(Mosquitto, int, mosquitto_will_set,
           (struct mosquitto * mosq, const char* topic, int payloadlen, const void* payload, int qos, bool retain),
           (mosq, topic, payloadlen, payload, qos, retain), MOSQ_ERR_UNKNOWN)
VK_FORWARD(Mosquitto, int, mosquitto_tls_set,
           (struct mosquitto * mosq, const char* cafile, const char* capath, const char* certfile, const char* keyfile,
            int (*pw_callback)(char* buf, int size, int rwflag, void* userdata)),
           (mosq, cafile, capath, certfile, keyfile, pw_callback), MOSQ_ERR_UNKNOWN)
VK_FORWARD(Mosquitto, int, mosquitto_tls_opts_set,
           (struct mosquitto * mosq, int cert_reqs, const char* tls_version, const char* ciphers),
           (mosq, cert_reqs, tls_version, ciphers), MOSQ_ERR_UNKNOWN)
VK_FORWARD(Mosquitto, int, mosquitto_tls_insecure_set, (struct mosquitto * mosq, bool value), (mosq, value),
           MOSQ_ERR_UNKNOWN)
VK_FORWARD_VOID(Mosquitto, mosquitto_connect_callback_set,
                (struct mosquitto * mosq, void (*on_connect)(struct mosquitto*, void*, int)), (mosq, on_connect))
VK_FORWARD_VOID(Mosquitto, mosquitto_disconnect_callback_set,
                (struct mosquitto * mosq, void (*on_disconnect)(struct mosquitto*, void*, int)), (mosq, on_disconnect))
VK_FORWARD_VOID(Mosquitto, mosquitto_publish_callback_set,
                (struct mosquitto * mosq, void (*on_publish)(struct mosquitto*, void*, int)), (mosq, on_publish))
VK_FORWARD_VOID(Mosquitto, mosquitto_message_callback_set,
                (struct mosquitto * mosq, void (*on_message)(struct mosquitto*, void*, const struct mosquitto_message*)),
                (mosq, on_message))
VK_FORWARD(Mosquitto, int, mosquitto_connect, (struct mosquitto * mosq, const char* host, int port, int keepalive),
           (mosq, host, port, keepalive), MOSQ_ERR_UNKNOWN)
VK_FORWARD(Mosquitto, int, mosquitto_disconnect, (struct mosquitto * mosq), (mosq), MOSQ_ERR_UNKNOWN)
VK_FORWARD(Mosquitto, int, mosquitto_socket, (struct mosquitto * mosq), (mosq), -1)
VK_FORWARD(Mosquitto, bool, mosquitto_want_write, (struct mosquitto * mosq), (mosq), false)
VK_FORWARD(Mosquitto, int, mosquitto_loop_read, (struct mosquitto * mosq, int max_packets), (mosq, max_packets),
           MOSQ_ERR_UNKNOWN)
VK_FORWARD(Mosquitto, int, mosquitto_loop_write, (struct mosquitto * mosq, int max_packets), (mosq, max_packets),
           MOSQ_ERR_UNKNOWN)
VK_FORWARD(Mosquitto, int, mosquitto_loop_misc, (struct mosquitto * mosq), (mosq), MOSQ_ERR_UNKNOWN)
VK_FORWARD(Mosquitto, int, mosquitto_publish,
           (struct mosquitto * mosq, int* mid, const char* topic, int payloadlen, const void* payload, int qos, bool retain),
           (mosq, mid, topic, payloadlen, payload, qos, retain), MOSQ_ERR_UNKNOWN)
VK_FORWARD(Mosquitto, int, mosquitto_subscribe, (struct mosquitto * mosq, int* mid, const char* sub, int qos),
           (mosq, mid, sub, qos), MOSQ_ERR_UNKNOWN)
VK_FORWARD(Mosquitto, const char*, mosquitto_strerror, (int mosq_errno), (mosq_errno), kMissing)
VK_FORWARD(Mosquitto, const char*, mosquitto_connack_string, (int connack_code), (connack_code), kMissing)
