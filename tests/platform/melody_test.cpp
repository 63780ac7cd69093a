// Note numbers to frequencies, and what reaches the tone backend.

#include "platform/melody.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/tone.h"

namespace {

struct HertzCase {
  int16_t Base;
  uint8_t Note;
  uint32_t Hertz;
};

TEST(NoteHertz, SemitonesAbove440RoundedToWholeHertz) {
  const HertzCase cases[] = {
      {0, 0, 440},
      {0, 10, 784},
      {0, 14, 988},
      {0, 17, 1175},
      {0, 22, 1568},
      {-12, 10, 392},
      {-12, 0, 220},
      {12, 0, 880},
      {-3, 0, 370},
      // The edges of hearing: 21 Hz and 19912 Hz still sound, 19 Hz and 21096 Hz do not.
      {-53, 0, 21},
      {-54, 0, 0},
      {0, 66, 19912},
      {0, 67, 0},
      // Far outside: a rest, not a wrapped or infinite number.
      {0, 255, 0},
      {-32768, 0, 0},
      {32767, 255, 0},
      {-300, 200, 0},
  };
  for (const HertzCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "base " << c.Base << " note " << int(c.Note));
    EXPECT_EQ(NoteHertz(c.Base, c.Note), c.Hertz);
  }
}

class PlayMelodyTest : public testing::Test {
 protected:
  void SetUp() override { platform::InstallToneBackend(&tones_); }
  void TearDown() override { platform::InstallToneBackend(nullptr); }

  std::vector<uint32_t> Hertz() const {
    std::vector<uint32_t> out;
    for (const platform::TNote& note : tones_.Notes) out.push_back(note.Hertz);
    return out;
  }
  uint32_t TotalMs() const {
    uint32_t total = 0;
    for (const platform::TNote& note : tones_.Notes) total += note.Milliseconds;
    return total;
  }

  platform::TRecordingTones tones_;
};

TEST_F(PlayMelodyTest, NewRecordMelodyPlaysFourNotesOf100Ms) {
  PlayMelody(0, kNewRecordMelody, kMelodyNoteMs);
  EXPECT_EQ(Hertz(), (std::vector<uint32_t>{784, 988, 1175, 1568}));
  for (const platform::TNote& note : tones_.Notes) EXPECT_EQ(note.Milliseconds, 100u);
  EXPECT_EQ(TotalMs(), 400u);
  EXPECT_EQ(tones_.Melodies, 1);
}

TEST_F(PlayMelodyTest, LowerBasePlaysAnOctaveLower) {
  PlayMelody(-12, kDeviceRecordMelody, 100);
  EXPECT_EQ(Hertz(), (std::vector<uint32_t>{784, 587, 494, 392}));
}

TEST_F(PlayMelodyTest, EmptyMelodyPlaysNoNote) {
  PlayMelody(0, "", 100);
  EXPECT_TRUE(tones_.Notes.empty());
  EXPECT_EQ(TotalMs(), 0u);
}

// A note nobody can hear keeps its place in time: the notes after it come
// when they would have, and nothing divides by a frequency of zero.
TEST_F(PlayMelodyTest, UnplayableNoteIsARestOfItsLength) {
  PlayMelody(0, std::string("\x0A\xFF\x0E", 3), 100);
  ASSERT_EQ(tones_.Notes.size(), 3u);
  EXPECT_EQ(Hertz(), (std::vector<uint32_t>{784, 0, 988}));
  EXPECT_EQ(tones_.Notes[1].Milliseconds, 100u);
  EXPECT_EQ(TotalMs(), 300u);
}

}  // namespace
