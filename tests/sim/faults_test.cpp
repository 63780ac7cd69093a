/*
 * Runs a fixed valid frame through FaultInjector and checks which fault each answer gets and what
 * it does to the bytes. Sequence() gives the faults of a whole run for one set of settings, which
 * lets the tests compare seeds and time windows. Apply changes the frame in place, so each call is
 * given a fresh copy.
 */
#include "sim/faults.h"

#include <gtest/gtest.h>

#include "sim/protocol.h"

namespace sim {
namespace {

const std::vector<uint8_t> kLiveFrame = MakeFrame(kStatusAnswered, std::vector<uint8_t>(35, 7));

// The answers are one second apart, in microseconds; the silence test relies on that spacing.
std::vector<Fault> Sequence(const FaultSettings& settings, int answers) {
  FaultInjector faults(settings);
  std::vector<Fault> out;
  for (int i = 0; i < answers; ++i) {
    std::vector<uint8_t> frame = kLiveFrame;
    out.push_back(faults.Apply(frame, i * 1'000'000));
  }
  return out;
}

// Leaves out the length byte in front and the checksum at the end. The frame must hold at least
// these two bytes, so a dropped one cannot be passed.
bool ChecksumRight(const std::vector<uint8_t>& frame) {
  return BodySum(std::vector<uint8_t>(frame.begin() + 1, frame.end() - 1)) == frame.back();
}

TEST(FaultInjectorTest, TheSameSeedGivesTheSameFaults) {
  FaultSettings settings;
  settings.DropPercent = 10;
  settings.GarblePercent = 10;
  settings.RefusePercent = 10;
  settings.BadLengthPercent = 10;
  settings.Seed = 42;
  const std::vector<Fault> first = Sequence(settings, 200);
  EXPECT_EQ(first, Sequence(settings, 200));
  settings.Seed = 43;
  EXPECT_NE(first, Sequence(settings, 200));
  for (Fault f : {Fault::Drop, Fault::Garble, Fault::Refuse, Fault::BadLength, Fault::None}) {
    EXPECT_NE(std::find(first.begin(), first.end(), f), first.end()) << FaultName(f);
  }
}

// Neighbouring seeds must not replay each other's faults a draw apart: with
// equal percentages that would put the faults on the same answers.
TEST(FaultInjectorTest, NeighbouringSeedsSpoilDifferentAnswers) {
  FaultSettings settings;
  settings.DropPercent = 5;
  settings.GarblePercent = 5;
  settings.RefusePercent = 5;
  settings.BadLengthPercent = 5;
  settings.Seed = 11;
  const std::vector<Fault> eleven = Sequence(settings, 1000);
  settings.Seed = 12;
  const std::vector<Fault> twelve = Sequence(settings, 1000);
  int faulty = 0, both = 0;
  for (size_t i = 0; i < eleven.size(); ++i) {
    if (eleven[i] == Fault::None) continue;
    ++faulty;
    if (twelve[i] != Fault::None) ++both;
  }
  // Four faults at 5 percent spoil roughly 200 of 1000 answers. Unrelated seeds would share about
  // a fifth of those, some 40, far below half. Without this minimum, a run with few faults would
  // prove little.
  ASSERT_GT(faulty, 100);
  EXPECT_LT(both, faulty / 2);
}

TEST(FaultInjectorTest, EachFaultSpoilsTheFrameItsOwnWay) {
  struct Case {
    int FaultSettings::*Percent;
    Fault Expected;
  };
  const Case cases[] = {{&FaultSettings::DropPercent, Fault::Drop},
                        {&FaultSettings::RefusePercent, Fault::Refuse},
                        {&FaultSettings::BadLengthPercent, Fault::BadLength},
                        {&FaultSettings::GarblePercent, Fault::Garble}};
  for (const Case& c : cases) {
    SCOPED_TRACE(FaultName(c.Expected));
    FaultSettings settings;
    // At 100 percent the fault is certain, and the other percentages keep their defaults.
    settings.*c.Percent = 100;
    FaultInjector faults(settings);
    for (int i = 0; i < 20; ++i) {
      std::vector<uint8_t> frame = kLiveFrame;
      ASSERT_EQ(faults.Apply(frame, 0), c.Expected);
      switch (c.Expected) {
        case Fault::Drop:
          EXPECT_TRUE(frame.empty());
          break;
        // A refusal is still a well-formed frame: only its status tells it from an answer.
        case Fault::Refuse:
          EXPECT_EQ(frame[1], kStatusRefused);
          EXPECT_TRUE(ChecksumRight(frame));
          break;
        // Only the length byte is off, by one either way; no byte is added or removed.
        case Fault::BadLength:
          EXPECT_EQ(std::abs(frame[0] - kLiveFrame[0]), 1);
          EXPECT_EQ(frame.size(), kLiveFrame.size());
          break;
        default:
          EXPECT_EQ(frame[0], kLiveFrame[0]);
          EXPECT_FALSE(ChecksumRight(frame));
          break;
      }
    }
  }
}

// The start belongs to the window and the end does not: from 5 s for 3 s silences answers 5, 6 and
// 7, and answer 8 is normal again.
TEST(FaultInjectorTest, SilenceAnswersNothingOnlyWithinItsWindow) {
  FaultSettings settings;
  settings.SilenceAtMicros = 5'000'000;
  settings.SilenceMicros = 3'000'000;
  const std::vector<Fault> got = Sequence(settings, 10);
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(got[i], i >= 5 && i < 8 ? Fault::Silence : Fault::None) << i;
  }
}

}  // namespace
}  // namespace sim
