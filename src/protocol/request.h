#pragma once
// The requests the station sends: byte 0 the length L, then L body bytes
// (status 0, the kind, the kind's parameters); the checksum follows on the
// wire and is not part of the frame.

#include <cstdint>

// Request kinds.
inline constexpr uint8_t rqIdentify = 0;
inline constexpr uint8_t rqConfig = 1;
inline constexpr uint8_t rqLive = 2;
inline constexpr uint8_t rqRecords = 3;
inline constexpr uint8_t rqDeviceRecord = 4;

// Body length of each kind's request, and the payload length its answer must
// have (0: any length).
inline constexpr uint8_t RequestLen[6] = {2, 2, 2, 7, 3, 0};
inline constexpr uint8_t AnswerLen[6] = {0, 24, 35, 0, 0, 0};

// The status byte of an answer the regulator agrees to give.
inline constexpr uint8_t kAnswerOk = 0x80;
// No device record selected.
inline constexpr uint8_t kNoRecord = 0xFF;
// Most records asked for in one request; their answer then has 253 body bytes.
inline constexpr uint8_t kMaxRecordsPerRequest = 42;

// The parameters of a records request (month, first record, count) or of a
// device-record request (the selector in byte 0), as they go on the wire.
using TRequestParams = uint8_t[5];

// The records to ask for next: Count of them from index First of Month;
// none when Count is 0.
struct TRecordsWanted {
  uint16_t Month = 0;
  uint16_t First = 0;
  uint8_t Count = 0;
};

// Writes the length, status, kind and parameters of a request into frame.
void BuildRequest(uint8_t kind, const TRequestParams& params, uint8_t (&frame)[256]);

// The parameters that ask for count records of month from index first on.
void SetRecordsParams(TRequestParams& params, uint16_t month, uint16_t first, uint8_t count);
