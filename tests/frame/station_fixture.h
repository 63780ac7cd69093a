#pragma once
// The station's application on the test backend, a fake clock and a line
// that takes every byte and never answers, in a fresh temporary directory.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "frame/monitor_app.h"
#include "link/serial_line.h"
#include "platform/clock.h"
#include "platform/ticks.h"
#include "tv/core/desktop.h"
#include "tv/core/program.h"
#include "tv/testing/test_backend.h"

class TSilentLine : public TSerialLine {
 public:
  bool ReadByte(uint8_t, uint16_t, uint8_t&) override { return false; }
  bool WriteByte(uint8_t, uint16_t, uint8_t b) override {
    Written.push_back(b);
    return true;
  }
  bool TransmitterEmpty(uint8_t) override { return true; }
  bool CtsActive(uint8_t) override { return Cts; }
  void RtsOn(uint8_t) override {}
  void RtsOff(uint8_t) override {}
  int32_t MillisecondsUntilTransmitterEmpty(uint8_t) override { return 0; }
  int Descriptor(uint8_t) override { return kFd; }

  // Only recorded by the test backend, never polled.
  static constexpr int kFd = 4242;
  bool Cts = false;
  std::vector<uint8_t> Written;
};

// Whether the question about a month that cannot be written is on the screen.
inline bool QuestionShown(tv::TTestBackend& backend) {
  for (int y = 0; y < backend.Size().Y; ++y) {
    if (backend.Row(y).find("Chyba zapisu !") != std::string::npos) return true;
  }
  return false;
}

// The "Zrusit" button of the centred question box.
inline void ClickGiveUp(tv::TTestBackend& backend) {
  tv::TRect desk = tv::TProgram::DeskTop->GetBounds();
  backend.PushClick(desk.A.X + (desk.Width() - 50) / 2 + 30,
                    desk.A.Y + (desk.Height() - 7) / 2 + 4);
}

// The tick at which the clock first shows second.
inline int32_t TickOfSecond(int32_t second) {
  return platform::FirstTickOfSecond(second);
}

// What a station test starts from and leaves behind: a fresh temporary
// directory as the current one, a fresh process's command set (it outlives
// an application) and the test backend installed. The application must be
// gone before it ends.
class TStationSurroundings {
 public:
  explicit TStationSurroundings(tv::TTestBackend& backend) {
    char pattern[] = "/tmp/station_test_XXXXXX";
    if (mkdtemp(pattern) == nullptr) ADD_FAILURE() << "no temporary directory";
    dir_ = pattern;
    old_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
    tv::TCommandSet all;
    for (uint16_t command = 0; command < 256; ++command) all += command;
    tv::TView::SetCommands(all);
    tv::InstallBackend(&backend);
  }
  ~TStationSurroundings() {
    tv::InstallBackend(nullptr);
    std::filesystem::current_path(old_);
    std::filesystem::remove_all(dir_);
  }
  TStationSurroundings(const TStationSurroundings&) = delete;
  TStationSurroundings& operator=(const TStationSurroundings&) = delete;

 private:
  std::filesystem::path dir_;
  std::filesystem::path old_;
};

template <class App = TMonitorApp>
class StationTestBase : public ::testing::Test {
 protected:
  void SetUp() override { surroundings_.emplace(backend); }
  void TearDown() override {
    app.reset();
    surroundings_.reset();
  }
  // Builds the application as the main routine does.
  void Start() {
    app = std::make_unique<App>(line, settings);
    app->TerminationProbe = [this] { return signal; };
    app->SetSaverTimeout(saverSeconds);
    app->BuildMainWindow();
  }

  // As the command line would choose them; the month files in the test's directory.
  TStationSettings settings;
  uint16_t saverSeconds = 600;

  platform::ScopedFakeClock clock{TickOfSecond(10 * 3600)};
  tv::TTestBackend backend;
  TSilentLine line;
  std::unique_ptr<App> app;
  int signal = 0;

 private:
  std::optional<TStationSurroundings> surroundings_;
};
