#pragma once
// The link to the regulator: one request, one answer, over and over, moved
// one byte per idle call so that the user interface never waits for the line.
// The application owns one TLink, calls Step from its Idle and sleeps no
// longer than MillisecondsUntilNextStep says (and wakes on the line's
// descriptor when a byte arrives).

#include <cstdint>
#include <optional>
#include <span>

#include "link/link_host.h"
#include "link/serial_line.h"
#include "protocol/device_values.h"
#include "protocol/request.h"

// States of the polling machine.
inline constexpr uint8_t lsIdle = 0;
inline constexpr uint8_t lsSending = 1;
inline constexpr uint8_t lsTurning = 2;
inline constexpr uint8_t lsReceiving = 3;
inline constexpr uint8_t lsDecoding = 255;

// The line the link drives, as the command line chose it.
struct TLinkSettings {
  // COM port in use, 1 to 4; 0: none, the station is an offline evaluator.
  uint8_t Port = 1;
  // Some line drivers switch direction the other way round: RTS on means receive.
  bool KavMode = false;
};

class TLink {
 public:
  TLink(TSerialLine& line, TLinkHost& host, const TLinkSettings& settings);
  TLink(const TLink&) = delete;
  TLink& operator=(const TLink&) = delete;

  // One step of the polling machine at tick now; does nothing without a port.
  void Step(int32_t now);

  // How soon Step must run again, in ticks (0: at once). The event loop also
  // wakes when the line's descriptor has a byte.
  int32_t TicksUntilNextStep(int32_t now);
  // The same in milliseconds for poll(); -1 when the link needs no wake-up.
  // Turning the line round is timed finer than a tick: a regulator may start
  // its answer 30 ms after our last bit.
  int32_t MillisecondsUntilNextStep(int32_t now);
  // Descriptor of the line for the event loop's wait; -1 without a port.
  int Descriptor();
  // The answer's length byte has come: the rest of it is awaited by the
  // time it takes on the wire, not by waking for each byte, so the line's
  // descriptor is only worth watching before this.
  bool AnswerBegun() const { return LinkState == lsReceiving && FrameIndex > 0; }

  // Writes the length, status and kind of the next request into Frame.
  void PrepareRequest();
  // Hands the good answer in Frame to the host, typed, and chooses the next request.
  void DecodeAnswer();

  const uint8_t Port;
  const bool KavMode;
  // One character of link state for the status line: '?' before the first
  // request, 'T' sending, 'R' receiving, '*' a good answer, 'l', 's' or 'a'
  // a wrong length, checksum or status, 'o' offline.
  char LinkStatusChar = '?';

  // Byte 0 the length L, then L body bytes: the request while it is sent,
  // then the answer as it arrives.
  uint8_t Frame[256];
  int32_t LinkTick;
  uint8_t PollInterval;
  uint8_t AnswerTimeout;
  // Wide enough that an answer of 255 body bytes still reaches its checksum.
  uint16_t FrameIndex;
  uint8_t FrameSum;
  uint8_t LinkState;
  uint8_t RequestKind;
  uint8_t RecordRequest;
  uint8_t RecordInFlight;
  uint8_t TimeoutCount;

 private:
  void StepIdle(int32_t now);
  void StepSending(int32_t now);
  void StepTurning(int32_t now);
  bool RequestStuck(int32_t now);
  void StepReceiving(int32_t now);
  void StepDecoding();
  void TakeAnswerByte(uint8_t b);
  void AnswerGood();
  void CountTimeout();
  void CountRefusal();
  void SetOnline(bool online);
  void SwitchToSending();
  void SwitchToReceiving();
  int32_t MillisecondsUntilAnswerEnds(int32_t now);
  void ReceiverEmptied(int32_t now);
  int32_t LastByteArrival(int32_t now) const;

  void DecodeIdentification();
  void DecodeConfig();
  void DecodeLive();
  void DecodeRecords();
  void DecodeDeviceRecord();
  void SetRequestParams(uint16_t month, uint16_t first);
  void SetRecordCount(uint8_t count);
  std::span<const uint8_t> Answer() const { return std::span<const uint8_t>(Frame, Frame[0] + 1u); }

  TSerialLine& line_;
  TLinkHost& host_;

  // A good answer that waits in Frame until files may be touched again.
  bool answerWaiting_ = false;
  // The transmitter refused the last byte offered; it is offered again a
  // tick later rather than at once, so that a line that takes nothing (a
  // hung-up device) does not keep the event loop from sleeping.
  bool sendRefused_ = false;
  // Online or offline as last told to the host; neither before the first
  // verdict, so the first one is told too.
  std::optional<bool> online_;
  // The last receiving step took a byte: more may wait in the receiver, so
  // the next step comes at once; only an empty receiver lets the loop sleep.
  bool byteTaken_ = false;
  // When the receiver was last found empty, how many answer bytes were taken
  // since, and whether the station slept through the answer from then on
  // rather than watching the line: what the last byte's arrival is told from.
  int32_t emptyTick_ = 0;
  int32_t bytesSinceEmpty_ = 0;
  bool sleptSinceEmpty_ = false;
  // Refusals of the same records or device-record request in a row.
  uint8_t refusedInRow_ = 0;
  // The parameters (Frame bytes 3 to 7) of the next records or device-record
  // request. A failed answer overwrites them in Frame, and the repeated
  // request must still ask for the same thing.
  TRequestParams requestParams_ = {};
};
