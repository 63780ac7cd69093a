/*
 * Checks how line settings (rate, parity, data bits, stop bits) become a termios structure,
 * without opening a device. The first test starts from a structure with unwanted flags set, so a
 * pass needs bits cleared as well as set.
 */
#include "platform/serial_device.h"

#include <gtest/gtest.h>

namespace {

using platform::LineSettings;
using platform::MakeLineTermios;

TEST(MakeLineTermios, SetsTheWordFormatAndSpeed) {
  struct Case {
    LineSettings settings;
    tcflag_t format;
    speed_t speed;
  };
  const Case cases[] = {
      {{1200, 'N', 8, 1}, CS8, B1200},
      {{1200, 'E', 8, 1}, CS8 | PARENB, B1200},
      {{9600, 'O', 7, 2}, CS7 | PARENB | PARODD | CSTOPB, B9600},
      {{300, 'N', 6, 2}, CS6 | CSTOPB, B300},
      {{50, 'E', 5, 1}, CS5 | PARENB, B50},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.settings.Baud) + c.settings.Parity +
                 std::to_string(c.settings.DataBits));
    termios tio{};
    // Whatever the device had before must not leak through.
    tio.c_cflag = CRTSCTS | HUPCL | PARODD;
    tio.c_iflag = IXON | ICRNL;
    tio.c_lflag = ICANON | ECHO;
    ASSERT_TRUE(MakeLineTermios(c.settings, tio));
    // The whole field is compared because CS5 is zero on Linux: only a cleared CSIZE shows five
    // data bits.
    EXPECT_EQ(tio.c_cflag & (CSIZE | PARENB | PARODD | CSTOPB), c.format);
    EXPECT_EQ(tio.c_cflag & (CRTSCTS | HUPCL), 0u);
    EXPECT_EQ(tio.c_cflag & (CLOCAL | CREAD), tcflag_t{CLOCAL | CREAD});
    EXPECT_EQ(tio.c_iflag & (IXON | ICRNL | INPCK), 0u);
    EXPECT_EQ(tio.c_lflag & (ICANON | ECHO), 0u);
    EXPECT_EQ(cfgetospeed(&tio), c.speed);
    EXPECT_EQ(cfgetispeed(&tio), c.speed);
  }
}

// B0 exists in termios but means hang up, so a rate of 0 must be refused too.
TEST(MakeLineTermios, RefusesARateWithoutATermiosSpeed) {
  for (uint32_t baud : {0u, 1u, 1234u, 14400u}) {
    termios tio{};
    EXPECT_FALSE(MakeLineTermios({baud, 'N', 8, 1}, tio)) << baud;
    EXPECT_FALSE(platform::IsSupportedBaud(baud)) << baud;
  }
  EXPECT_TRUE(platform::IsSupportedBaud(1200));
}

}  // namespace
