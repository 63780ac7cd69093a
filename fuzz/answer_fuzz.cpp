// Feeds arbitrary bytes to the answer receiver and the answer decoders, the
// pure code every byte from the regulator passes through, and checks that
// what they make of it stays within the bounds the station relies on.
//
// Input: byte 0 picks the request kind (and, in its top bits, the device
// record's selector) and how many records were asked for is byte 1; the
// rest goes to the receiver byte by byte, and to every decoder as a frame
// of its own, whatever the receiver made of it.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "link/live_texts.h"
#include "protocol/answer_receiver.h"
#include "protocol/answers.h"
#include "protocol/request.h"

namespace {

void Check(bool holds) {
  if (!holds) std::abort();
}

// Every decoder on frame, trusting nothing of it.
void DecodeAll(std::span<const uint8_t> frame, uint8_t asked, uint8_t selector) {
  if (const auto id = DecodeIdentification(frame)) Check(id->DeviceIdText.size() <= 255);
  if (const auto config = DecodeConfig(frame)) {
    const TDeviceLive live{};
    Check(PercentText(*config, live).size() >= 4);
  }
  if (const auto live = DecodeLive(frame)) {
    for (const TLiveValue& value : LiveTexts(TDeviceConfig{}, *live))
      Check(value.Text.size() <= 255);
  }
  Check(DecodeRecords(frame, asked).size() <= asked);
  const TDeviceRecord record = DecodeDeviceRecord(frame, selector);
  Check(record.EntryCount <= kMaxDeviceRecordEntries);
  Check(record.HasStamp || record.EntryCount == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const uint8_t kind = data[0] % (rqDeviceRecord + 1);
  const uint8_t selector = data[0] >> 5;
  const uint8_t asked = data[1];
  const std::span<const uint8_t> bytes(data + 2, size - 2);

  uint8_t frame[256] = {};
  uint16_t index = 0;
  uint8_t sum = 0;
  TReceived received = TReceived::More;
  for (uint8_t b : bytes) {
    received = ReceiveAnswerByte(kind, b, frame, index, sum);
    Check(index <= 256);
    if (received != TReceived::More) break;
  }
  if (received == TReceived::Good) {
    Check(AnswerLen[kind] == 0 || frame[0] == AnswerLen[kind] + 1);
    DecodeAll(std::span<const uint8_t>(frame, frame[0] + 1u), asked, selector);
  }
  DecodeAll(bytes, asked, selector);
  return 0;
}
