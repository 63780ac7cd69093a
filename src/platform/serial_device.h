#pragma once
// One serial device opened for polled, non-blocking byte transfer. The device
// is taken exclusively, so that a second station (or a terminal program) on
// the same line is refused instead of stealing bytes.

#include <termios.h>

#include <chrono>
#include <cstdint>
#include <string>

namespace platform {

struct LineSettings {
  uint32_t Baud = 1200;
  char Parity = 'N';  // 'N', 'O' or 'E'
  uint8_t DataBits = 8;
  uint8_t StopBits = 1;
};

// Whether termios has a speed for this rate.
bool IsSupportedBaud(uint32_t baud);

// Turns tio into raw mode at the settings (no flow control, modem lines
// ignored, reads of one byte); false for a rate termios has no speed for.
bool MakeLineTermios(const LineSettings& settings, termios& tio);

class SerialDevice {
 public:
  enum class Transfer { Done, WouldBlock, Failed };

  SerialDevice() = default;
  ~SerialDevice() { Close(); }
  SerialDevice(const SerialDevice&) = delete;
  SerialDevice& operator=(const SerialDevice&) = delete;

  // Opens path raw at the settings, non-blocking and exclusively, with DTR
  // and RTS off. On failure the device stays closed and error says why.
  bool Open(const std::string& path, const LineSettings& settings, std::string& error);
  // The errno of the last Open that failed (0 after one that succeeded), so
  // that a caller can say why in its own words.
  int ErrorCode() const { return errorCode_; }
  void Close();
  bool IsOpen() const { return fd_ >= 0; }
  int Descriptor() const { return fd_; }

  Transfer Read(uint8_t& b);
  Transfer Write(uint8_t b);

  // Waits up to milliseconds for the device to become readable (or
  // writable); false when the time ran out.
  bool WaitReadable(int milliseconds) const { return Wait(true, milliseconds); }
  bool WaitWritable(int milliseconds) const { return Wait(false, milliseconds); }

  bool Cts() const;
  bool TransmitterEmpty() const;
  // Refused by devices without modem control (a pseudo-terminal); that is not an error.
  void SetRts(bool on) const;

 private:
  using Instant = std::chrono::steady_clock::time_point;

  bool Wait(bool readable, int milliseconds) const;
  bool Configure(const LineSettings& settings, std::string& error);
  bool Fail(int code, std::string& error);

  int fd_ = -1;
  int errorCode_ = 0;
  std::chrono::nanoseconds byteTime_{0};
  // When the last byte handed over has been shifted out, counting each byte
  // in turn from the moment it was written.
  Instant wireFreeAt_{};
};

}  // namespace platform
