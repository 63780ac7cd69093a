#pragma once
// Receiving an answer byte by byte into its frame: byte 0 the length L, then
// L body bytes (the status, then the payload), then the checksum, which is
// the sum of the body bytes and is not stored.

#include <cstdint>

enum class TReceived : uint8_t {
  More,         // the byte was taken; the answer goes on
  WrongLength,  // the length byte is not the one this kind of answer has
  BadChecksum,  // the answer ended with a checksum that does not match
  Refused,      // a whole answer whose status is not kAnswerOk
  Good,         // a whole answer the regulator agreed to give
};

// Takes byte b of the answer to a request of kind; index counts the bytes
// taken so far (0 before the length byte) and sum adds up the body.
TReceived ReceiveAnswerByte(uint8_t kind, uint8_t b, uint8_t (&frame)[256], uint16_t& index,
                            uint8_t& sum);
