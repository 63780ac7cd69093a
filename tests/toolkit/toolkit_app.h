#pragma once
// A plain toolkit application on the test backend, for the boxes.

#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "tv/core/application.h"
#include "tv/testing/test_backend.h"

class ToolkitAppTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tv::InstallBackend(&backend);
    app = std::make_unique<tv::TApplication>();
  }
  void TearDown() override {
    app.reset();
    tv::InstallBackend(nullptr);
  }

  // Runs f on the screen once the box waits for input, then feeds it keys.
  void WhenShown(std::function<void()> look, std::initializer_list<uint16_t> keys) {
    std::vector<uint16_t> script(keys);
    backend.WhenEmpty = [this, look, script, done = false]() mutable {
      if (done) return;
      done = true;
      if (look) look();
      for (uint16_t key : script) backend.PushKey(key);
    };
  }

  // w cells of row y from column x as code page 437 bytes, one per column,
  // so that positions in the string are columns on the screen.
  std::string Cells(int x, int y, int w) const {
    std::string cells;
    for (int i = 0; i < w; ++i) cells += static_cast<char>(backend.Char(x + i, y));
    return cells;
  }

  platform::ScopedFakeClock clock{100000};
  tv::TTestBackend backend;
  std::unique_ptr<tv::TApplication> app;
};
