/*
 * Fills one process-wide table of function pointers from the MQTT shared library at run time. The
 * first call opens the library, looks up each call by name and initialises it; later calls get the
 * stored outcome, a failure included, with no second try.
 */
#include "feed/mosquitto_library.h"

#include <mutex>

#include "build_config.h"
#include "platform/shared_library.h"

namespace {

bool Bind(platform::TSharedLibrary& lib, TMosquitto& m, std::string& error) {
  // The chain stops at the first name not found, so the members after it stay null; the caller
  // must not hand out such a half-filled table.
  return lib.Find("mosquitto_lib_init", m.lib_init, error) &&
         lib.Find("mosquitto_new", m.create, error) &&
         lib.Find("mosquitto_destroy", m.destroy, error) &&
         lib.Find("mosquitto_threaded_set", m.threaded_set, error) &&
         lib.Find("mosquitto_int_option", m.int_option, error) &&
         lib.Find("mosquitto_connect_v5_callback_set", m.connect_v5_callback_set, error) &&
         lib.Find("mosquitto_disconnect_v5_callback_set", m.disconnect_v5_callback_set, error) &&
         lib.Find("mosquitto_publish_v5_callback_set", m.publish_v5_callback_set, error) &&
         lib.Find("mosquitto_will_set", m.will_set, error) &&
         lib.Find("mosquitto_username_pw_set", m.username_pw_set, error) &&
         lib.Find("mosquitto_tls_set", m.tls_set, error) &&
         lib.Find("mosquitto_tls_insecure_set", m.tls_insecure_set, error) &&
         lib.Find("mosquitto_connect_async", m.connect_async, error) &&
         lib.Find("mosquitto_socket", m.socket, error) &&
         lib.Find("mosquitto_want_write", m.want_write, error) &&
         lib.Find("mosquitto_loop_read", m.loop_read, error) &&
         lib.Find("mosquitto_loop_write", m.loop_write, error) &&
         lib.Find("mosquitto_loop_misc", m.loop_misc, error) &&
         lib.Find("mosquitto_publish", m.publish, error) &&
         lib.Find("mosquitto_message_v5_callback_set", m.message_v5_callback_set, error) &&
         lib.Find("mosquitto_subscribe_v5", m.subscribe_v5, error) &&
         lib.Find("mosquitto_disconnect", m.disconnect, error) &&
         lib.Find("mosquitto_reason_string", m.reason_string, error) &&
         lib.Find("mosquitto_strerror", m.strerror, error);
}

}  // namespace

const TMosquitto* Mosquitto(std::string& error) {
  static TMosquitto mosquitto{};
  static std::string failure;
  static std::once_flag once;
  // Threads that arrive during the first call wait here until it is done, so the statics can be
  // read below without a lock.
  std::call_once(once, [] {
    // Static because the pointers in the table lead into the library and are used long after this
    // lambda returns.
    static platform::TSharedLibrary lib;
    if (lib.Open(MD_MOSQUITTO_SONAME, failure) && Bind(lib, mosquitto, failure)) {
      mosquitto.lib_init();
    } else {
      // The prefix also makes the text non-empty on every failure, which the return below relies
      // on to tell failure from success.
      failure = "the MQTT feed needs " + failure;
    }
  });
  // On success this clears whatever the caller had in error.
  error = failure;
  return failure.empty() ? &mosquitto : nullptr;
}
