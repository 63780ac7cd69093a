#pragma once
// Polled access to the serial ports COM1 to COM4, one byte per call with a
// time-out in ticks. Each port is a serial device (COM1 to COM4 are
// /dev/ttyS0 to /dev/ttyS3 unless another device is set); a port whose device
// is missing or could not be opened has no base address, and then every
// operation reports false or does nothing, as on a PC without that port.

#include <cstdint>
#include <string>

// A non-zero address while the port has a usable device; 0 for port numbers
// other than 1 to 4 and for a device that failed to open.
uint16_t PortBase(uint8_t port);

// Checks the arguments (base address and baud, data bits 5 to 8, stop bits 1
// or 2, parity 'N', 'O' or 'E' in either case) before it touches the device,
// then opens it exclusively with those line settings, DTR and RTS off.
bool OpenPort(uint8_t port, uint16_t baud, char parity, uint8_t dataBits, uint8_t stopBits);

// Time-out 0 is a single test that never blocks; a longer one waits for the
// line without spinning. A device that hangs up or fails is closed; every
// few seconds after that an operation on the port opens its path again with
// the same settings, and meanwhile the port behaves as one that never answers.
bool ReadByte(uint8_t port, uint16_t timeout, uint8_t& b);
bool WriteByte(uint8_t port, uint16_t timeout, uint8_t b);

bool CtsActive(uint8_t port);

// True once the last byte handed over has left the line.
bool TransmitterEmpty(uint8_t port);

// Switch RTS alone; the other modem-control lines stay as they are.
void RtsOn(uint8_t port);
void RtsOff(uint8_t port);

// Sets port for a text of exactly one character '1' to '4'; leaves it otherwise.
void ParsePortArg(const std::string& text, uint8_t& port);

// Names the device behind a port (for instance a path given on the command
// line for COM1). Closes the port and forgets an earlier failure.
void SetPortDevice(uint8_t port, std::string path);

// Whether the port's line rests with RTS on (KAV mode), so that a device
// opened again after a hang-up starts with RTS on, as the main routine
// leaves it after the first open.
void SetPortRestsWithRts(uint8_t port, bool on);

// The device behind a port; empty for port numbers other than 1 to 4.
std::string PortDevice(uint8_t port);

// Why the last OpenPort failed (for instance "Permission denied"); empty when it did not.
std::string PortError(uint8_t port);
// The errno behind PortError: 0 while the port has none, or for a reason that is no system error.
int PortErrorCode(uint8_t port);

// The open device's descriptor, so that the event loop can wait on the line; -1 when closed.
int PortDescriptor(uint8_t port);

void ClosePort(uint8_t port);

// Closes every port and restores the devices COM1 to COM4 = /dev/ttyS0 to /dev/ttyS3.
void ResetPorts();
