// Feeds arbitrary answers to the polling machine and the decoder through a
// fake line, with real month files in a scratch directory, and checks that
// the link stays in its states and the months within their bounds.
//
// Input: chunks of [control][length][length bytes]. Control bit 0 wraps the
// bytes as a payload in a frame with the agreed status and the right
// checksum, so that the decoder is reached often; otherwise the bytes go to
// the line as they are. Bit 1 asks for a
// device record (selector in bits 6 and 7); bit 2 closes the files as the
// critical-error box does; bits 3 to 5 let that many ticks pass afterwards.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <span>
#include <string>

#include "link/device_state.h"
#include "link/link.h"
#include "link/live_texts.h"
#include "link/settings.h"
#include "platform/clock.h"
#include "store/month_cache.h"

namespace {

class FuzzLine : public TSerialLine {
 public:
  bool ReadByte(uint8_t, uint16_t, uint8_t& b) override {
    if (Incoming.empty()) return false;
    b = Incoming.front();
    Incoming.pop_front();
    return true;
  }
  bool WriteByte(uint8_t, uint16_t, uint8_t) override { return true; }
  bool TransmitterEmpty(uint8_t) override { return true; }
  bool CtsActive(uint8_t) override { return false; }
  void RtsOn(uint8_t) override {}
  void RtsOff(uint8_t) override {}
  int32_t MillisecondsUntilTransmitterEmpty(uint8_t) override { return 0; }
  int Descriptor(uint8_t) override { return -1; }

  std::deque<uint8_t> Incoming;
};

class FuzzHost : public TLinkHost {
 public:
  void LiveDecoded() override {
    for (const TLiveValue& value : LiveTexts(DeviceConfig, DeviceLive))
      if (value.Text.size() > 255) std::abort();
  }
  void MonthUpdated(uint16_t) override {}
  void RecordsStored(const TMonthData&, uint16_t, uint16_t) override {}
  void MonthFull(uint16_t) override {}
  void DeviceRecordDecoded(std::span<const uint8_t> frame) override {
    // Read the whole frame as the records dialog would, so that a length the
    // frame does not hold shows up under the sanitizers.
    volatile uint8_t sum = 0;
    for (int i = 0; i <= frame[0]; ++i) sum = static_cast<uint8_t>(sum + frame.data()[i]);
  }
  void StateChanged() override {}
  void LineBusy(bool) override {}
  bool FilesAllowed() override { return Files; }

  bool Files = true;
};

const std::filesystem::path& ScratchDir() {
  static const std::filesystem::path dir = [] {
    std::filesystem::path d = std::filesystem::temp_directory_path() / ("md-answer-fuzz-" + std::to_string(getpid()));
    std::filesystem::create_directories(d);
    std::filesystem::current_path(d);
    return d;
  }();
  return dir;
}

void CheckMonths(TMonthCache& cache) {
  for (TMonthData* m = cache.OpenMonths; m != nullptr; m = m->Next)
    if (m->Count > kMaxQuarterRecs) std::abort();
}

void RunUntilListening(TLink& link, platform::FakeClock& clock) {
  for (int i = 0; i < 200 && link.LinkState != lsReceiving; ++i) {
    if (link.TicksUntilNextStep(clock.Ticks()) > 0) clock.Advance(1);
    link.Step(clock.Ticks());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ScratchDir();
  platform::ScopedFakeClock clock(1000);
  Port = 1;
  KavMode = false;
  LinkStatusChar = '?';
  FuzzLine line;
  FuzzHost host;
  {
    TMonthCache cache([] { return uint16_t{13}; });
    TLink link(line, cache, host);

    size_t at = 0;
    while (at + 2 <= size) {
      uint8_t control = data[at];
      size_t length = data[at + 1];
      at += 2;
      if (length > size - at) length = size - at;

      RunUntilListening(link, *clock);
      if (control & 0x01) {
        uint8_t sum = kAnswerOk;
        line.Incoming.push_back(static_cast<uint8_t>(length > 254 ? 255 : length + 1));
        line.Incoming.push_back(kAnswerOk);
        for (size_t i = 0; i < length && i < 254; ++i) {
          line.Incoming.push_back(data[at + i]);
          sum = static_cast<uint8_t>(sum + data[at + i]);
        }
        line.Incoming.push_back(sum);
      } else {
        line.Incoming.insert(line.Incoming.end(), data + at, data + at + length);
      }
      if (control & 0x02) link.RecordRequest = control >> 6;
      host.Files = (control & 0x04) == 0;
      at += length;

      for (int i = 0; i < 600 && !line.Incoming.empty(); ++i) link.Step(clock->Ticks());
      clock->Advance((control >> 3) & 0x07);
      link.Step(clock->Ticks());
      host.Files = true;
      link.Step(clock->Ticks());

      if (link.FrameIndex > 256) std::abort();
      if (link.RequestKind > rqDeviceRecord) std::abort();
      CheckMonths(cache);
    }
    cache.ReleaseAll();
  }
  // Keep the scratch directory from filling up with months of nonsense indexes.
  for (const auto& entry : std::filesystem::directory_iterator(ScratchDir()))
    std::filesystem::remove_all(entry.path());
  return 0;
}
