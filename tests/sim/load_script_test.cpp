#include "sim/load_script.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/civil_time.h"
#include "sim/regulator.h"

namespace sim {
namespace {

struct BadLine {
  const char* Text;
  const char* Error;  // the start of the message
};

TEST(LoadScriptTest, ALineItCannotTakeIsNamedByItsNumber) {
  const BadLine cases[] = {
      {"10 stage 2\nx load 5", "line 2: 'x' is not a time"},
      {"-1 load 5", "line 1: '-1' is not a time"},
      {"1.5 load 5", "line 1: '1.5' is not a time"},
      {"0 stage 256", "line 1: expected"},
      {"0 load", "line 1: expected"},
      {"0 load -3", "line 1: expected"},
      {"# heading\n\n0 ramp 1 2", "line 3: expected"},
      {"0 ramp 1 2 0", "line 1: expected"},
      {"0 shed 2", "line 1: expected"},
  };
  for (const BadLine& c : cases) {
    LoadScript script;
    std::string error;
    EXPECT_FALSE(script.Parse(c.Text, error)) << c.Text;
    EXPECT_EQ(error.rfind(c.Error, 0), 0u) << c.Text << " gave: " << error;
  }
}

TEST(LoadScriptTest, LoadsHoldRampsRiseAndStagesFollowTheirTimes) {
  LoadScript script;
  std::string error;
  ASSERT_TRUE(
      script.Parse("# a stage and a rising load\n"
                   "100 ramp 200 500 300   # three minutes up\n"
                   "30 load 200\n"
                   "60 stage 2\n"
                   "500 stage 0\n",
                   error))
      << error;
  EXPECT_EQ(script.LoadAt(29), std::nullopt);
  EXPECT_EQ(script.StageAt(59), std::nullopt);
  EXPECT_EQ(script.LoadAt(30), 200.0);
  EXPECT_EQ(script.LoadAt(100), 200.0);
  EXPECT_EQ(script.LoadAt(250), 350.0);
  EXPECT_EQ(script.LoadAt(400), 500.0);
  EXPECT_EQ(script.LoadAt(100000), 500.0);
  EXPECT_EQ(script.StageAt(60), 2);
  EXPECT_EQ(script.StageAt(499), 2);
  EXPECT_EQ(script.StageAt(500), 0);
}

uint16_t Word(const std::vector<uint8_t>& p, size_t at) {
  return static_cast<uint16_t>(p[at] | (p[at + 1] << 8));
}

// The live answers follow the script, and their average is that of the
// quarter hour so far, so that a rise within it is seen heading past a
// level while the quarter hour has time left.
TEST(LoadScriptTest, TheLiveAnswersFollowTheScriptConsistently) {
  auto script = std::make_shared<LoadScript>();
  std::string error;
  ASSERT_TRUE(script->Parse("0 load 200\n0 stage 1\n300 ramp 200 600 150\n450 stage 3\n", error));
  RegulatorSettings settings;
  settings.Script = script;
  const int64_t start = *ParseCivil("2027-03-10 14:00");
  Regulator r(settings, start);
  struct Expect {
    int At;
    uint16_t Power;
    uint16_t Average;
    uint8_t Stage;
  };
  // The average is of the 15-second samples so far: at 375 s twenty of
  // 200 kW and the ramp's 240, 280, 320, 360, 400 (5600 / 25); at 450 s five
  // more up to 600 (8200 / 30); at 600 s ten more of 600 (14200 / 40).
  for (const Expect& e :
       {Expect{0, 200, 200, 1}, Expect{300, 200, 200, 1}, Expect{375, 400, 224, 1},
        Expect{450, 600, 273, 3}, Expect{600, 600, 355, 3}}) {
    r.AdvanceTo(start + e.At);
    const std::vector<uint8_t> live = r.LivePayload();
    SCOPED_TRACE(e.At);
    EXPECT_EQ(Word(live, 5), e.At);
    EXPECT_EQ(Word(live, 7), e.Power);
    EXPECT_EQ(Word(live, 9), e.Average);
    EXPECT_EQ(live[11], e.Stage);
  }
  // The quarter hour's record is the same average over all of it: twenty
  // more of 600 (26200 / 60).
  r.AdvanceTo(start + 900);
  EXPECT_EQ(r.Current().Recs.back().Value1, 437);
}

}  // namespace
}  // namespace sim
