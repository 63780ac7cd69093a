/*
 * Feeds hand-built answer frames to the decoders and checks the fields that come out and the
 * lengths that are turned down. Frame puts a length and a status byte before a payload, and
 * PutWord sets words in it low byte first. Identification, config and live answers decode to
 * nothing when their length does not fit, while records and device records give the whole entries
 * that were sent, up to a limit.
 */
#include "protocol/answers.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// An answer frame as the receiver keeps it: length, status, payload.
std::vector<uint8_t> Frame(const std::vector<uint8_t>& payload) {
  // Built byte by byte: GCC 12 takes an insert behind two bytes for a copy out of bounds.
  std::vector<uint8_t> frame;
  frame.reserve(payload.size() + 2);
  // Counts the status with the payload, as on the wire; no checksum follows, since the receiver
  // does not keep it.
  frame.push_back(static_cast<uint8_t>(payload.size() + 1));
  frame.push_back(0x80);
  for (uint8_t b : payload) frame.push_back(b);
  return frame;
}

// The vector must already reach at + 1, for nothing grows it here.
void PutWord(std::vector<uint8_t>& bytes, std::size_t at, uint16_t v) {
  bytes[at] = static_cast<uint8_t>(v);
  bytes[at + 1] = static_cast<uint8_t>(v >> 8);
}

TEST(Answers, IdentificationTakesTheBytesAndTheText) {
  std::vector<uint8_t> payload{1, 2, 3, 4, 5, 6};
  for (char c : std::string("RM-8")) payload.push_back(static_cast<uint8_t>(c));
  const auto id = DecodeIdentification(Frame(payload));
  ASSERT_TRUE(id.has_value());
  EXPECT_EQ(id->DeviceIdBytes[5], 6);
  EXPECT_EQ(id->DeviceIdText, "RM-8");
}

// Six id bytes and a text of 0 to 25 characters make 6 to 31 payload bytes, both ends allowed.
TEST(Answers, IdentificationOutsideItsLengthsIsNothing) {
  EXPECT_FALSE(DecodeIdentification(Frame(std::vector<uint8_t>(5, 'A'))));
  EXPECT_TRUE(DecodeIdentification(Frame(std::vector<uint8_t>(6, 'A'))));
  EXPECT_TRUE(DecodeIdentification(Frame(std::vector<uint8_t>(31, 'A'))));
  EXPECT_FALSE(DecodeIdentification(Frame(std::vector<uint8_t>(32, 'A'))));
}

TEST(Answers, ConfigAndLiveAreLittleEndian) {
  std::vector<uint8_t> config(kConfigPayload, 0);
  // Offsets count from the start of the payload; in the frame each lies two bytes further on,
  // behind length and status.
  config[17] = 4;
  config[19] = 2;
  PutWord(config, 20, 1000);
  PutWord(config, 22, 800);
  const auto c = DecodeConfig(Frame(config));
  ASSERT_TRUE(c.has_value());
  EXPECT_EQ(c->StageCount, 4);
  EXPECT_EQ(c->ChannelFlags, 2);
  EXPECT_EQ(c->RegulatedPower[VT], 1000);
  EXPECT_EQ(c->RegulatedPower[NT], 800);

  std::vector<uint8_t> live(kLivePayload, 0);
  PutWord(live, 9, 700);
  PutWord(live, 25, 0x5E0B);
  PutWord(live, 33, 17);
  const auto l = DecodeLive(Frame(live));
  ASSERT_TRUE(l.has_value());
  EXPECT_EQ(l->AveragePower, 700);
  EXPECT_EQ(l->CurrentMonthIndex, 0x5E0B);
  EXPECT_EQ(l->PreviousMonthFirst, 17);
}

TEST(Answers, ShortFramesDecodeToNothing) {
  EXPECT_FALSE(DecodeConfig(Frame(std::vector<uint8_t>(kConfigPayload - 1, 0))));
  EXPECT_FALSE(DecodeLive(Frame(std::vector<uint8_t>(kLivePayload - 1, 0))));
  // A length byte that promises more than the frame holds.
  std::vector<uint8_t> lying = Frame(std::vector<uint8_t>(kLivePayload, 0));
  // The length byte still counts the full payload, so it has to be held against the frame's real
  // size. DecodeRecords is held only to giving no more than the 5 records asked for.
  lying.pop_back();
  EXPECT_FALSE(DecodeLive(lying));
  EXPECT_TRUE(DecodeRecords(lying, 5).size() <= 5);
  // Here there is not even a length byte to read.
  EXPECT_FALSE(DecodeIdentification({}));
}

struct RecordsCase {
  const char* Name;
  int PayloadBytes;
  uint8_t Asked;
  // The smaller of Asked and the whole six-byte records sent: 15 bytes hold two records, and the 3
  // bytes left over are dropped.
  std::size_t Taken;
};

class RecordsCases : public ::testing::TestWithParam<RecordsCase> {};

TEST_P(RecordsCases, TakesOnlyWholeRecordsAskedFor) {
  const RecordsCase& c = GetParam();
  std::vector<uint8_t> payload(c.PayloadBytes);
  for (int i = 0; i < c.PayloadBytes; ++i) payload[i] = static_cast<uint8_t>(i);
  const std::vector<TQuarterRec> records = DecodeRecords(Frame(payload), c.Asked);
  ASSERT_EQ(records.size(), c.Taken);
  if (c.Taken > 0) {
    // The payload counts up from 0, so the first record is bytes 0 to 5: Minute is made of 0 and
    // 1, Value2 of 4 and 5, low byte first.
    EXPECT_EQ(records[0].Minute, 0x0100);
    EXPECT_EQ(records[0].Value2, 0x0504);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Answers, RecordsCases,
    ::testing::Values(RecordsCase{"AsAsked", 18, 3, 3}, RecordsCase{"MoreThanAsked", 18, 2, 2},
                      RecordsCase{"HalfARecord", 15, 3, 2}, RecordsCase{"None", 0, 3, 0}),
    [](const ::testing::TestParamInfo<RecordsCase>& info) { return std::string(info.param.Name); });

TEST(Answers, DeviceRecordTakesTheStampAndAtMostSixtyEntries) {
  std::vector<uint8_t> payload{0x78, 0x56, 0x34, 0x12};
  for (int i = 0; i < 70; ++i) {
    payload.push_back(static_cast<uint8_t>(i));
    payload.push_back(static_cast<uint8_t>(i % 8));
  }
  const TDeviceRecord record = DecodeDeviceRecord(Frame(payload), 2);
  EXPECT_EQ(record.Selector, 2);
  EXPECT_TRUE(record.HasStamp);
  EXPECT_EQ(record.Stamp, 0x12345678u);
  // Seventy pairs were sent behind the four stamp bytes; the last one kept is number 59, whose
  // second byte is 59 % 8 = 3.
  EXPECT_EQ(record.EntryCount, 60);
  EXPECT_EQ(record.Entries[59][0], 59);
  EXPECT_EQ(record.Entries[59][1], 59 % 8);
}

// Three bytes are too few for a stamp, and selector 4 gets none although six bytes would hold one.
// Seven bytes leave three behind the stamp: one pair, and an odd byte that is dropped.
TEST(Answers, DeviceRecordWithoutAStampOrSelectorHasNone) {
  const TDeviceRecord shortOne = DecodeDeviceRecord(Frame({1, 2, 3}), 1);
  EXPECT_FALSE(shortOne.HasStamp);
  EXPECT_EQ(shortOne.EntryCount, 0);
  const TDeviceRecord unknown = DecodeDeviceRecord(Frame({1, 2, 3, 4, 5, 6}), 4);
  EXPECT_FALSE(unknown.HasStamp);
  const TDeviceRecord odd = DecodeDeviceRecord(Frame({1, 2, 3, 4, 5, 6, 7}), 0);
  EXPECT_TRUE(odd.HasStamp);
  EXPECT_EQ(odd.EntryCount, 1);
}

}  // namespace
