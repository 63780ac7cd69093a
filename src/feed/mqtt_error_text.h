#pragma once
// What went wrong with the broker, in words an operator can act on. The
// library's own texts say "Unknown error." for several of its newer codes
// (a keep-alive time-out among them) and "Success" for a socket the broker
// closed; these name the cause instead.

#include <string>

// rc is a libmosquitto result; error the errno saved with it, for MOSQ_ERR_ERRNO.
std::string MqttErrorText(int rc, int error);
