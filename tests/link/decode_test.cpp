/*
 * Drives the station's end of the regulator link with complete answer frames and checks what is
 * stored, what the host is told and which request comes next. Exchange returns the request that
 * went out and delivers the given answer; NextRequest and Deliver do the two halves separately, so
 * that a test can act in between. Most tests call Introduce first, since live data is asked for
 * after identification and configuration. A live answer then decides the next step: configuration,
 * a device record, missing month records or live data again. Link, Host and Cache are shared by
 * the steps of a test, so the order of its exchanges matters.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "link_fakes.h"
#include "store/month_data.h"

using Bytes = std::vector<uint8_t>;

namespace {

// Body bytes of an identification answer: 6 id bytes, then text.
Bytes Ident(size_t textLength) {
  // The sixth id byte is 6, the value the test later looks for at DeviceIdBytes[5].
  Bytes p = {1, 2, 3, 4, 5, 6};
  for (size_t i = 0; i < textLength; ++i) p.push_back(static_cast<uint8_t>('a' + i % 26));
  return p;
}

}  // namespace

// LengthByte is one more than the payload size: 32 means 31 payload bytes, 6 of id and 25 of text.
struct IdentCase {
  uint8_t LengthByte;
  bool Taken;
  size_t TextLength;
};

// GoogleTest finds this overload by argument type and uses it in failure messages. Without the
// cast to int, the uint8_t would be printed as a character.
void PrintTo(const IdentCase& c, std::ostream* os) {
  *os << "length " << int(c.LengthByte);
}

class IdentificationTest : public LinkTest, public ::testing::WithParamInterface<IdentCase> {};

TEST_P(IdentificationTest, OnlyFramesOfSevenToThirtyTwoBytesAreTaken) {
  const IdentCase& c = GetParam();
  Host.Device.Identification.DeviceIdText = "old";
  // Below 7 the six id bytes would not fit, so length 6 gets five plain bytes instead of a call to
  // Ident, whose size_t argument would wrap around.
  Bytes payload = c.LengthByte >= 7 ? Ident(c.LengthByte - 7) : Bytes(c.LengthByte - 1, 9);
  Exchange(GoodAnswer(payload));
  // The frame counts as good even when its length is refused. A refusal shows only in the
  // unchanged text and in identification being asked for again.
  ASSERT_EQ(Link->LinkStatusChar, '*');
  if (c.Taken) {
    EXPECT_EQ(Link->RequestKind, rqConfig);
    EXPECT_EQ(Host.Device.Identification.DeviceIdText.size(), c.TextLength);
    EXPECT_EQ(Host.Device.Identification.DeviceIdText,
              std::string(payload.begin() + 6, payload.end()));
    EXPECT_EQ(Host.Device.Identification.DeviceIdBytes[5], 6);
  } else {
    EXPECT_EQ(Link->RequestKind, rqIdentify);
    EXPECT_EQ(Host.Device.Identification.DeviceIdText, "old");
  }
}

// Each limit is tested from both sides: 6 and 7 below, 32 and 33 above. Length 7 is taken with an
// empty text.
INSTANTIATE_TEST_SUITE_P(Bounds, IdentificationTest,
                         ::testing::Values(IdentCase{6, false, 0}, IdentCase{7, true, 0},
                                           IdentCase{32, true, 25}, IdentCase{33, false, 0}),
                         [](const auto& info) {
                           return "Length" + std::to_string(info.param.LengthByte);
                         });

TEST_F(LinkTest, ConfigurationIsStoredAndLiveDataFollows) {
  Exchange(GoodAnswer(Ident(5)));
  Exchange(GoodAnswer(ConfigPayload(1000, 800, 2)));
  EXPECT_EQ(Host.Device.DeviceConfig.RegulatedPower[VT], 1000);
  EXPECT_EQ(Host.Device.DeviceConfig.RegulatedPower[NT], 800);
  EXPECT_EQ(Host.Device.DeviceConfig.ChannelFlags, 2);
  EXPECT_EQ(Host.Device.DeviceConfig.StageCount, 4);
  EXPECT_EQ(Link->RequestKind, rqLive);
  EXPECT_EQ(Host.UpdateCount, 2);
}

// The payload carries the time at offset 1, words at 5, 7 and 9, single bytes at 11 and 12 and
// another word at 13. Expected texts are compared as a sequence, so number 9 has to arrive before
// number 8.
TEST_F(LinkTest, LiveAnswerPublishesTenTextsInOrder) {
  Introduce();
  LiveMonths none;
  Bytes p = LivePayload(none);
  // The month sits in the upper 16 bits and the minute in the lower. Days count from 1 without
  // subtracting one: 15 * 1440 + 825 = 22425 is the 15th at 13:45, and the 1st begins at minute
  // 1440.
  PutLong(p, 1, static_cast<uint32_t>(MonthOf(2024, 6)) << 16 | (15 * 1440 + 13 * 60 + 45));
  // 1799 seconds are 29 full minutes and 59 seconds, shown as "29:59".
  PutWord(p, 5, 1799);
  PutWord(p, 7, 1234);
  PutWord(p, 9, 700);
  p[11] = 3;
  p[12] = 0;
  PutWord(p, 13, 850);
  Exchange(GoodAnswer(p));
  std::vector<std::pair<uint16_t, std::string>> expected = {{1, "15.06.2024 13:45"},
                                                            {2, "29:59"},
                                                            {3, " 1234"},
                                                            {4, "  700"},
                                                            {5, "  70"},
                                                            {6, "  3           VT"},
                                                            {7, "  850"},
                                                            {9, "00.01.0000 00:00"},
                                                            {8, "?????"},
                                                            {10, "00.01.0000 00:00"}};
  EXPECT_EQ(Host.LiveTexts, expected);
  EXPECT_EQ(Host.Device.DeviceLive.AveragePower, 700);
}

TEST_F(LinkTest, LiveAnswerReportsTheActiveMonthAndUpdatesCommands) {
  Introduce();
  uint16_t m = MonthOf(2025, 1);
  // Taken after Introduce, because the introductory answers raise the count as well.
  int updates = Host.UpdateCount;
  Exchange(GoodAnswer(LivePayload({.Current = m})));
  EXPECT_EQ(Host.Months, std::vector<uint16_t>{m});
  EXPECT_EQ(Host.UpdateCount, updates + 1);
}

// The regulator still holds records 100 to 149 of its previous month; ours
// has none, so the positions before 100 are filled and 50 records fetched.
TEST_F(LinkTest, PreviousMonthIsFilledThenFetchedInFortyTwosThenReleased) {
  Introduce();
  uint16_t prev = MonthOf(2024, 4), cur = MonthOf(2024, 5);
  LiveMonths live{.Current = cur,
                  .Previous = prev,
                  .CurrentRecords = 10,
                  .PreviousRecords = 50,
                  .PreviousFirst = 100};
  Exchange(GoodAnswer(LivePayload(live)));
  // This pointer is used only while the month is open; after the release below, the month is
  // looked up in the cache again.
  TMonthData* p = Cache.FindMonth(prev);
  ASSERT_NE(p, nullptr);
  // Regulator positions count from 0 but Recs is filled from index 1, so positions 0 to 99 occupy
  // Recs[1] to Recs[100] and the first fetched record goes to Recs[101].
  EXPECT_EQ(p->Count, 100);
  EXPECT_EQ(p->Recs[100].Minute, kFillerRec.Minute);
  EXPECT_EQ(p->Recs[100].Value1, kNoValue);
  EXPECT_TRUE(Host.Following->PreviousMonthHeld);
  EXPECT_EQ(Host.Following->ActiveMonth(), prev);
  EXPECT_EQ(Host.Months.back(), prev);

  uint8_t lo = prev & 0xFF, hi = prev >> 8;
  Bytes request = Exchange(GoodAnswer(RecordsPayload(100, 42)));
  // The 7 counts the bytes from the zero after it up to the record count. Month and first position
  // go low byte first, then the count. The last byte is the sum of the bytes after the length, cut
  // to 8 bits.
  EXPECT_EQ(request,
            (Bytes{7, 0, 3, lo, hi, 100, 0, 42, static_cast<uint8_t>(3 + lo + hi + 100 + 42)}));
  EXPECT_EQ(p->Count, 142);
  // The test payload gives each record its own position as Value1, so index 101 holds 100 and
  // index 142 holds 141.
  EXPECT_EQ(p->Recs[101].Value1, 100);
  EXPECT_EQ(p->Recs[142].Value1, 141);

  // A live exchange comes between two batches. With 142 of 150 positions present, the next request
  // starts at 142 and asks for the remaining 8.
  Exchange(GoodAnswer(LivePayload(live)));
  request = Exchange(GoodAnswer(RecordsPayload(142, 8)));
  EXPECT_EQ(request,
            (Bytes{7, 0, 3, lo, hi, 142, 0, 8, static_cast<uint8_t>(3 + lo + hi + 142 + 8)}));
  EXPECT_EQ(p->Count, 150);

  // Complete: released (and written), and the current month's turn comes.
  Exchange(GoodAnswer(LivePayload(live)));
  EXPECT_FALSE(Host.Following->PreviousMonthHeld);
  EXPECT_EQ(Cache.FindMonth(prev), nullptr);
  // Six bytes for each record plus the unused-by-count slot 0: 150 + 1 slots make 906 bytes.
  EXPECT_EQ(std::filesystem::file_size(MonthFileName(prev) + ".DAT"), 6u * 151);
  EXPECT_EQ(Host.Following->ActiveMonth(), cur);
  uint8_t clo = cur & 0xFF, chi = cur >> 8;
  EXPECT_EQ(NextRequest(),
            (Bytes{7, 0, 3, clo, chi, 0, 0, 10, static_cast<uint8_t>(3 + clo + chi + 10)}));
  Deliver(GoodAnswer(RecordsPayload(0, 10)));
  EXPECT_EQ(Cache.FindMonth(cur)->Count, 10);
  EXPECT_EQ(Host.Months.back(), cur);
}

TEST_F(LinkTest, ChannelKindsOfTheCurrentMonthFollowTheConfiguration) {
  Introduce(2);
  uint16_t m = MonthOf(2024, 7);
  Exchange(GoodAnswer(LivePayload({.Current = m})));
  TMonthData* data = Cache.FindMonth(m);
  ASSERT_NE(data, nullptr);
  EXPECT_FALSE(data->IsReactive(1));
  EXPECT_TRUE(data->IsReactive(2));
}

// A month takes records up to index 3071. Starting at 3068, the 32 delivered records overfill it:
// three are added and the rest dropped.
TEST_F(LinkTest, FullMonthIsNeverAskedAgainAndOverflowIsReportedOnce) {
  Introduce();
  uint16_t m = MonthOf(2024, 8);
  // The test holds the month itself so that it can fill it beforehand, and gives that hold back at
  // the end.
  Cache.AcquireMonth(m);
  TMonthData* data = Cache.FindMonth(m);
  while (data->Count < 3068) data->Append(kFillerRec);
  LiveMonths live{.Current = m, .CurrentRecords = 3100};
  Exchange(GoodAnswer(LivePayload(live)));
  ASSERT_EQ(Link->RequestKind, rqRecords);
  // Byte 7 of the request is the record count. All 3100 - 3068 = 32 are asked for, although only
  // three still fit.
  EXPECT_EQ(Exchange(GoodAnswer(RecordsPayload(3068, 32)))[7], 32);
  EXPECT_EQ(data->Count, 3071);
  EXPECT_EQ(data->Recs[3071].Value1, 3070);
  EXPECT_EQ(Host.FullMonths, std::vector<uint16_t>{m});

  // The regulator still claims 3100 records against 3071 stored. Without a check for a full month,
  // this difference would cause a records request after each live answer.
  for (int i = 0; i < 3; ++i) {
    Exchange(GoodAnswer(LivePayload(live)));
    EXPECT_EQ(Link->RequestKind, rqLive);
  }
  EXPECT_EQ(Host.FullMonths.size(), 1u);
  Cache.ReleaseMonth(m);
}

// Both 0 and 0xFFFF mean that there is no current month. The 20 claimed records must then neither
// open a month nor cause a request.
TEST_F(LinkTest, WithoutACurrentMonthLiveDataIsAskedAgain) {
  Introduce();
  for (uint16_t none : {uint16_t{0}, uint16_t{0xFFFF}}) {
    Exchange(GoodAnswer(LivePayload({.Current = none, .CurrentRecords = 20})));
    EXPECT_EQ(Link->RequestKind, rqLive);
    EXPECT_EQ(Cache.OpenMonths, nullptr);
  }
}

TEST_F(LinkTest, RecordsClaimedForNoPreviousMonthAreNotFetched) {
  Introduce();
  uint16_t cur = MonthOf(2024, 12);
  for (uint16_t none : {uint16_t{0xFFFF}, uint16_t{0}}) {
    // The current month has no records, so a records request here could come only from the five
    // claimed for the missing previous month.
    Exchange(GoodAnswer(LivePayload(
        {.Current = cur, .Previous = none, .CurrentRecords = 0, .PreviousRecords = 5})));
    EXPECT_FALSE(Host.Following->PreviousMonthHeld);
    EXPECT_EQ(Cache.FindMonth(none), nullptr);
    EXPECT_EQ(Link->RequestKind, rqLive);
  }
}

TEST_F(LinkTest, ANewCurrentMonthReleasesTheOldOne) {
  Introduce();
  uint16_t a = MonthOf(2024, 9), b = MonthOf(2024, 10);
  Exchange(GoodAnswer(LivePayload({.Current = a})));
  Exchange(GoodAnswer(LivePayload({.Current = b})));
  EXPECT_EQ(Cache.FindMonth(a), nullptr);
  EXPECT_TRUE(std::filesystem::exists(MonthFileName(a) + ".DAT"));
  EXPECT_NE(Cache.FindMonth(b), nullptr);
}

// Missing is sent as the record count of a newly opened, empty month, so it equals the number of
// records still to fetch.
struct PrecedenceCase {
  const char* Name;
  uint8_t Reload;
  uint8_t RecordRequest;
  uint16_t Missing;
  uint8_t NextKind;
};

void PrintTo(const PrecedenceCase& c, std::ostream* os) {
  *os << c.Name;
}

class PrecedenceTest : public LinkTest, public ::testing::WithParamInterface<PrecedenceCase> {};

// One live answer offers several reasons for a request at once. Reloading the configuration wins
// over a device record, which wins over missing records; live data follows when none applies.
TEST_P(PrecedenceTest, NextRequestAfterLiveData) {
  const PrecedenceCase& c = GetParam();
  Introduce();
  Link->RecordRequest = c.RecordRequest;
  Exchange(GoodAnswer(LivePayload(
      {.Current = MonthOf(2024, 11), .CurrentRecords = c.Missing, .ReloadConfig = c.Reload})));
  EXPECT_EQ(Link->RequestKind, c.NextKind);
  // A device record waits while the configuration is read again.
  EXPECT_EQ(Link->RecordRequest, c.NextKind == rqDeviceRecord ? kNoRecord : c.RecordRequest);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, PrecedenceTest,
    ::testing::Values(PrecedenceCase{"Nothing", 0, kNoRecord, 0, rqLive},
                      PrecedenceCase{"Missing", 0, kNoRecord, 5, rqRecords},
                      PrecedenceCase{"RecordBeforeMissing", 0, 1, 5, rqDeviceRecord},
                      PrecedenceCase{"ReloadBeforeRecord", 1, 1, 5, rqConfig},
                      PrecedenceCase{"ReloadBeforeMissing", 1, kNoRecord, 5, rqConfig}),
    [](const ::testing::TestParamInfo<PrecedenceCase>& info) {
      // GoogleTest requires these names to be unique and without spaces.
      return std::string(info.param.Name);
    });

TEST_F(LinkTest, DeviceRecordIsHandedOnWithItsSelector) {
  Introduce();
  Link->RecordRequest = 3;
  Exchange(GoodAnswer(LivePayload({})));
  // The selector moves from RecordRequest to RecordInFlight when its request is chosen, which lets
  // the answer be matched to it, and is cleared once the answer is handed on.
  EXPECT_EQ(Link->RecordInFlight, 3);
  Bytes payload(140, 0x5A);
  Exchange(GoodAnswer(payload));
  ASSERT_EQ(Host.Records.size(), 1u);
  EXPECT_EQ(Host.Records[0].Selector, 3);
  EXPECT_TRUE(Host.Records[0].HasStamp);
  EXPECT_EQ(Host.Records[0].Stamp, 0x5A5A5A5Au);
  // After the 4 stamp bytes, 136 bytes remain, enough for 68 pairs, but the entry count stops at
  // 60.
  EXPECT_EQ(Host.Records[0].EntryCount, 60);
  EXPECT_EQ(Host.Records[0].Entries[59][1], 0x5A);
  EXPECT_EQ(Link->RecordInFlight, kNoRecord);
  EXPECT_EQ(Link->RequestKind, rqLive);
}

// Three refusals of the same request let one live-data exchange in; the
// request is then made again as it was.
TEST_F(LinkTest, RepeatedRefusalsLetLiveDataInBetween) {
  struct Case {
    const char* name;
    uint8_t recordRequest;
    uint16_t missing;
    uint8_t kind;
  };
  const Case cases[] = {{"records", kNoRecord, 30, rqRecords},
                        {"device record", 2, 0, rqDeviceRecord}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LiveMonths live{.Current = MonthOf(2022, 7), .CurrentRecords = c.missing};
    Introduce();
    Link->RecordRequest = c.recordRequest;
    Exchange(GoodAnswer(LivePayload(live)));
    ASSERT_EQ(Link->RequestKind, c.kind);
    Bytes asked;
    for (int i = 0; i < 3; ++i) {
      asked = Exchange(AnswerFrame(0x00, {}));
      EXPECT_EQ(asked[2], c.kind) << i;
    }
    EXPECT_EQ(Link->LinkStatusChar, 'a');
    // The fourth request is for live data; the one after it must match the refused request byte
    // for byte.
    EXPECT_EQ(Exchange(GoodAnswer(LivePayload(live)))[2], rqLive);
    EXPECT_EQ(NextRequest(), asked);
    Deliver(AnswerFrame(0x00, {}));
    // Both cases use the same month and begin with Introduce, so the open months and the link are
    // reset between them.
    Cache.ReleaseAll();
    Relink({});
  }
}

TEST_F(LinkTest, RecordsAnswerLongerThanAskedAddsOnlyWhatWasAsked) {
  Introduce();
  uint16_t m = MonthOf(2023, 2);
  Exchange(GoodAnswer(LivePayload({.Current = m, .CurrentRecords = 3})));
  // 41 whole records and a stray byte, where 3 were asked for.
  Bytes payload = RecordsPayload(0, 41);
  payload.push_back(0xEE);
  Exchange(GoodAnswer(payload));
  // The count asked for sets the limit, not the length of the answer. The surplus must not be
  // taken for a full month either.
  EXPECT_EQ(Cache.FindMonth(m)->Count, 3);
  EXPECT_TRUE(Host.FullMonths.empty());
}

TEST_F(LinkTest, RepeatedRecordsRequestAsksForTheSameRecords) {
  Introduce();
  uint16_t m = MonthOf(2023, 3);
  Exchange(GoodAnswer(LivePayload({.Current = m, .CurrentRecords = 60})));
  Bytes garbled = GoodAnswer(RecordsPayload(0, 42));
  // Inverting every bit makes the last byte differ from the right one whatever its value.
  garbled.back() ^= 0xFF;
  Bytes first = Exchange(garbled);
  EXPECT_EQ(Link->LinkStatusChar, 's');
  Bytes again = Exchange(GoodAnswer(RecordsPayload(0, 42)));
  // An equal request shows that nothing was stored from the garbled answer; otherwise the start
  // position would have moved on from 0.
  EXPECT_EQ(again, first);
  TMonthData* data = Cache.FindMonth(m);
  EXPECT_EQ(data->Count, 42);
  EXPECT_EQ(data->Recs[1].Minute, 1440);
}

TEST_F(LinkTest, FetchedRecordsAreOnDiskBeforeTheNextRequest) {
  Introduce();
  uint16_t m = MonthOf(2023, 5);
  Exchange(GoodAnswer(LivePayload({.Current = m, .CurrentRecords = 50})));
  Exchange(GoodAnswer(RecordsPayload(0, 42)));
  const std::string name = MonthFileName(m) + ".DAT";
  ASSERT_TRUE(std::filesystem::exists(name));
  // The month is still 8 records short, yet its file already holds the 42 fetched ones and slot 0,
  // 43 * 6 = 258 bytes.
  EXPECT_EQ(std::filesystem::file_size(name), 6u * 43);
  EXPECT_FALSE(Cache.FindMonth(m)->Dirty);
}

// The question about a failed write is never put from inside the decoding,
// where it would hold the link until someone answered it.
TEST_F(LinkTest, AMonthThatCannotBeWrittenAtItsReleaseHoldsNothingUp) {
  Introduce();
  uint16_t a = MonthOf(2022, 1), b = MonthOf(2022, 2);
  // A directory under the file's name makes writing the month fail.
  std::filesystem::create_directory(MonthFileName(a) + ".DAT");
  Exchange(GoodAnswer(LivePayload({.Current = a})));
  Exchange(GoodAnswer(LivePayload({.Current = b})));
  EXPECT_EQ(RetryAsked, 0);
  ASSERT_NE(Cache.FindMonth(a), nullptr);  // kept in memory, without a holder
  EXPECT_TRUE(Cache.FindMonth(a)->Released);
  EXPECT_EQ(NextRequest()[2], rqLive);
  std::filesystem::remove(MonthFileName(a) + ".DAT");
}

TEST_F(LinkTest, RecordsForAMonthThatIsNotOpenAreDropped) {
  Introduce();
  uint16_t m = MonthOf(2023, 4);
  Exchange(GoodAnswer(LivePayload({.Current = m, .CurrentRecords = 5})));
  NextRequest();
  // Released after the request has gone out but before its answer arrives. The answer is still a
  // good frame, but its records must not open the month again.
  Cache.ReleaseMonth(m);
  Deliver(GoodAnswer(RecordsPayload(0, 5)));
  EXPECT_EQ(Link->LinkStatusChar, '*');
  EXPECT_EQ(Cache.FindMonth(m), nullptr);
  EXPECT_TRUE(Host.FullMonths.empty());
  EXPECT_EQ(Link->RequestKind, rqLive);
}
