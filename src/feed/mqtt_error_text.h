#pragma once
// What went wrong with the broker, in words an operator can act on. The
// library's own texts say "Unknown error." for several of its newer codes
// (a keep-alive time-out among them) and "Success" for a socket the broker
// closed; these name the cause instead.

#include <string>

// rc is a libmosquitto result; error the errno saved with it, for MOSQ_ERR_ERRNO.
std::string MqttErrorText(int rc, int error);

// The broker's own word under MQTT 5 (a CONNACK, PUBACK or DISCONNECT reason
// code of 0x80 or more), with the code, which is what its log and manual name.
std::string MqttReasonText(int reason);

// Why a connection ended: the broker's reason where it sent a DISCONNECT
// (0x80 or more), else the library's result as for MqttErrorText.
std::string MqttEndText(int rc, int error);
