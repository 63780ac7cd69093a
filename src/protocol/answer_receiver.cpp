/*
 * Takes an answer one byte per call, with index as the state: 0 awaits the length L, 1 to L the
 * body, L + 1 the checksum.
 */
#include "protocol/answer_receiver.h"

#include "protocol/request.h"

TReceived ReceiveAnswerByte(uint8_t kind, uint8_t b, uint8_t (&frame)[256], uint16_t& index,
                            uint8_t& sum) {
  if (index == 0) {
    // The length also counts the status byte: a live answer has 35 payload bytes and length 36.
    if (AnswerLen[kind] != 0 && b != AnswerLen[kind] + 1) return TReceived::WrongLength;
    sum = 0;
  } else if (index <= frame[0]) {
    sum = static_cast<uint8_t>(sum + b);
  } else {
    if (b != sum) return TReceived::BadChecksum;
    return frame[1] == kAnswerOk ? TReceived::Good : TReceived::Refused;
  }
  frame[index] = b;
  ++index;
  return TReceived::More;
}
