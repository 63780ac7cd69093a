/*
 * Lays out request frames, parameters low byte first.
 */
#include "protocol/request.h"

void BuildRequest(uint8_t kind, const TRequestParams& params, uint8_t (&frame)[256]) {
  frame[0] = RequestLen[kind];
  frame[1] = 0;
  frame[2] = kind;
  // Copies only what the kind's length covers: a records request of length 7 fills bytes 3 to 7
  // from all five parameters.
  for (int i = 3; i <= frame[0]; ++i) frame[i] = params[i - 3];
}

void SetRecordsParams(TRequestParams& params, uint16_t month, uint16_t first, uint8_t count) {
  params[0] = static_cast<uint8_t>(month);
  params[1] = static_cast<uint8_t>(month >> 8);
  params[2] = static_cast<uint8_t>(first);
  params[3] = static_cast<uint8_t>(first >> 8);
  params[4] = count;
}
