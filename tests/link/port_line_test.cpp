#include "link/port_line.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "link/serial_port.h"

namespace {

using SteadyClock = std::chrono::steady_clock;

// The station end of a pseudo-terminal stands in for COM1.
class PortLineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(Master, 0);
    ASSERT_EQ(grantpt(Master), 0);
    ASSERT_EQ(unlockpt(Master), 0);
    SetPortDevice(1, ptsname(Master));
    ASSERT_TRUE(OpenPort(1, 1200, 'N', 8, 1));
  }
  void TearDown() override {
    ResetPorts();
    if (Master >= 0) close(Master);
  }

  int Master = -1;
  TPortLine Line;
};

TEST_F(PortLineTest, BytesPassBothWays) {
  for (uint8_t b : {0x02, 0x00, 0x02, 0x02}) ASSERT_TRUE(Line.WriteByte(1, 0, b));
  uint8_t got[4] = {};
  for (int i = 0; i < 100 && read(Master, got, 4) != 4; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(got[2], 0x02);

  const uint8_t answer = 0x80;
  ASSERT_EQ(write(Master, &answer, 1), 1);
  uint8_t b = 0;
  bool taken = false;
  for (int i = 0; i < 100 && !(taken = Line.ReadByte(1, 0, b)); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_TRUE(taken);
  EXPECT_EQ(b, 0x80);
  EXPECT_EQ(Line.Descriptor(1), PortDescriptor(1));
}

// A regulator may answer 30 ms after our last bit; the wait the line asks for
// must end close to the moment the transmitter is empty, not a tick later.
TEST_F(PortLineTest, WaitForTheTransmitterEndsWhenTheLastBitHasLeft) {
  SteadyClock::time_point start = SteadyClock::now();
  for (int i = 0; i < 9; ++i) ASSERT_TRUE(Line.WriteByte(1, 0, 0x55));
  int32_t wait = Line.MillisecondsUntilTransmitterEmpty(1);
  // Nine bytes of ten bits at 1200 baud: 75 ms.
  EXPECT_GE(wait, 70);
  EXPECT_LE(wait, 76);

  int rounds = 0;
  while (wait > 0 && rounds < 100) {
    std::this_thread::sleep_for(std::chrono::milliseconds(wait));
    wait = Line.MillisecondsUntilTransmitterEmpty(1);
    ++rounds;
  }
  double waited = std::chrono::duration<double, std::milli>(SteadyClock::now() - start).count();
  EXPECT_TRUE(Line.TransmitterEmpty(1));
  EXPECT_GE(waited, 74.0);
  EXPECT_LT(waited, 75.0 + 25.0);  // scheduling slack, still under the 30 ms
}

}  // namespace
