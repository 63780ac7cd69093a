#pragma once
// The serial line of the real port, one byte at a time.

#include <chrono>
#include <cstdint>

#include "link/serial_line.h"

class TPortLine : public TSerialLine {
 public:
  explicit TPortLine(uint32_t baud = 1200);

  bool ReadByte(uint8_t port, uint16_t timeout, uint8_t& b) override;
  bool WriteByte(uint8_t port, uint16_t timeout, uint8_t b) override;
  bool TransmitterEmpty(uint8_t port) override;
  bool CtsActive(uint8_t port) override;
  void RtsOn(uint8_t port) override;
  void RtsOff(uint8_t port) override;
  int32_t MillisecondsUntilTransmitterEmpty(uint8_t port) override;
  int Descriptor(uint8_t port) override;
  int32_t MillisecondsForBytes(uint8_t port, int32_t count) override;

 private:
  using Clock = std::chrono::steady_clock;

  // A byte of 8N1 is ten bits on the wire.
  Clock::duration byteTime_;
  // When the last byte handed over will have left the line, as far as we know.
  Clock::time_point wireFreeAt_;
};
