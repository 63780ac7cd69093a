#include "link/port_line.h"

#include "link/serial_port.h"

TPortLine::TPortLine(uint32_t baud)
    : byteTime_(std::chrono::duration_cast<Clock::duration>(std::chrono::microseconds(10'000'000 / baud))),
      wireFreeAt_(Clock::now()) {}

bool TPortLine::ReadByte(uint8_t port, uint16_t timeout, uint8_t& b) { return ::ReadByte(port, timeout, b); }

bool TPortLine::WriteByte(uint8_t port, uint16_t timeout, uint8_t b) {
  if (!::WriteByte(port, timeout, b)) return false;
  // Bytes queue behind each other: the new one starts when the line is free.
  Clock::time_point now = Clock::now();
  wireFreeAt_ = (wireFreeAt_ > now ? wireFreeAt_ : now) + byteTime_;
  return true;
}

bool TPortLine::TransmitterEmpty(uint8_t port) { return ::TransmitterEmpty(port); }

bool TPortLine::CtsActive(uint8_t port) { return ::CtsActive(port); }

void TPortLine::RtsOn(uint8_t port) { ::RtsOn(port); }

void TPortLine::RtsOff(uint8_t port) { ::RtsOff(port); }

int32_t TPortLine::MillisecondsUntilTransmitterEmpty(uint8_t port) {
  Clock::time_point now = Clock::now();
  if (wireFreeAt_ > now) {
    auto left = std::chrono::ceil<std::chrono::milliseconds>(wireFreeAt_ - now);
    return static_cast<int32_t>(left.count());
  }
  // Our estimate says the line is free; a driver that still reports bytes
  // in flight is asked again shortly rather than at the next tick.
  return ::TransmitterEmpty(port) ? 0 : 1;
}

int TPortLine::Descriptor(uint8_t port) { return PortDescriptor(port); }

int32_t TPortLine::MillisecondsForBytes(uint8_t, int32_t count) {
  return static_cast<int32_t>(std::chrono::ceil<std::chrono::milliseconds>(byteTime_ * count).count());
}
