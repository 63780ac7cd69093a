/*
 * Turns the numbers that an MQTT connection fails or ends with into words. Two ranges of numbers
 * meet here: results of the client library, and reason codes sent by the broker. MqttEndText takes
 * either kind in one value and hands it to MqttReasonText or MqttErrorText. Both try a switch of
 * fixed texts first and ask the library, reached through Mosquitto, for the rest.
 */
#include "feed/mqtt_error_text.h"

#include <mosquitto.h>
#include <mqtt_protocol.h>

#include <cstdio>
#include <cstring>

#include "feed/mosquitto_library.h"

// error counts for MOSQ_ERR_ERRNO alone; with any other rc it is ignored.
std::string MqttErrorText(int rc, int error) {
  switch (rc) {
    case MOSQ_ERR_ERRNO:
      // A socket closed in good order leaves errno as it was: often 0.
      return error != 0 ? std::strerror(error) : "the broker closed the connection";
    case MOSQ_ERR_CONN_LOST:
      return "the connection was lost";
    case MOSQ_ERR_KEEPALIVE:
      return "no answer from the broker within the keep-alive time";
    case MOSQ_ERR_LOOKUP:
    case MOSQ_ERR_EAI:
      return "the broker's name could not be looked up";
    case MOSQ_ERR_MALFORMED_PACKET:
      return "the broker sent a malformed packet";
    case MOSQ_ERR_PROTOCOL:
      return "the broker broke the MQTT protocol";
    case MOSQ_ERR_TLS_HANDSHAKE:
      return "the TLS handshake failed (is the certificate the broker's?)";
    case MOSQ_ERR_TIMEOUT:
      return "the broker did not answer in time";
    case MOSQ_ERR_RETAIN_NOT_SUPPORTED:
      return "the broker takes no retained messages";
    case MOSQ_ERR_TOPIC_ALIAS_INVALID:
      return "the broker refused a topic alias";
    case MOSQ_ERR_ADMINISTRATIVE_ACTION:
      return "the broker's administrator ended the connection";
    case MOSQ_ERR_OVERSIZE_PACKET:
      return "a message is larger than the broker takes";
    case MOSQ_ERR_MALFORMED_UTF8:
      return "a topic is not valid UTF-8";
    case MOSQ_ERR_UNKNOWN:
      return "an unknown error in the MQTT library";
    default:
      break;
  }
  std::string unloaded;
  const TMosquitto* mosquitto = Mosquitto(unloaded);
  // Without the library the text is set to the library's own phrase for a code it does not know,
  // so both cases take the same way out below: the bare number, as in "MQTT library error 99".
  const std::string text = mosquitto != nullptr ? mosquitto->strerror(rc) : "Unknown error.";
  return text != "Unknown error." ? text : "MQTT library error " + std::to_string(rc);
}

namespace {

// The library's texts for these are terse or American; the rest are taken as they are.
const char* OwnReasonText(int reason) {
  switch (reason) {
    case MQTT_RC_UNSPECIFIED:
      return "refused without a reason";
    case MQTT_RC_IMPLEMENTATION_SPECIFIC:
      return "refused by a rule of the broker's own";
    case MQTT_RC_UNSUPPORTED_PROTOCOL_VERSION:
      return "the broker does not speak MQTT 5";
    case MQTT_RC_BAD_USERNAME_OR_PASSWORD:
      return "bad user name or password";
    case MQTT_RC_NOT_AUTHORIZED:
      return "not authorised";
    case MQTT_RC_SERVER_SHUTTING_DOWN:
      return "the broker is shutting down";
    case MQTT_RC_KEEP_ALIVE_TIMEOUT:
      return "the broker heard nothing within the keep-alive time";
    case MQTT_RC_SESSION_TAKEN_OVER:
      return "another client connected with the same client id";
    case MQTT_RC_TOPIC_NAME_INVALID:
      return "the broker does not take the topic";
    case MQTT_RC_PACKET_TOO_LARGE:
      return "the message is larger than the broker takes";
    case MQTT_RC_QUOTA_EXCEEDED:
      return "the broker's quota is exceeded";
    default:
      // Null sends MqttReasonText to the library's text.
      return nullptr;
  }
}

}  // namespace

std::string MqttReasonText(int reason) {
  char code[16];
  // The mask keeps the code to two hex digits, whatever int comes in: 135 gives "0x87", and the
  // whole text reads "not authorised (reason 0x87)".
  std::snprintf(code, sizeof code, "0x%02X", static_cast<unsigned>(reason) & 0xFFu);
  const char* own = OwnReasonText(reason);
  std::string text;
  if (own != nullptr) {
    text = own;
  } else {
    std::string unloaded;
    const TMosquitto* mosquitto = Mosquitto(unloaded);
    // Even without the library the answer keeps its code, added below.
    text = mosquitto != nullptr ? mosquitto->reason_string(reason) : "refused";
  }
  return text + " (reason " + code + ")";
}

std::string MqttEndText(int rc, int error) {
  // MQTT_RC_UNSPECIFIED is 0x80, the lowest reason code that reports a failure; smaller values are
  // read as library results.
  return rc >= MQTT_RC_UNSPECIFIED ? MqttReasonText(rc) : MqttErrorText(rc, error);
}
