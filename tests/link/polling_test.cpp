/*
 * Drives the link one Step at a time on the fake clock and checks what goes out on the line, at
 * which tick, and in which state the link is left. A request runs from lsIdle through lsSending
 * and lsTurning to lsReceiving, and a good answer goes through lsDecoding back to lsIdle. Nothing
 * moves by itself, so a test has to advance the clock and step in the right order. The timings
 * that recur are two ticks of settling before the first byte, an answer time-out of 20 ticks, and
 * a pause that ends with the 21st tick.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "link_fakes.h"
#include "platform/ticks.h"

using Bytes = std::vector<uint8_t>;

TEST_F(LinkTest, FirstRequestStartsAtTheFirstStepWithoutWaiting) {
  Step();
  EXPECT_EQ(Link->LinkState, lsSending);
  EXPECT_EQ(Link->LinkStatusChar, 'T');
  EXPECT_EQ(Link->LinkTick, Now());
}

TEST_F(LinkTest, FirstByteWaitsTwoTicksAfterTheLineIsSwitched) {
  Step();
  // This second step falls on the same tick as the first, which shows that the settling is counted
  // in ticks and not in steps.
  Step();
  Clock->Advance(1);
  Step();
  EXPECT_TRUE(Line.Sent.empty());
  Clock->Advance(1);
  Step();
  EXPECT_EQ(Line.Sent, Bytes{0x02});
}

TEST_F(LinkTest, OneByteMovesPerStep) {
  Step();
  Clock->Advance(2);
  for (size_t n = 1; n <= 4; ++n) {
    Step();
    EXPECT_EQ(Line.Sent.size(), n);
  }
  // The identification request is four bytes long, so the fourth step has handed over its last
  // byte.
  EXPECT_EQ(Link->LinkState, lsTurning);
}

TEST_F(LinkTest, RequestsOfTheFirstThreeKindsAreLengthStatusKindChecksum) {
  // A refusal leaves RequestKind as it was, so the test sets the next kind by hand. In the
  // requests below the length counts the bytes between itself and the checksum, and the checksum
  // leaves the length out: 0x00 + 0x01 = 0x01 for the configuration.
  const Bytes refused = AnswerFrame(0x00, {});
  EXPECT_EQ(Exchange(refused), (Bytes{0x02, 0x00, 0x00, 0x00}));
  Link->RequestKind = rqConfig;
  EXPECT_EQ(Exchange(refused), (Bytes{0x02, 0x00, 0x01, 0x01}));
  Link->RequestKind = rqLive;
  EXPECT_EQ(Exchange(refused), (Bytes{0x02, 0x00, 0x02, 0x02}));
}

TEST_F(LinkTest, RecordsAndDeviceRecordRequestsCarryTheDecodersParameters) {
  Introduce();
  uint16_t m = MonthOf(2024, 3);
  Exchange(GoodAnswer(LivePayload({.Current = m, .CurrentRecords = 50})));
  // March 2024 is 2024 * 12 + 2 = 24290 = 0x5EE2, sent low byte first. Of the 50 records 42 are
  // asked for: at six bytes each they take 252 bytes, and a 43rd would no longer fit an answer
  // with a one-byte length. The checksum is 0x03 + 0xE2 + 0x5E + 0x2A = 0x16D, cut to 0x6D.
  uint8_t lo = m & 0xFF, hi = m >> 8;
  EXPECT_EQ(NextRequest(), (Bytes{0x07, 0x00, 0x03, lo, hi, 0x00, 0x00, 0x2A,
                                  static_cast<uint8_t>(0x03 + lo + hi + 0x2A)}));

  Deliver(GoodAnswer(RecordsPayload(0, 42)));
  // The live answer that follows reports the 42 records already held, so no month records are
  // wanted and the device record gets its turn.
  Link->RecordRequest = 2;
  Exchange(GoodAnswer(LivePayload({.Current = m, .CurrentRecords = 42})));
  EXPECT_EQ(NextRequest(), (Bytes{0x03, 0x00, 0x04, 0x02, 0x06}));
}

TEST_F(LinkTest, NextRequestStartsPollIntervalAfterTheLastReceivedByte) {
  Introduce();
  // LinkTick now stands at the last byte of the configuration answer. Twenty ticks after it the
  // link is still idle; the pause has to be exceeded, not just reached.
  int32_t last = Link->LinkTick;
  for (int i = 0; i < 20; ++i) {
    Clock->Advance(1);
    Step();
  }
  EXPECT_EQ(Link->LinkState, lsIdle);
  EXPECT_EQ(ElapsedTicks(Now(), last), 20);
  Clock->Advance(1);
  Step();
  EXPECT_EQ(Link->LinkState, lsSending);
}

// Answer holds raw bytes from the line, so that a case can be a lone length byte. Expected is '*'
// for a good answer, 'a' for a refusal, 's' for a wrong checksum and 'l' for a wrong length. In
// these cases the kind moves on after '*' and stays otherwise.
struct AnswerCase {
  const char* Name;
  uint8_t Kind;
  Bytes Answer;
  char Expected;
  uint8_t KindAfter;
};

// GoogleTest finds this by argument-dependent lookup and shows the name in its messages instead of
// the bytes of the object.
void PrintTo(const AnswerCase& c, std::ostream* os) {
  *os << c.Name;
}

class LinkCharacterTest : public LinkTest, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(LinkCharacterTest, AnswerSetsTheLinkCharacter) {
  const AnswerCase& c = GetParam();
  Link->RequestKind = c.Kind;
  Exchange(c.Answer);
  EXPECT_EQ(Link->LinkStatusChar, c.Expected);
  EXPECT_EQ(Link->LinkState, lsIdle);
  EXPECT_EQ(Link->RequestKind, c.KindAfter);
}

// Replaces the checksum and keeps the rest. The value given must differ from the true sum: for
// ConfigPayload(1, 1) that is 0x80 + 4 + 12 + 1 + 1 = 0x92, so 0x11 is wrong.
Bytes WithChecksum(Bytes frame, uint8_t sum) {
  frame.back() = sum;
  return frame;
}

// The wrong lengths are single bytes because the link gives up on the length byte alone. A length
// of zero has no status byte: its sum is 0, so a checksum of 0 fits and counts as a refusal, while
// 5 counts as damage. The names become part of the test names, so they must be unique and hold
// only letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Answers, LinkCharacterTest,
    ::testing::Values(
        AnswerCase{"GoodConfig", rqConfig, GoodAnswer(ConfigPayload(1000, 800)), '*', rqLive},
        AnswerCase{"RefusedConfig", rqConfig, AnswerFrame(0x00, ConfigPayload(1000, 800)), 'a',
                   rqConfig},
        AnswerCase{"ConfigBadChecksum", rqConfig,
                   WithChecksum(GoodAnswer(ConfigPayload(1, 1)), 0x11), 's', rqConfig},
        AnswerCase{"ConfigLength24", rqConfig, Bytes{24}, 'l', rqConfig},
        AnswerCase{"ConfigLength26", rqConfig, Bytes{26}, 'l', rqConfig},
        AnswerCase{"LiveLength35", rqLive, Bytes{35}, 'l', rqLive},
        AnswerCase{"IdentAnyLength", rqIdentify, GoodAnswer(Bytes(20, 'x')), '*', rqConfig},
        AnswerCase{"RecordsAnyLength", rqRecords, GoodAnswer(Bytes(5, 0)), '*', rqLive},
        AnswerCase{"DeviceRecordAnyLength", rqDeviceRecord, GoodAnswer(Bytes(60, 1)), '*', rqLive},
        AnswerCase{"EmptyFrameZeroChecksumIsRefused", rqIdentify, Bytes{0x00, 0x00}, 'a',
                   rqIdentify},
        AnswerCase{"EmptyFrameOtherChecksumIsGarbled", rqRecords, Bytes{0x00, 0x05}, 's',
                   rqRecords}),
    [](const ::testing::TestParamInfo<AnswerCase>& info) { return std::string(info.param.Name); });

TEST_F(LinkTest, WrongLengthLeavesTheRestForTheNextTurnRoundToDiscard) {
  Link->RequestKind = rqConfig;
  NextRequest();
  Bytes bad = GoodAnswer(Bytes(30, 1));
  Line.Incoming.assign(bad.begin(), bad.end());
  // One step takes the length byte, 31, and ends the answer there; the other 32 of the 33 bytes
  // stay in the receiver.
  Step();
  EXPECT_EQ(Link->LinkStatusChar, 'l');
  EXPECT_EQ(Line.Incoming.size(), bad.size() - 1);

  NextRequest();
  EXPECT_TRUE(Line.Incoming.empty());
  Deliver(GoodAnswer(ConfigPayload(1000, 800)));
  EXPECT_EQ(Link->LinkStatusChar, '*');
}

TEST_F(LinkTest, TurnRoundWaitsForTheTransmitterAndKeepsLaterBytes) {
  Step();
  Clock->Advance(2);
  for (int i = 0; i < 4; ++i) Step();
  Line.Empty = false;
  Line.Incoming = {0x99};  // our own echo, still during the request
  Step();
  EXPECT_EQ(Link->LinkState, lsTurning);
  EXPECT_FALSE(Host.QuitEnabled);

  // The step that finds the transmitter empty throws away what has come in so far and starts to
  // listen. Bytes put in after it belong to the answer.
  Line.Empty = true;
  Step();
  EXPECT_EQ(Link->LinkState, lsReceiving);
  EXPECT_TRUE(Line.Incoming.empty());
  EXPECT_EQ(Link->LinkStatusChar, 'R');

  Deliver(GoodAnswer(Bytes(12, 'A')));
  EXPECT_EQ(Link->LinkStatusChar, '*');
}

TEST_F(LinkTest, BusyTransmitterGetsTheSameByteAgain) {
  Step();
  Clock->Advance(2);
  Step();
  Line.Busy = true;
  // Two refused writes must not move the link on in its frame; otherwise bytes would be missing
  // from Sent at the end.
  Step();
  Step();
  Line.Busy = false;
  Step();
  Step();
  Step();
  EXPECT_EQ(Line.Sent, (Bytes{0x02, 0x00, 0x00, 0x00}));
  EXPECT_EQ(Link->LinkState, lsTurning);
}

TEST_F(LinkTest, QuitIsDisabledFromTheStartOfARequestUntilItLeft) {
  EXPECT_TRUE(Host.QuitEnabled);
  Step();
  EXPECT_FALSE(Host.QuitEnabled);
  Line.Empty = false;
  Clock->Advance(2);
  // Four steps send the request and two more wait in lsTurning, where quitting stays disabled
  // although the last byte has been handed over.
  for (int i = 0; i < 6; ++i) Step();
  EXPECT_EQ(Link->LinkState, lsTurning);
  EXPECT_FALSE(Host.QuitEnabled);
  Line.Empty = true;
  Step();
  EXPECT_TRUE(Host.QuitEnabled);
}

TEST_F(LinkTest, RtsIsOnWhileSendingAndOffOtherwise) {
  Step();
  EXPECT_TRUE(Line.Rts);
  NextRequest();
  EXPECT_FALSE(Line.Rts);
}

TEST_F(LinkTest, KavModeInvertsRts) {
  Relink({.Port = 1, .KavMode = true});
  // The fake starts with Rts false, so it is set first; otherwise the check after the step would
  // pass without the link having touched it.
  Line.Rts = true;
  Step();
  EXPECT_FALSE(Line.Rts);
  NextRequest();
  EXPECT_TRUE(Line.Rts);
}

// A line that takes no byte (a hung-up device refuses every write) or never
// reports its transmitter empty must not hold the request, and with it cmQuit,
// for ever, nor be offered its byte again without the loop sleeping.
struct StuckCase {
  const char* Name;
  bool Busy;
  bool Empty;
};

void PrintTo(const StuckCase& c, std::ostream* os) {
  *os << c.Name;
}

class StuckRequestTest : public LinkTest, public ::testing::WithParamInterface<StuckCase> {};

// Runs three attempts in a row on a line that stays stuck. Both cases must end 20 ticks after the
// start of the request, whether the first byte is never taken or all bytes go and the turn-round
// never comes.
TEST_P(StuckRequestTest, IsGivenUpAtTheAnswerTimeOutAndCountsAsOne) {
  Line.Busy = GetParam().Busy;
  Line.Empty = GetParam().Empty;
  int32_t givenUp = Now();
  for (int request = 1; request <= 3; ++request) {
    while (Link->LinkState == lsIdle) {
      Clock->Advance(1);
      Step();
    }
    // The quit key gets as long between two attempts as an attempt lasts.
    if (request > 1) {
      EXPECT_EQ(ElapsedTicks(Now(), givenUp), 21);
    }
    int32_t start = Link->LinkTick;
    while (Link->LinkState != lsIdle && ElapsedTicks(Now(), start) < 100) {
      // FrameIndex still at 0 after the two settling ticks means that the first byte was refused.
      // The link must then ask for a sleep, or the loop would spin on the same byte until the
      // time-out.
      if (Link->LinkState == lsSending && Link->FrameIndex == 0 &&
          ElapsedTicks(Now(), start) >= 2) {
        EXPECT_GT(Link->TicksUntilNextStep(Now()), 0);
      }
      Clock->Advance(1);
      Step();
      Step();
    }
    EXPECT_EQ(ElapsedTicks(Now(), start), 20);
    givenUp = Now();
    EXPECT_TRUE(Host.QuitEnabled);
    EXPECT_FALSE(Line.Rts);
    // The count goes 1, 2, 0: the third time-out takes the link offline and starts the count
    // afresh.
    EXPECT_EQ(Link->TimeoutCount, request % 3);
  }
  EXPECT_EQ(Link->LinkStatusChar, 'o');
  EXPECT_EQ(Link->RequestKind, rqIdentify);

  // Once the line works again, so does the link.
  Line.Busy = false;
  Line.Empty = true;
  Exchange(GoodAnswer(Bytes(12, 'A')));
  EXPECT_EQ(Link->LinkStatusChar, '*');
}

INSTANTIATE_TEST_SUITE_P(Line, StuckRequestTest,
                         ::testing::Values(StuckCase{"WritesRefused", true, true},
                                           StuckCase{"TransmitterNeverEmpties", false, false}),
                         [](const ::testing::TestParamInfo<StuckCase>& info) {
                           return std::string(info.param.Name);
                         });

TEST_F(LinkTest, TimeOutRepeatsTheRequestAndTheThirdGoesOffline) {
  Introduce();
  int updates = Host.UpdateCount;
  auto timeOut = [&] {
    NextRequest();
    // LinkTick still stands at the start of the request, so the 20 ticks include the settling and
    // the sending.
    int32_t start = Link->LinkTick;
    while (Link->LinkState == lsReceiving && ElapsedTicks(Now(), start) < 100) {
      Clock->Advance(1);
      Step();
    }
    EXPECT_EQ(ElapsedTicks(Now(), start), 20);
  };
  timeOut();
  EXPECT_EQ(Link->LinkStatusChar, 'R');
  EXPECT_EQ(Link->TimeoutCount, 1);
  EXPECT_EQ(Link->RequestKind, rqLive);

  // Good answers in between do not forgive a time-out.
  Exchange(GoodAnswer(LivePayload({})));
  timeOut();
  Exchange(GoodAnswer(LivePayload({})));
  EXPECT_EQ(Link->TimeoutCount, 2);
  // Taken just before the third time-out, so that the check below covers that round alone:
  // StateChanged is called once in it.
  int updatesBefore = Host.UpdateCount;
  timeOut();
  EXPECT_EQ(Link->LinkStatusChar, 'o');
  EXPECT_EQ(Link->RequestKind, rqIdentify);
  EXPECT_EQ(Link->TimeoutCount, 0);
  EXPECT_EQ(Host.UpdateCount, updatesBefore + 1);
  EXPECT_GT(Host.UpdateCount, updates);
}

// The system clock set back or forward, or a clock change, while an answer
// is awaited: the time-out still comes after its 20 ticks, not at once or never.
TEST_F(LinkTest, AStepOfTheWallClockMovesNoTimeOut) {
  Introduce();
  for (int32_t step : {-SecondsToTicks(3600), SecondsToTicks(3600), SecondsToTicks(23 * 3600)}) {
    SCOPED_TRACE(step);
    NextRequest();
    const int32_t start = Link->LinkTick;
    const int before = Link->TimeoutCount;
    Clock->Advance(5);
    Clock->StepWall(step);
    // Waits for the count to change, not to grow: over the three rounds it goes from 0 to 1, from
    // 1 to 2, and from 2 back to 0.
    while (Link->TimeoutCount == before && ElapsedTicks(Now(), start) < 100) {
      Step();
      if (Link->TimeoutCount == before) Clock->Advance(1);
    }
    EXPECT_EQ(ElapsedTicks(Now(), start), 20);
    Exchange(GoodAnswer(LivePayload({})));
  }
}

// The host hears each change once, whatever the status character does in
// between: refused and damaged answers come from a regulator that is there.
TEST_F(LinkTest, OnlineAndOfflineAreToldOnceEachTime) {
  auto timeOut = [&] {
    NextRequest();
    while (Link->LinkState == lsReceiving) {
      Clock->Advance(1);
      Step();
    }
  };
  auto timeOuts = [&](int n) {
    for (int i = 0; i < n; ++i) timeOut();
  };
  auto damaged = [](Bytes frame) {
    frame.back() ^= 0x01;
    return frame;
  };

  timeOuts(2);
  EXPECT_TRUE(Host.OnlineChanges.empty());
  timeOut();
  ASSERT_EQ(Link->LinkStatusChar, 'o');
  EXPECT_EQ(Host.OnlineChanges, std::vector<bool>{false});  // never online before

  Exchange(AnswerFrame(0x00, {}));
  ASSERT_EQ(Link->LinkStatusChar, 'a');
  Exchange(damaged(GoodAnswer(Bytes(12, 'A'))));
  ASSERT_EQ(Link->LinkStatusChar, 's');
  EXPECT_EQ(Host.OnlineChanges, std::vector<bool>{false});

  Introduce();
  Exchange(GoodAnswer(LivePayload({})));
  Exchange(damaged(GoodAnswer(LivePayload({}))));
  ASSERT_EQ(Link->LinkStatusChar, 's');
  Exchange(GoodAnswer(LivePayload({})));
  EXPECT_EQ(Host.OnlineChanges, (std::vector<bool>{false, true}));

  // Six time-outs reach the offline state twice, and the host still hears of it once.
  timeOuts(6);
  ASSERT_EQ(Link->LinkStatusChar, 'o');
  EXPECT_EQ(Host.OnlineChanges, (std::vector<bool>{false, true, false}));

  Exchange(GoodAnswer(Bytes(12, 'A')));
  // The configuration is asked for by now, and 13 body bytes are too few for one. The failed
  // answer brings neither a second online nor an offline.
  Exchange(GoodAnswer(Bytes(12, 'A')));
  EXPECT_EQ(Host.OnlineChanges, (std::vector<bool>{false, true, false, true}));
}

TEST_F(LinkTest, LaterBytesRestartTheAnswerTimeOut) {
  NextRequest();
  // At least two ticks of settling have passed already. Counted from the start of the request, the
  // time-out would come no later than 8 ticks after the bytes below, not 20.
  Clock->Advance(10);
  Bytes answer = GoodAnswer(Bytes(12, 'A'));
  Line.Incoming.assign(answer.begin(), answer.begin() + 3);
  for (int i = 0; i < 3; ++i) Step();
  int32_t lastByte = Now();
  while (Link->LinkState == lsReceiving && ElapsedTicks(Now(), lastByte) < 100) {
    Clock->Advance(1);
    Step();
  }
  EXPECT_EQ(ElapsedTicks(Now(), lastByte), 20);
  EXPECT_EQ(Link->TimeoutCount, 1);
}

TEST_F(LinkTest, AnswerOfTwoHundredFiftyFiveBodyBytesCompletes) {
  // The status and 254 payload bytes make 255, the largest length one byte can state. With the
  // length and the checksum the frame has 257 bytes, more than an eight-bit index can reach.
  Bytes answer = GoodAnswer(Bytes(254, 'x'));
  ASSERT_EQ(answer[0], 255);
  Exchange(answer);
  EXPECT_EQ(Link->LinkStatusChar, '*');
  EXPECT_EQ(Link->LinkState, lsIdle);
  // Too long for an identification, so it is asked again.
  EXPECT_EQ(Link->RequestKind, rqIdentify);
}

TEST_F(LinkTest, WithoutAPortNothingMoves) {
  Relink({.Port = 0});
  for (int i = 0; i < 50; ++i) {
    Clock->Advance(1);
    Step();
  }
  EXPECT_EQ(Link->LinkStatusChar, '?');
  EXPECT_TRUE(Line.Sent.empty());
  EXPECT_TRUE(Line.Ports.empty());
  // Without a port there is neither a time to wake at nor a descriptor to wait on, and -1 stands
  // for both.
  EXPECT_EQ(Link->MillisecondsUntilNextStep(Now()), -1);
  EXPECT_EQ(Link->Descriptor(), -1);
}

// Ports is filled by ReadByte and WriteByte of the fake line, so the loop below covers the bytes
// sent and the bytes fetched.
TEST_F(LinkTest, EveryLineOperationNamesThePortInUse) {
  Relink({.Port = 3});
  Exchange(GoodAnswer(Bytes(12, 'A')));
  ASSERT_FALSE(Line.Ports.empty());
  for (uint8_t p : Line.Ports) EXPECT_EQ(p, 3);
}

TEST_F(LinkTest, WakeUpComesWhenTheLinkNeedsTheNextStep) {
  EXPECT_EQ(Link->TicksUntilNextStep(Now()), 0);  // first request at once
  Step();
  EXPECT_EQ(Link->TicksUntilNextStep(Now()), 2);  // settling before the first byte
  Clock->Advance(2);
  Step();
  EXPECT_EQ(Link->TicksUntilNextStep(Now()), 0);  // sending
  for (int i = 0; i < 3; ++i) Step();
  ASSERT_EQ(Link->LinkState, lsTurning);
  Line.Empty = false;
  Line.MsUntilEmpty = 17;
  EXPECT_EQ(Link->MillisecondsUntilNextStep(Now()), 17);  // finer than a tick
  // A tick lasts about 55 ms, so 17 ms are rounded up to one tick; rounded down, the loop would
  // not sleep at all.
  EXPECT_EQ(Link->TicksUntilNextStep(Now()), 1);
  Line.Empty = true;
  Step();
  Clock->Advance(5);
  // Two ticks of settling and the five just passed leave 20 - 7 = 13.
  EXPECT_EQ(Link->TicksUntilNextStep(Now()),
            13);  // the answer time-out runs from the request's start
  EXPECT_EQ(Link->MillisecondsUntilNextStep(Now()), platform::TicksToMilliseconds(13));
  Deliver(GoodAnswer(Bytes(12, 'A')));
  Clock->Advance(4);
  // The next request starts 21 ticks after the last byte, and four of them are gone.
  EXPECT_EQ(Link->TicksUntilNextStep(Now()), 17);  // rest of the poll interval
  EXPECT_EQ(Link->Descriptor(), 7);
}

// An answer whose length is known is slept through: the loop wakes when its
// bytes should all be there at 1200 baud, then takes them one per step
// without sleeping in between, and the time-out still bounds the wait.
TEST_F(LinkTest, AfterTheLengthByteTheLinkSleepsUntilTheAnswerShouldBeComplete) {
  NextRequest();
  std::vector<uint8_t> answer = GoodAnswer(Bytes(12, 'A'));  // 15 bytes in all
  Line.Incoming.assign(answer.begin(), answer.begin() + 4);
  for (int i = 0; i < 4; ++i) {
    Step();
    EXPECT_EQ(Link->TicksUntilNextStep(Now()), 0) << "byte " << i;
  }
  EXPECT_TRUE(Link->AnswerBegun());
  Step();                                                 // the receiver is empty now
  EXPECT_EQ(Link->MillisecondsUntilNextStep(Now()), 92);  // 11 bytes of 10 bits at 1200 baud
  // Counted in ticks, the wait is still the whole time-out from the last byte; the shorter sleep
  // shows in the milliseconds alone.
  EXPECT_EQ(Link->TicksUntilNextStep(Now()), 20);
  Clock->Advance(19);
  // One tick of the time-out is left, about 55 ms, which is less than the 92 ms above and
  // therefore decides.
  EXPECT_EQ(Link->MillisecondsUntilNextStep(Now()), platform::TicksToMilliseconds(1));
  Line.Incoming.assign(answer.begin() + 4, answer.end());
  for (int i = 0; i < 11; ++i) Step();
  EXPECT_EQ(Link->LinkState, lsIdle);
  EXPECT_EQ(Link->LinkStatusChar, '*');
}

// The far end sends the first sent bytes of an answer, the length byte at
// the tick the link listens from and the others gapMs apart (0: at 1200
// baud), then falls silent; the loop sleeps as long as the link asks, as the
// station's does. The time-out and the pause count from the last byte that
// came, as when every byte woke the station.
class SleptAnswerTest : public LinkTest {
 protected:
  // Plays the far end and the sleeping loop together, in milliseconds since the link began to
  // listen. Byte 0 arrives at 0, so sent must be at least 1 and at most the size of the answer.
  // LastByte is set from the planned arrival, not from the tick at which the link reads the byte.
  void RunAnswer(const Bytes& answer, int sent, int32_t gapMs = 0) {
    NextRequest();
    auto arrival = [&](int i) {
      return gapMs > 0 ? i * gapMs : Line.MillisecondsForBytes(Link->Port, i);
    };
    const int32_t start = Now();
    LastByte = start + platform::MillisecondsToTicks(arrival(sent - 1));
    int32_t ms = 0;
    int delivered = 0;
    // The bound only ends a run that hangs. It has to exceed the slowest answer used here: 256
    // gaps of nine ticks, about 127 seconds.
    while (Link->LinkState == lsReceiving && ms < 200000) {
      while (delivered < sent && arrival(delivered) <= ms)
        Line.Incoming.push_back(answer[static_cast<size_t>(delivered++)]);
      Clock->Set(start + platform::MillisecondsToTicks(ms));
      // Steps on at the same tick until the link asks for a sleep, as it takes one byte per step
      // and several may have come in meanwhile.
      do Step();
      while (Link->LinkState == lsReceiving && Link->TicksUntilNextStep(Now()) == 0);
      // At least one millisecond is added, so that a wait of 0 or -1 cannot stop the time or turn
      // it back.
      ms += std::max(1, Link->MillisecondsUntilNextStep(Now()));
    }
  }
  const Bytes Longest = GoodAnswer(Bytes(254, 'x'));  // 257 bytes, 2.1 s on the wire
  int32_t LastByte = 0;
};

class StoppedAnswerTest : public SleptAnswerTest, public ::testing::WithParamInterface<int> {};

TEST_P(StoppedAnswerTest, TimesOutTwentyTicksAfterItsLastByte) {
  RunAnswer(Longest, GetParam());
  EXPECT_EQ(Link->TimeoutCount, 1);
  EXPECT_EQ(ElapsedTicks(Now(), LastByte), 20);
}

// From the length byte alone to an answer that lacks nothing but its checksum, the 257th byte.
INSTANTIATE_TEST_SUITE_P(BytesSent, StoppedAnswerTest, ::testing::Values(1, 2, 40, 130, 200, 256));

TEST_F(SleptAnswerTest, TheNextRequestBeginsTwentyThreeTicksAfterTheLastByte) {
  RunAnswer(Longest, 257);
  ASSERT_EQ(Link->LinkStatusChar, '*');
  Line.Sent.clear();
  while (Line.Sent.empty() && ElapsedTicks(Now(), LastByte) < 100) {
    if (Link->TicksUntilNextStep(Now()) > 0) Clock->Advance(1);
    Step();
  }
  // The pause ends with the 21st tick, and two ticks of settling follow before the first byte: 21
  // + 2 = 23.
  EXPECT_EQ(ElapsedTicks(Now(), LastByte), 23);
}

// Nine ticks between bytes is slow, but under half the time-out: such an
// answer is waited for to its end.
TEST_F(SleptAnswerTest, AnAnswerSentSlowlyIsNotGivenUp) {
  RunAnswer(Longest, static_cast<int>(Longest.size()), platform::TicksToMilliseconds(9));
  EXPECT_EQ(Link->TimeoutCount, 0);
  EXPECT_EQ(Link->LinkStatusChar, '*');
}

TEST_F(LinkTest, GoodAnswerWaitsUndecodedWhileFilesAreNotAllowed) {
  Introduce();
  uint16_t m = MonthOf(2024, 5);
  Host.Files = false;
  Exchange(GoodAnswer(LivePayload({.Current = m, .CurrentRecords = 3})));
  EXPECT_EQ(Link->LinkState, lsDecoding);
  EXPECT_TRUE(Host.LiveTexts.empty());
  EXPECT_EQ(Cache.OpenMonths, nullptr);
  // A hundred ticks are well past both the time-out and the pause, yet neither may end the wait:
  // the answer is complete and would be lost.
  for (int i = 0; i < 100; ++i) {
    Clock->Advance(1);
    Step();
  }
  EXPECT_EQ(Link->LinkState, lsDecoding);
  EXPECT_GT(Link->TicksUntilNextStep(Now()), 0);

  Host.Files = true;
  Step();
  EXPECT_EQ(Link->LinkState, lsIdle);
  EXPECT_EQ(Host.LiveTexts.size(), 10u);
  EXPECT_NE(Cache.FindMonth(m), nullptr);
  EXPECT_EQ(Link->RequestKind, rqRecords);
}

TEST_F(LinkTest, StepsDuringTheDecodersBoxLeaveTheFrameAlone) {
  Introduce();
  uint16_t m = MonthOf(2024, 6);
  Cache.AcquireMonth(m);
  // With 3070 records in place, the live answer leaves the last five to be fetched, and storing
  // those makes the month full.
  TMonthData* data = Cache.FindMonth(m);
  while (data->Count < 3070) data->Append(kFillerRec);
  Exchange(GoodAnswer(LivePayload({.Current = m, .CurrentRecords = 3075})));
  ASSERT_EQ(Link->RequestKind, rqRecords);

  Bytes sentDuringBox;
  // Called from inside the Step that is decoding the records, so the Steps in here are nested in
  // it. Sixty ticks would be enough for a new request to start, which would overwrite the state
  // and the frame the outer Step still works with.
  Host.OnMonthFull = [&] {
    for (int i = 0; i < 60; ++i) {
      Clock->Advance(1);
      Step();
    }
    sentDuringBox = Line.Sent;
    EXPECT_EQ(Link->LinkState, lsDecoding);
  };
  NextRequest();
  // Removes the bytes of the records request, so that what the callback copies can only have been
  // sent during the box.
  Line.Sent.clear();
  Deliver(GoodAnswer(RecordsPayload(3070, 5)));
  EXPECT_EQ(Host.FullMonths.size(), 1u);
  EXPECT_TRUE(sentDuringBox.empty());
  EXPECT_EQ(Link->LinkState, lsIdle);
}
