#include "link/link.h"

#include <algorithm>
#include <climits>

#include "platform/clock.h"
#include "platform/ticks.h"
#include "protocol/answer_receiver.h"

namespace {

// Ticks between switching the line to sending and the first byte, so that
// the regulator's receiver has settled.
constexpr int32_t kSendSettleTicks = 2;
// The link character before the first request: that request goes out at once.
constexpr char kNotYetAsked = '?';
constexpr int kOfflineAfterTimeouts = 3;

}  // namespace

TLink::TLink(TSerialLine& line, TLinkHost& host, const TLinkSettings& settings)
    : Port(settings.Port),
      KavMode(settings.KavMode),
      Frame{},
      LinkTick(GetTicks()),
      PollInterval(21),
      AnswerTimeout(20),
      FrameIndex(0),
      FrameSum(0),
      LinkState(lsIdle),
      RequestKind(rqIdentify),
      RecordRequest(kNoRecord),
      RecordInFlight(kNoRecord),
      TimeoutCount(0),
      line_(line),
      host_(host) {}

void TLink::PrepareRequest() {
  BuildRequest(RequestKind, requestParams_, Frame);
}

void TLink::Step(int32_t now) {
  if (Port == 0) return;
  switch (LinkState) {
    case lsIdle: StepIdle(now); break;
    case lsSending: StepSending(now); break;
    case lsTurning: StepTurning(now); break;
    case lsReceiving: StepReceiving(now); break;
    case lsDecoding: StepDecoding(); break;
    default: break;
  }
}

void TLink::SwitchToSending() {
  if (KavMode)
    line_.RtsOff(Port);
  else
    line_.RtsOn(Port);
}

void TLink::SwitchToReceiving() {
  if (KavMode)
    line_.RtsOn(Port);
  else
    line_.RtsOff(Port);
}

void TLink::StepIdle(int32_t now) {
  if (ElapsedTicks(now, LinkTick) < PollInterval && LinkStatusChar != kNotYetAsked) return;
  LinkTick = now;
  SwitchToSending();
  LinkStatusChar = 'T';
  PrepareRequest();
  host_.LineBusy(true);
  FrameIndex = 0;
  LinkState = lsSending;
}

// A request that has not left the line when its answer should long have begun
// never will: the device is gone (a pseudo-terminal whose far end closed, an
// unplugged adapter). The exchange is dropped like an answer that never came,
// and the line and cmQuit are given back, or the station could not be ended.
// The next attempt waits a whole poll interval from here, so that F8 has as
// long a chance between two attempts as the attempt itself takes.
bool TLink::RequestStuck(int32_t now) {
  if (ElapsedTicks(now, LinkTick) < AnswerTimeout) return false;
  LinkTick = now;
  SwitchToReceiving();
  host_.LineBusy(false);
  sendRefused_ = false;
  LinkState = lsIdle;
  CountTimeout();
  return true;
}

void TLink::StepSending(int32_t now) {
  if (FrameIndex == 0 && ElapsedTicks(now, LinkTick) < kSendSettleTicks) return;
  if (RequestStuck(now)) return;
  if (FrameIndex <= Frame[0]) {
    uint8_t b = Frame[FrameIndex];
    sendRefused_ = !line_.WriteByte(Port, 0, b);
    if (sendRefused_) return;
    FrameSum = FrameIndex == 0 ? 0 : static_cast<uint8_t>(FrameSum + b);
    ++FrameIndex;
  } else {
    sendRefused_ = !line_.WriteByte(Port, 0, FrameSum);
    if (!sendRefused_) LinkState = lsTurning;
  }
}

void TLink::StepTurning(int32_t now) {
  if (!line_.TransmitterEmpty(Port)) {
    RequestStuck(now);
    return;
  }
  SwitchToReceiving();
  // Whatever waits in the receiver came before our request ended: the rest
  // of an answer given up earlier, or the echo of our own bytes.
  uint8_t stale;
  while (line_.ReadByte(Port, 0, stale)) {
  }
  ReceiverEmptied(now);
  host_.LineBusy(false);
  LinkStatusChar = 'R';
  FrameIndex = 0;
  byteTaken_ = false;
  LinkState = lsReceiving;
}

void TLink::StepReceiving(int32_t now) {
  uint8_t b;
  byteTaken_ = line_.ReadByte(Port, 0, b);
  if (byteTaken_) {
    ++bytesSinceEmpty_;
    LinkTick = LastByteArrival(now);
    TakeAnswerByte(b);
    return;
  }
  ReceiverEmptied(now);
  if (ElapsedTicks(now, LinkTick) >= AnswerTimeout) {
    LinkState = lsIdle;
    CountTimeout();
  }
}

void TLink::ReceiverEmptied(int32_t now) {
  emptyTick_ = now;
  bytesSinceEmpty_ = 0;
  sleptSinceEmpty_ = AnswerBegun();
}

// The time-out and the pause count from the answer's last byte. While the
// line is watched a byte is taken as it arrives. Once the answer has begun
// the station sleeps through it, and the bytes it then finds came no sooner
// than the line could carry them after the receiver was last seen empty; a
// regulator sends its answer at line speed, so that is when the last of them
// came, and an answer that stops half-way times out 20 ticks after its last
// byte as it did when every byte woke the station.
int32_t TLink::LastByteArrival(int32_t now) const {
  if (!sleptSinceEmpty_) return now;
  const int32_t wire =
      platform::MillisecondsToTicks(line_.MillisecondsForBytes(Port, bytesSinceEmpty_));
  if (wire >= ElapsedTicks(now, emptyTick_)) return now;
  return (emptyTick_ + wire) % platform::kTicksPerDay;
}

void TLink::TakeAnswerByte(uint8_t b) {
  const TReceived received = ReceiveAnswerByte(RequestKind, b, Frame, FrameIndex, FrameSum);
  if (received == TReceived::More) return;
  LinkState = lsIdle;
  switch (received) {
    case TReceived::WrongLength:
      LinkStatusChar = 'l';
      break;
    case TReceived::BadChecksum:
      LinkStatusChar = 's';
      break;
    case TReceived::Refused:
      LinkStatusChar = 'a';
      CountRefusal();
      break;
    default:
      AnswerGood();
      break;
  }
}

void TLink::AnswerGood() {
  refusedInRow_ = 0;
  LinkStatusChar = '*';
  SetOnline(true);
  LinkState = lsDecoding;
  answerWaiting_ = true;
  StepDecoding();
}

void TLink::StepDecoding() {
  // Without a waiting answer the decoder itself is running (a box it opened
  // calls Idle): Frame is still being read and must not change.
  if (!answerWaiting_ || !host_.FilesAllowed()) return;
  answerWaiting_ = false;
  DecodeAnswer();
  LinkState = lsIdle;
}

// A regulator that keeps refusing records or a device record would get that
// request for ever, and the live values would stand still. After the third
// refusal in a row one live-data exchange goes in between; its answer asks
// for the missing records again, and a device record is put back as asked.
void TLink::CountRefusal() {
  constexpr int kRefusalsBeforeLive = 3;
  if (RequestKind != rqRecords && RequestKind != rqDeviceRecord) return;
  if (++refusedInRow_ < kRefusalsBeforeLive) return;
  refusedInRow_ = 0;
  if (RequestKind == rqDeviceRecord) {
    if (RecordRequest == kNoRecord) RecordRequest = RecordInFlight;
    RecordInFlight = kNoRecord;
  }
  RequestKind = rqLive;
  host_.StateChanged();
}

void TLink::CountTimeout() {
  if (++TimeoutCount < kOfflineAfterTimeouts) return;
  LinkStatusChar = 'o';
  RequestKind = rqIdentify;
  TimeoutCount = 0;
  refusedInRow_ = 0;
  host_.StateChanged();
  SetOnline(false);
}

void TLink::SetOnline(bool online) {
  if (online_ == online) return;
  online_ = online;
  host_.OnlineChanged(online);
}

int32_t TLink::TicksUntilNextStep(int32_t now) {
  if (Port == 0) return INT32_MAX;
  auto left = [&](int32_t wait) {
    int32_t rest = wait - ElapsedTicks(now, LinkTick);
    return rest > 0 ? rest : 0;
  };
  switch (LinkState) {
    case lsIdle: return LinkStatusChar == kNotYetAsked ? 0 : left(PollInterval);
    case lsSending:
      if (FrameIndex == 0 && !sendRefused_) return left(kSendSettleTicks);
      return sendRefused_ ? 1 : 0;
    case lsTurning: return line_.TransmitterEmpty(Port) ? 0 : 1;
    case lsReceiving: return byteTaken_ ? 0 : left(AnswerTimeout);
    default: return answerWaiting_ ? 1 : INT32_MAX;
  }
}

int32_t TLink::MillisecondsUntilNextStep(int32_t now) {
  if (Port != 0 && LinkState == lsTurning) return line_.MillisecondsUntilTransmitterEmpty(Port);
  if (Port != 0 && AnswerBegun() && !byteTaken_) return MillisecondsUntilAnswerEnds(now);
  int32_t ticks = TicksUntilNextStep(now);
  return ticks == INT32_MAX ? -1 : platform::TicksToMilliseconds(ticks);
}

// The rest of an answer whose length is known should be there once its bytes
// have had their time on the wire (the checksum byte is not stored, hence
// two more than the length byte says); the time-out still ends the wait for
// an answer that stops half-way. No sleep is longer than half the time-out,
// so that only a regulator leaving more than that between two bytes could
// be given up before its next one (see LastByteArrival).
int32_t TLink::MillisecondsUntilAnswerEnds(int32_t now) {
  const int32_t missing = Frame[0] + 2 - FrameIndex;
  const int32_t rest = std::max<int32_t>(1, line_.MillisecondsForBytes(Port, missing));
  const int32_t timeout = platform::TicksToMilliseconds(TicksUntilNextStep(now));
  const int32_t halfTimeout = platform::TicksToMilliseconds(AnswerTimeout / 2);
  return std::min({rest, timeout, halfTimeout});
}

int TLink::Descriptor() { return Port == 0 ? -1 : line_.Descriptor(Port); }
