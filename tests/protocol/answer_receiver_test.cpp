/*
 * Checks how answers are taken off the wire one byte at a time and how two kinds of request are
 * laid out. Wire builds an answer with its length byte and checksum, Receive feeds it to
 * ReceiveAnswerByte until something other than More comes back, and the tests compare the last
 * result, the bytes offered and the frame that was kept. The request tests call BuildRequest and
 * compare its bytes with a written-out frame.
 */
#include "protocol/answer_receiver.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "protocol/request.h"

namespace {

struct Received {
  TReceived Last = TReceived::More;
  // How many bytes were offered until the receiver stopped taking them.
  std::size_t Offered = 0;
  uint8_t Frame[256] = {};
  uint16_t Index = 0;
};

// One index and one sum serve the whole run, as the receiver is handed a single byte per call. An
// empty wire leaves Last at More and Offered at 0.
Received Receive(uint8_t kind, const std::vector<uint8_t>& wire) {
  Received r;
  uint8_t sum = 0;
  for (uint8_t b : wire) {
    // Counted before the call, so the byte that ends the answer is included: a good live answer is
    // 1 length byte, 1 status, 35 payload bytes and 1 checksum, 38 in all.
    ++r.Offered;
    r.Last = ReceiveAnswerByte(kind, b, r.Frame, r.Index, sum);
    if (r.Last != TReceived::More) break;
  }
  return r;
}

// The length byte counts status and payload, not itself or the checksum, and the sum modulo 256
// leaves the length byte out. A payload may have 254 bytes at most; 255 would wrap the length to
// 0.
std::vector<uint8_t> Wire(uint8_t status, std::vector<uint8_t> payload, int checksumDelta = 0) {
  std::vector<uint8_t> wire{static_cast<uint8_t>(payload.size() + 1), status};
  uint8_t sum = status;
  for (uint8_t b : payload) {
    wire.push_back(b);
    sum = static_cast<uint8_t>(sum + b);
  }
  wire.push_back(static_cast<uint8_t>(sum + checksumDelta));
  return wire;
}

struct ReceiveCase {
  const char* Name;
  uint8_t Kind;
  std::vector<uint8_t> Wire;
  TReceived Expected;
  std::size_t Offered;
};

class ReceiveCases : public ::testing::TestWithParam<ReceiveCase> {};

TEST_P(ReceiveCases, EndsWhereTheAnswerSaysItEnds) {
  const ReceiveCase& c = GetParam();
  const Received r = Receive(c.Kind, c.Wire);
  EXPECT_EQ(r.Last, c.Expected);
  EXPECT_EQ(r.Offered, c.Offered);
}

// A wrong length is known from the first byte, hence Offered 1; checksum and status are judged at
// the end, after all 6 bytes. Cut promises 10 body bytes and brings 3, so the receiver still wants
// more.
INSTANTIATE_TEST_SUITE_P(
    Answers, ReceiveCases,
    ::testing::Values(
        ReceiveCase{"GoodLive", rqLive, Wire(kAnswerOk, std::vector<uint8_t>(35, 7)),
                    TReceived::Good, 38},
        ReceiveCase{"LiveOfWrongLength", rqLive, Wire(kAnswerOk, std::vector<uint8_t>(34, 7)),
                    TReceived::WrongLength, 1},
        ReceiveCase{"ConfigOfWrongLength", rqConfig, Wire(kAnswerOk, std::vector<uint8_t>(25, 0)),
                    TReceived::WrongLength, 1},
        ReceiveCase{"RecordsOfAnyLength", rqRecords, Wire(kAnswerOk, std::vector<uint8_t>(5, 1)),
                    TReceived::Good, 8},
        ReceiveCase{"Garbled", rqIdentify, Wire(kAnswerOk, {1, 2, 3}, 1), TReceived::BadChecksum,
                    6},
        ReceiveCase{"Refused", rqRecords, Wire(0x00, {1, 2, 3}), TReceived::Refused, 6},
        ReceiveCase{"EmptyBody", rqRecords, {0x00, 0x00}, TReceived::Refused, 2},
        ReceiveCase{"Cut", rqDeviceRecord, {10, kAnswerOk, 1, 2}, TReceived::More, 4}),
    [](const ::testing::TestParamInfo<ReceiveCase>& info) { return std::string(info.param.Name); });

TEST(AnswerReceiver, KeepsTheFrameWithoutItsChecksum) {
  const Received r = Receive(rqRecords, Wire(kAnswerOk, {9, 8, 7}));
  ASSERT_EQ(r.Last, TReceived::Good);
  EXPECT_EQ(r.Index, 5);
  EXPECT_EQ(r.Frame[0], 4);
  EXPECT_EQ(r.Frame[1], kAnswerOk);
  EXPECT_EQ(r.Frame[4], 7);
  EXPECT_EQ(r.Frame[5], 0);
}

// 255 body bytes: the index must get past 255 to reach the checksum.
TEST(AnswerReceiver, TakesTheLongestAnswerWhole) {
  const Received r = Receive(rqRecords, Wire(kAnswerOk, std::vector<uint8_t>(254, 0xA5)));
  EXPECT_EQ(r.Last, TReceived::Good);
  EXPECT_EQ(r.Index, 256);
}

TEST(Request, RecordsRequestCarriesMonthFirstAndCount) {
  TRequestParams params = {};
  SetRecordsParams(params, 0x5E0B, 300, 42);
  uint8_t frame[256] = {};
  BuildRequest(rqRecords, params, frame);
  // The first byte counts those behind it, so the request is 7 + 1 = 8 bytes; 300 is 0x012C, sent
  // low byte first.
  const std::vector<uint8_t> sent(frame, frame + frame[0] + 1);
  EXPECT_EQ(sent, (std::vector<uint8_t>{7, 0, rqRecords, 0x0B, 0x5E, 0x2C, 0x01, 42}));
}

TEST(Request, LiveRequestHasNoParameters) {
  // Not zero, so that a parameter copied by mistake would show in frame[3], just past the
  // request's 2 + 1 bytes.
  TRequestParams params = {1, 2, 3, 4, 5};
  uint8_t frame[256] = {};
  BuildRequest(rqLive, params, frame);
  EXPECT_EQ(std::vector<uint8_t>(frame, frame + 4), (std::vector<uint8_t>{2, 0, rqLive, 0}));
}

}  // namespace
