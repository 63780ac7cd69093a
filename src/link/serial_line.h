#pragma once
// The few line operations the polling machine needs, behind an interface so
// that tests can put a scripted regulator on the other end.

#include <cstdint>

class TSerialLine {
 public:
  virtual ~TSerialLine() = default;

  // Takes one received byte if there is one; never waits with time-out 0.
  virtual bool ReadByte(uint8_t port, uint16_t timeout, uint8_t& b) = 0;
  // Hands one byte to the transmitter if it can take it; never waits with time-out 0.
  virtual bool WriteByte(uint8_t port, uint16_t timeout, uint8_t b) = 0;
  // True once the last bit of everything handed over has left the line.
  virtual bool TransmitterEmpty(uint8_t port) = 0;
  virtual bool CtsActive(uint8_t port) = 0;
  virtual void RtsOn(uint8_t port) = 0;
  virtual void RtsOff(uint8_t port) = 0;

  // How many milliseconds the transmitter still needs for what it was given.
  // The line must be turned round within a few milliseconds of that moment,
  // or the first bytes of a quick answer would be drained with the echo.
  virtual int32_t MillisecondsUntilTransmitterEmpty(uint8_t port) = 0;
  // The descriptor the event loop waits on for received bytes; -1 when none.
  virtual int Descriptor(uint8_t port) = 0;
  // How many milliseconds count bytes take on the wire (rounded up), so
  // that the event loop can sleep through an answer instead of waking for
  // each of its bytes. A line that says nothing else runs at 1200 baud 8N1.
  virtual int32_t MillisecondsForBytes(uint8_t port, int32_t count) {
    (void)port;
    return (count * 25 + 2) / 3;
  }
};
