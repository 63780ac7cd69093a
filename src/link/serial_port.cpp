#include "link/serial_port.h"

#include <array>
#include <cctype>
#include <utility>

#include "platform/clock.h"
#include "platform/serial_device.h"
#include "platform/ticks.h"

namespace {

constexpr uint8_t kPortCount = 4;

// The addresses a PC gives COM1 to COM4; callers only test the base for 0,
// but the usual values keep it recognisable.
constexpr std::array<uint16_t, kPortCount> kBaseAddresses = {0x3F8, 0x2F8, 0x3E8, 0x2E8};

struct PortEntry {
  std::string device;
  platform::SerialDevice line;
  bool failed = false;  // the device could not be opened: the port has no address
  std::string error;
  platform::LineSettings settings;
  // The device hung up or failed after it was opened; it is opened again
  // from its path, a few seconds apart, until it comes back.
  bool lost = false;
  int32_t lastReopen = 0;
  // In KAV mode the line rests with RTS on; a reopened device starts so.
  bool restsWithRts = false;
};

// A USB adapter that drops out comes back within a second or two; asking
// more often would only spin on a device that is gone.
constexpr int32_t kReopenSeconds = 3;

std::string DefaultDevice(uint8_t port) {
  return "/dev/ttyS" + std::to_string(port - 1);
}

std::array<PortEntry, kPortCount>& Ports() {
  static std::array<PortEntry, kPortCount> ports;
  static bool named = false;
  if (!named) {
    for (uint8_t port = 1; port <= kPortCount; ++port) ports[port - 1].device = DefaultDevice(port);
    named = true;
  }
  return ports;
}

PortEntry* Entry(uint8_t port) {
  if (port < 1 || port > kPortCount) return nullptr;
  return &Ports()[port - 1];
}

// A descriptor that hung up stays dead even when the device returns (as a
// new device behind the same path, for a by-id link), so the port is closed
// and its path opened anew. The line starts as a fresh open leaves it; in
// KAV mode that is with RTS on, as the main routine sets it.
void TryReopen(PortEntry& entry) {
  const int32_t now = GetTicks();
  if (ElapsedTicks(now, entry.lastReopen) < SecondsToTicks(kReopenSeconds)) return;
  entry.lastReopen = now;
  if (!entry.line.Open(entry.device, entry.settings, entry.error)) return;
  entry.lost = false;
  entry.error.clear();
  if (entry.restsWithRts) entry.line.SetRts(true);
}

// The port's device when it is open, so that every operation on a port
// without a usable device falls through to its failure result.
platform::SerialDevice* OpenLine(uint8_t port) {
  if (PortBase(port) == 0) return nullptr;
  PortEntry* entry = Entry(port);
  if (entry->lost) TryReopen(*entry);
  return entry->line.IsOpen() ? &entry->line : nullptr;
}

// A transfer that failed (end of file or an I/O error, not "try later")
// means the device is gone.
bool Lost(uint8_t port, bool failed) {
  if (!failed) return false;
  PortEntry* entry = Entry(port);
  entry->line.Close();
  entry->lost = true;
  entry->lastReopen = GetTicks();
  return true;
}

bool ValidParity(char upper) {
  return upper == 'N' || upper == 'O' || upper == 'E';
}

// One transfer test, then, while the time-out lasts, waits on the line for
// the rest of it. A wait that runs out ends the call: with a clock that does
// not move (a test's fake clock) it would otherwise never end.
template <typename TryOnce, typename WaitFor>
bool Transfer(uint8_t port, uint16_t timeout, TryOnce try_once, WaitFor wait_for) {
  using platform::SerialDevice;
  const int32_t start = GetTicks();
  for (;;) {
    const SerialDevice::Transfer result = try_once();
    if (result == SerialDevice::Transfer::Done) return true;
    if (Lost(port, result == SerialDevice::Transfer::Failed)) return false;
    const int32_t left = int32_t{timeout} - ElapsedTicks(GetTicks(), start);
    if (left <= 0) return false;
    if (!wait_for(platform::TicksToMilliseconds(left))) return false;
  }
}

}  // namespace

uint16_t PortBase(uint8_t port) {
  const PortEntry* entry = Entry(port);
  if (entry == nullptr || entry->failed || entry->device.empty()) return 0;
  return kBaseAddresses[port - 1];
}

bool OpenPort(uint8_t port, uint16_t baud, char parity, uint8_t dataBits, uint8_t stopBits) {
  if (PortBase(port) == 0 || baud == 0) return false;
  if (dataBits < 5 || dataBits > 8) return false;
  if (stopBits != 1 && stopBits != 2) return false;
  const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(parity)));
  if (!ValidParity(upper)) return false;
  PortEntry* entry = Entry(port);
  if (!platform::IsSupportedBaud(baud)) {
    // A rate the line cannot run at is a wrong argument, not a missing device.
    entry->error = "unsupported baud rate " + std::to_string(baud);
    return false;
  }
  const platform::LineSettings settings{baud, upper, dataBits, stopBits};
  if (!entry->line.Open(entry->device, settings, entry->error)) {
    entry->failed = true;
    return false;
  }
  entry->error.clear();
  entry->settings = settings;
  entry->lost = false;
  return true;
}

bool ReadByte(uint8_t port, uint16_t timeout, uint8_t& b) {
  platform::SerialDevice* line = OpenLine(port);
  if (line == nullptr) return false;
  return Transfer(
      port, timeout, [&] { return line->Read(b); }, [&](int ms) { return line->WaitReadable(ms); });
}

bool WriteByte(uint8_t port, uint16_t timeout, uint8_t b) {
  platform::SerialDevice* line = OpenLine(port);
  if (line == nullptr) return false;
  return Transfer(
      port, timeout, [&] { return line->Write(b); }, [&](int ms) { return line->WaitWritable(ms); });
}

bool CtsActive(uint8_t port) {
  platform::SerialDevice* line = OpenLine(port);
  return line != nullptr && line->Cts();
}

bool TransmitterEmpty(uint8_t port) {
  platform::SerialDevice* line = OpenLine(port);
  return line != nullptr && line->TransmitterEmpty();
}

void RtsOn(uint8_t port) {
  if (platform::SerialDevice* line = OpenLine(port)) line->SetRts(true);
}

void RtsOff(uint8_t port) {
  if (platform::SerialDevice* line = OpenLine(port)) line->SetRts(false);
}

void ParsePortArg(const std::string& text, uint8_t& port) {
  if (text.size() == 1 && text[0] >= '1' && text[0] <= '4') {
    port = static_cast<uint8_t>(text[0] - '0');
  }
}

void SetPortDevice(uint8_t port, std::string path) {
  PortEntry* entry = Entry(port);
  if (entry == nullptr) return;
  entry->line.Close();
  entry->device = std::move(path);
  entry->failed = false;
  entry->lost = false;
  entry->error.clear();
}

void SetPortRestsWithRts(uint8_t port, bool on) {
  if (PortEntry* entry = Entry(port)) entry->restsWithRts = on;
}

std::string PortDevice(uint8_t port) {
  const PortEntry* entry = Entry(port);
  return entry != nullptr ? entry->device : std::string();
}

std::string PortError(uint8_t port) {
  const PortEntry* entry = Entry(port);
  return entry != nullptr ? entry->error : std::string();
}

int PortErrorCode(uint8_t port) {
  const PortEntry* entry = Entry(port);
  return entry == nullptr || entry->error.empty() ? 0 : entry->line.ErrorCode();
}

int PortDescriptor(uint8_t port) {
  const PortEntry* entry = Entry(port);
  return entry != nullptr ? entry->line.Descriptor() : -1;
}

void ClosePort(uint8_t port) {
  if (PortEntry* entry = Entry(port)) {
    entry->line.Close();
    entry->lost = false;
  }
}

void ResetPorts() {
  for (uint8_t port = 1; port <= kPortCount; ++port) {
    SetPortDevice(port, DefaultDevice(port));
    SetPortRestsWithRts(port, false);
  }
}
