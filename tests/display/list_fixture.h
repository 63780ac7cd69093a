#pragma once
// The station's application on the test backend (fake clock, silent line, a
// fresh directory) with a window of our own on the desktop: the lists under
// test, their scroll bars and the caption label, reading their months from
// the application's cache as they do in the station.

#include <initializer_list>
#include <memory>
#include <string>

#include "display/live_text.h"
#include "frame/station_fixture.h"
#include "platform/tone.h"
#include "store/month_data.h"
#include "tv/controls/scroll_bar.h"
#include "tv/controls/window.h"
#include "tv/core/desktop.h"

// January 2027.
inline constexpr MonthIndex kJan = 2027 * 12;

inline constexpr uint16_t Minute(int day, int hour, int minute) {
  return static_cast<uint16_t>(day * 1440 + hour * 60 + minute);
}

class ListTest : public StationTestBase<> {
 protected:
  void SetUp() override {
    StationTestBase<>::SetUp();
    platform::InstallToneBackend(&tones);
    app = std::make_unique<TMonitorApp>(line, settings);
    window = new tv::TWindow(tv::TRect(0, 0, 70, 20), "", tv::wnNoNumber);
    tv::TProgram::DeskTop->Insert(window);
  }
  void TearDown() override {
    StationTestBase<>::TearDown();
    platform::InstallToneBackend(nullptr);
  }
  // Opens month as a holder would and appends records of the given minutes.
  TMonthData& Open(MonthIndex month, std::initializer_list<uint16_t> minutes = {},
                   uint16_t value1 = 100, uint16_t value2 = 40) {
    app->Cache.AcquireMonth(month);
    TMonthData& data = *app->Cache.FindMonth(month);
    for (uint16_t m : minutes) data.Append({m, value1, value2});
    return data;
  }
  // Records every quarter hour from day 1 at 00:15 on.
  static void AppendQuarters(TMonthData& data, int count) {
    for (int i = 1; i <= count; ++i) data.Append({static_cast<uint16_t>(1440 + 15 * i), 1, 2});
  }
  tv::TScrollBar* AddBar(const tv::TRect& bounds) {
    auto* bar = new tv::TScrollBar(bounds);
    window->Insert(bar);
    return bar;
  }
  TLiveText* AddCaption(uint16_t id) {
    auto* label = new TLiveText(tv::TRect(2, 1, 18, 2), "", id);
    window->Insert(label);
    return label;
  }
  void Flush() {
    app->Redraw();
    app->Flush();
  }
  // w cells of row y of the window's interior, from column x.
  std::string WindowText(int x, int y, int w) {
    const tv::TPoint at = window->MakeGlobal({x, y});
    return backend.Text(at.X, at.Y, w);
  }
  static bool Enabled(uint16_t command) { return tv::TView::CommandEnabled(command); }

  platform::TRecordingTones tones;
  tv::TWindow* window = nullptr;
};
