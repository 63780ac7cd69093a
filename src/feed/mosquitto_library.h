#pragma once
// libmosquitto's calls, the library opened the first time a feed is made.
// Linked in, it would bring OpenSSL into every station, --mqtt or not.

#include <mosquitto.h>

#include <string>

struct TMosquitto {
  decltype(&mosquitto_lib_init) lib_init;
  decltype(&mosquitto_new) create;
  decltype(&mosquitto_destroy) destroy;
  decltype(&mosquitto_threaded_set) threaded_set;
  decltype(&mosquitto_int_option) int_option;
  decltype(&mosquitto_connect_v5_callback_set) connect_v5_callback_set;
  decltype(&mosquitto_disconnect_v5_callback_set) disconnect_v5_callback_set;
  decltype(&mosquitto_publish_v5_callback_set) publish_v5_callback_set;
  decltype(&mosquitto_will_set) will_set;
  decltype(&mosquitto_username_pw_set) username_pw_set;
  decltype(&mosquitto_tls_set) tls_set;
  decltype(&mosquitto_tls_insecure_set) tls_insecure_set;
  decltype(&mosquitto_connect_async) connect_async;
  decltype(&mosquitto_socket) socket;
  decltype(&mosquitto_want_write) want_write;
  decltype(&mosquitto_loop_read) loop_read;
  decltype(&mosquitto_loop_write) loop_write;
  decltype(&mosquitto_loop_misc) loop_misc;
  decltype(&mosquitto_publish) publish;
  decltype(&mosquitto_message_v5_callback_set) message_v5_callback_set;
  decltype(&mosquitto_subscribe_v5) subscribe_v5;
  decltype(&mosquitto_disconnect) disconnect;
  decltype(&mosquitto_reason_string) reason_string;
  decltype(&mosquitto_strerror) strerror;
};

// The library, opened and set up once per process; nullptr with error set
// (the same line every time) when it is not installed or lacks a call.
const TMosquitto* Mosquitto(std::string& error);
