#pragma once
// Why the port could not be used, said twice: in Slovak on the screen, like
// the program's other boxes, and with the system's own text on stderr.

#include <cstdint>
#include <string>

// "COM1 (/dev/ttyUSB0): No such file or directory", for stderr and the journal.
std::string PortFailure(uint8_t port);

// The same port with the reason in Slovak, for the box before the evaluation.
std::string PortFailureOnScreen(uint8_t port);

// The Slovak reason for an errno of opening a serial device.
std::string PortReasonOnScreen(int code);
