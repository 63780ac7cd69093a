#include "feed/mqtt_error_text.h"

#include <mosquitto.h>

#include <cstring>

#include "feed/mosquitto_library.h"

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
  const std::string text = mosquitto != nullptr ? mosquitto->strerror(rc) : "Unknown error.";
  return text != "Unknown error." ? text : "MQTT library error " + std::to_string(rc);
}
