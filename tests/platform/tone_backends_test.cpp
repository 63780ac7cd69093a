// The sound backends without a sound device: the samples of the square
// wave, the player's thread and its one waiting place, the bell's pacing and
// the choice between them.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/alsa_tones.h"
#include "platform/bell_tones.h"
#include "platform/sound_choice.h"
#include "platform/square_wave.h"
#include "platform/tone_player.h"

namespace platform {
namespace {

// Sign changes between neighbouring samples.
int Edges(const std::vector<int16_t>& samples) {
  int edges = 0;
  for (size_t i = 1; i < samples.size(); ++i) edges += (samples[i] > 0) != (samples[i - 1] > 0);
  return edges;
}

TEST(SquareWave, EachNoteItsLengthAtItsFrequency) {
  const std::vector<int16_t> wave = SquareWave({{440, 100}, {880, 50}}, 48000, 1000);
  ASSERT_EQ(wave.size(), 4800u + 2400u);
  for (int16_t s : wave) ASSERT_TRUE(s == 1000 || s == -1000) << s;
  const std::vector<int16_t> first(wave.begin(), wave.begin() + 4800);
  const std::vector<int16_t> second(wave.begin() + 4800, wave.end());
  // 440 Hz for 0.1 s: 44 periods, 88 half periods, 87 edges inside the note.
  EXPECT_EQ(Edges(first), 87);
  EXPECT_EQ(Edges(second), 87);
  EXPECT_EQ(first.front(), 1000) << "a note starts high";
  EXPECT_EQ(second.front(), 1000);
  // Both halves of a period are equally long, to the sample.
  EXPECT_EQ(std::count(first.begin(), first.end(), 1000), 2400);
}

TEST(SquareWave, RestsAndUnplayableNotesAreSilenceOfTheirLength) {
  const std::vector<int16_t> wave = SquareWave({{0, 10}, {30000, 10}, {1000, 0}, {500, 10}}, 8000, 100);
  ASSERT_EQ(wave.size(), 240u);
  for (size_t i = 0; i < 160; ++i) ASSERT_EQ(wave[i], 0) << i;
  EXPECT_EQ(wave[160], 100);
  EXPECT_TRUE(SquareWave({}, 8000, 100).empty());
}

// Holds the first write until the test lets it go, and counts the samples of
// each melody (a melody ends with Drain).
class GatedSink : public TSampleSink {
 public:
  struct Shared {
    std::mutex Mutex;
    std::condition_variable Changed;
    bool Writing = false;
    bool Open = false;
    size_t Current = 0;
    std::vector<size_t> Melodies;
  };
  explicit GatedSink(Shared& shared) : s_(shared) {}
  unsigned Rate() const override { return 1000; }
  bool Write(const int16_t*, size_t count, const std::atomic<bool>&) override {
    std::unique_lock<std::mutex> lock(s_.Mutex);
    s_.Writing = true;
    s_.Changed.notify_all();
    s_.Changed.wait(lock, [this] { return s_.Open; });
    s_.Current += count;
    return true;
  }
  void Drain(const std::atomic<bool>&) override {
    std::lock_guard<std::mutex> lock(s_.Mutex);
    s_.Melodies.push_back(s_.Current);
    s_.Current = 0;
    s_.Changed.notify_all();
  }

 private:
  Shared& s_;
};

TEST(TonePlayer, PlayReturnsAtOnceAndTheNewestMelodyWaits) {
  GatedSink::Shared shared;
  auto player = std::make_unique<TTonePlayer>(std::make_unique<GatedSink>(shared));
  player->Play({{440, 10}});
  {
    std::unique_lock<std::mutex> lock(shared.Mutex);
    ASSERT_TRUE(shared.Changed.wait_for(lock, std::chrono::seconds(5), [&] { return shared.Writing; }));
  }
  // The first melody is stuck in the device; these calls must not wait for it.
  player->Play({{440, 20}});
  player->Play({{440, 30}});
  player->Play({});
  {
    std::unique_lock<std::mutex> lock(shared.Mutex);
    shared.Open = true;
    shared.Changed.notify_all();
    ASSERT_TRUE(shared.Changed.wait_for(lock, std::chrono::seconds(5),
                                        [&] { return shared.Melodies.size() == 2; }));
    EXPECT_EQ(shared.Melodies, (std::vector<size_t>{10, 30})) << "the one in between was replaced, the empty one ignored";
  }
  player.reset();
  EXPECT_EQ(shared.Melodies.size(), 2u);
}

TEST(BellTones, OneRingPerMelodyAndNoneWhileTheLastWouldStillSound) {
  int rings = 0;
  int64_t now = 1000;
  TBellTones bell([&] { ++rings; }, [&] { return now; });
  const std::vector<TNote> melody = {{784, 100}, {988, 100}};
  bell.Play(melody);
  EXPECT_EQ(rings, 1);
  now += 150;
  bell.Play(melody);
  EXPECT_EQ(rings, 1) << "the first melody lasts 200 ms";
  now += 50;
  bell.Play(melody);
  EXPECT_EQ(rings, 2);
  now += 1000;
  bell.Play({});
  bell.Play({{0, 100}});
  EXPECT_EQ(rings, 2) << "silence rings nothing";
}

class FakeDevice : public TToneBackend {
 public:
  explicit FakeDevice(int& played) : played_(played) {}
  void Play(const std::vector<TNote>&) override { ++played_; }

 private:
  int& played_;
};

// The device is looked for at the first melody, not when the backend is
// chosen, and only once; "off" and "bell" never look for it.
TEST(ChooseToneBackend, SettingDeviceAndBell) {
  struct Case {
    const char* Setting;
    bool DeviceOpens;
    bool DeviceTried;
    const char* Expected;  // "device", "bell" or "none"
  };
  const Case cases[] = {
      {nullptr, true, true, "device"}, {nullptr, false, true, "bell"},
      {"", false, true, "bell"},       {"on", true, true, "device"},
      {"off", true, false, "none"},    {"OFF", true, false, "none"},
      {"bell", true, false, "bell"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Setting != nullptr ? c.Setting : "(unset)");
    int tries = 0;
    int played = 0;
    int rings = 0;
    std::unique_ptr<TToneBackend> chosen = ChooseToneBackend(
        c.Setting,
        [&]() -> std::unique_ptr<TToneBackend> {
          ++tries;
          if (!c.DeviceOpens) return nullptr;
          return std::make_unique<FakeDevice>(played);
        },
        [&] { ++rings; });
    EXPECT_EQ(tries, 0) << "nothing is opened before a melody plays";
    const std::string expected = c.Expected;
    if (expected == "none") {
      EXPECT_EQ(chosen, nullptr);
      continue;
    }
    ASSERT_NE(chosen, nullptr);
    chosen->Play({{784, 100}});
    chosen->Play({{988, 100}});
    EXPECT_EQ(tries, c.DeviceTried ? 1 : 0);
    if (expected == "device") {
      EXPECT_EQ(played, 2);
      EXPECT_EQ(rings, 0);
    } else {
      EXPECT_EQ(rings, 1) << "the bell rings (the second melody comes while the first would sound)";
    }
  }
}

// No machine has a sound device of this name: the station rings the bell,
// and ALSA prints nothing on the screen.
TEST(ChooseToneBackend, DeviceThatCannotBeOpenedFallsBackToTheBell) {
  testing::internal::CaptureStderr();
  EXPECT_EQ(OpenAlsaTones("mdstation_no_such_device"), nullptr);
  int rings = 0;
  std::unique_ptr<TToneBackend> chosen = ChooseToneBackend(
      nullptr, [] { return OpenAlsaTones("mdstation_no_such_device"); }, [&] { ++rings; });
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  ASSERT_NE(chosen, nullptr);
  chosen->Play({{784, 100}});
  EXPECT_EQ(rings, 1);
}

// ALSA's file device takes samples like a sound card and keeps them in a
// file: the whole way to a device, on any machine.
TEST(AlsaTones, TheMelodyReachesTheDeviceAndAnEndingProgramStopsIt) {
  const std::string path = "/tmp/mdstation_tones_" + std::to_string(getpid()) + ".raw";
  std::remove(path.c_str());
  testing::internal::CaptureStderr();
  std::unique_ptr<TToneBackend> tones = OpenAlsaTones("file:FILE=" + path + ",FORMAT=raw");
  if (tones == nullptr) {
    testing::internal::GetCapturedStderr();
    GTEST_SKIP() << "built without ALSA";
  }
  const std::vector<TNote> melody = {{784, 100}, {0, 50}, {988, 100}};
  tones->Play(melody);
  const size_t expected = 48000 * 250 / 1000;
  std::vector<int16_t> got;
  for (int i = 0; i < 300 && got.size() < expected; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream file(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    got.assign(bytes.size() / 2, 0);
    std::memcpy(got.data(), bytes.data(), got.size() * 2);
  }
  ASSERT_EQ(got.size(), expected);
  ASSERT_GT(got[0], 0);
  EXPECT_EQ(got, SquareWave(melody, 48000, got[0]));

  tones->Play({{784, 5000}});
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const auto began = std::chrono::steady_clock::now();
  tones.reset();  // an ending program does not wait for the long note
  EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::milliseconds(500));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  std::remove(path.c_str());
}

}  // namespace
}  // namespace platform
