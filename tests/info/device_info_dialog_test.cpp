#include "info/device_info_dialog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frame/station_fixture.h"
#include "toolkit/commands.h"

namespace {

// The dialog's corner on the screen; the desktop starts on the top row.
constexpr int kLeft = 2;
constexpr int kTop = 2;

int KeyColumn(const std::string& key) {
  return static_cast<int>(
      std::string(" Tab Meranie  F5 Info  F6 Vyhodnotenie  F7 Zaznam  F8 Koniec ").find(key));
}

// A MonthStamp: MonthIndex in the high word, MinuteOfMonth in the low one.
uint32_t Stamp(int year, int month, int day, int hour, int minute) {
  return static_cast<uint32_t>(year * 12 + month - 1) << 16 |
         static_cast<uint32_t>(day * 1440 + hour * 60 + minute);
}

class DeviceInfoDialogTest : public StationTestBase<> {
 protected:
  // Starts the station with device as its last answers left it, its
  // configuration read, so that F5 is on.
  void StartConfigured() {
    Start();
    app->Station.Device = device;
    app->Link.RequestKind = rqLive;
    app->UpdateCommands();
  }

  // Opens the dialog with F5, keeps what it first shows (of each of its 19
  // rows the columns 3 to 39), then presses the keys that should close it.
  void OpenAndRead(std::vector<uint16_t> closing = {tv::kbEsc}) {
    backend.PushKey(tv::kbF5);
    // The second wait, after the dialog's first idle pass has announced the
    // changed command set to the status line.
    backend.WhenEmpty = [this, closing, waits = 0]() mutable {
      if (++waits != 2) return;
      app->Flush();
      for (int y = 0; y < 19; ++y) Rows.push_back(backend.Text(kLeft + 3, kTop + y, 36));
      Corner = backend.Text(kLeft, kTop, 3);
      Ok = backend.Text(kLeft + 17, kTop + 15, 7);
      InfoOnWhileOpen = tv::TView::CommandEnabled(cmInfo);
      F5Attr = backend.Attr(KeyColumn("F5"), 24);
      F6Attr = backend.Attr(KeyColumn("F6"), 24);
      for (uint16_t key : closing) backend.PushKey(key);
    };
    tv::PumpUntilIdle(*app);
    backend.WhenEmpty = nullptr;
  }

  const std::string& Line(int y) const { return Rows.at(static_cast<size_t>(y)); }

  TDeviceState device;
  std::vector<std::string> Rows;
  std::string Corner;
  std::string Ok;
  bool InfoOnWhileOpen = true;
  uint8_t F5Attr = 0;
  uint8_t F6Attr = 0;
};

TEST_F(DeviceInfoDialogTest, ShowsTheDecodedIdentificationAndConfigurationLineByLine) {
  device.Identification.DeviceIdText = "Regulator maxima RM-8";
  device.DeviceConfig.ResetTime = Stamp(2024, 3, 5, 6, 30);
  device.DeviceConfig.ConfigTime = Stamp(2024, 2, 28, 23, 59);
  device.DeviceConfig.StageCount = 8;
  device.DeviceConfig.ApplianceCount = 255;
  device.DeviceConfig.RegulatedPower[VT] = 65535;
  device.DeviceConfig.RegulatedPower[NT] = 250;
  StartConfigured();
  OpenAndRead();

  ASSERT_EQ(Rows.size(), 19u);
  EXPECT_EQ(Line(2), "Regulator maxima RM-8               ");
  EXPECT_EQ(Line(4), "Reset             : 05.03.2024 06:30");
  EXPECT_EQ(Line(6), "Konfiguracia      : 28.02.2024 23:59");
  EXPECT_EQ(Line(8), "Pocet regulacnych stupnov :     8   ");
  EXPECT_EQ(Line(10), "Pocet spotrebicov         :   255   ");
  EXPECT_EQ(Line(12), "Regulovany vykon       VT : 65535 kW");
  EXPECT_EQ(Line(13), "                       NT :   250 kW");
  for (int y : {1, 3, 5, 7, 9, 11, 14}) EXPECT_EQ(Line(y), std::string(36, ' ')) << y;
  // The frame, and OK centred on row 15 of the 42 columns: its 7-column face
  // from column 17, the title centred on it.
  EXPECT_EQ(Corner, "\u2554\u2550\u2550");
  EXPECT_EQ(Ok, "  OK   ");
}

TEST_F(DeviceInfoDialogTest, FiveIsOffWhileTheDialogIsOpenAndOnAgainAfterwards) {
  StartConfigured();
  OpenAndRead();
  EXPECT_FALSE(InfoOnWhileOpen);
  // The status line draws F5 as it draws the keys that are off.
  EXPECT_NE(F5Attr, F6Attr);
  EXPECT_TRUE(tv::TView::CommandEnabled(cmInfo));
}

struct IdCase {
  const char* Name;
  std::string Text;
  std::string Shown;  // row 2 from column 3, as the screen's glyphs
};

void PrintTo(const IdCase& c, std::ostream* os) {
  *os << c.Name;
}

class DeviceInfoIdTest : public DeviceInfoDialogTest,
                         public ::testing::WithParamInterface<IdCase> {};

// The identification is the regulator's bytes: control bytes show as the
// PC character set's glyphs, neither breaking the line nor centring it.
TEST_P(DeviceInfoIdTest, IdentificationIsShownByteForByteOnItsRow) {
  const IdCase& c = GetParam();
  device.Identification.DeviceIdText = c.Text;
  device.DeviceConfig.StageCount = 3;
  StartConfigured();
  OpenAndRead();
  EXPECT_EQ(Line(2), c.Shown);
  EXPECT_EQ(Line(3), std::string(36, ' '));
  EXPECT_EQ(Line(8), "Pocet regulacnych stupnov :     3   ");
}

INSTANTIATE_TEST_SUITE_P(Texts, DeviceInfoIdTest,
                         ::testing::Values(IdCase{"Empty", "", std::string(36, ' ')},
                                           IdCase{"ControlBytes",
                                                  std::string("\x03Id\nX\x07\x00Z", 8),
                                                  "\u2665Id\u25D9X\u2022 Z" + std::string(28, ' ')},
                                           IdCase{"Longest", "ABCDEFGHIJKLMNOPQRSTUVWXY",
                                                  "ABCDEFGHIJKLMNOPQRSTUVWXY           "}),
                         [](const auto& info) { return std::string(info.param.Name); });

struct CloseCase {
  const char* Name;
  std::vector<uint16_t> Keys;
};

void PrintTo(const CloseCase& c, std::ostream* os) {
  *os << c.Name;
}

class DeviceInfoCloseTest : public DeviceInfoDialogTest,
                            public ::testing::WithParamInterface<CloseCase> {};

TEST_P(DeviceInfoCloseTest, ClosesAndGivesFiveBack) {
  StartConfigured();
  OpenAndRead(GetParam().Keys);
  EXPECT_TRUE(tv::TView::CommandEnabled(cmInfo));
  // F5 opens it again: the first one is gone.
  Rows.clear();
  OpenAndRead();
  EXPECT_EQ(Rows.size(), 19u);
}

INSTANTIATE_TEST_SUITE_P(Keys, DeviceInfoCloseTest,
                         ::testing::Values(CloseCase{"Esc", {tv::kbEsc}},
                                           CloseCase{"Enter", {tv::kbEnter}}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(DeviceInfoDialogTest, AClickOnOkClosesIt) {
  StartConfigured();
  backend.PushKey(tv::kbF5);
  backend.WhenEmpty = [this, done = false]() mutable {
    if (done) return;
    done = true;
    backend.PushClick(kLeft + 20, kTop + 15);
  };
  tv::PumpUntilIdle(*app);
  EXPECT_TRUE(tv::TView::CommandEnabled(cmInfo));
}

}  // namespace
