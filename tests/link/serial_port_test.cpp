/*
 * Drives the serial port functions over pseudo-terminals: the port opens the terminal end while
 * the test reads and writes the master end directly. The fixture names that end as the device of
 * port 1 before a test and resets the ports afterwards, because port state lives outside the
 * fixture and would carry over. The test opens the port itself, then checks the bytes that arrive,
 * the termios settings read back through the master, or the time a call took. Real waits are
 * measured with steady_clock; a fake tick clock is installed where ticks must stand still or move
 * by an exact amount.
 */
#include "link/serial_port.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/ticks.h"

namespace {

using Clock = std::chrono::steady_clock;

double MillisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// A pseudo-terminal pair: the port opens the station end, the test plays the
// regulator on the other.
struct PtyPair {
  // A failed step leaves station_end empty, and that is how users detect it. A master already
  // opened by then is still closed by the destructor.
  PtyPair() {
    master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return;
    // ptsname returns a static buffer, so the name is copied at once; a second pair would
    // otherwise overwrite it.
    station_end = ptsname(master);
  }
  ~PtyPair() { Close(); }
  // The pair owns its descriptor; a copy would close the same number twice.
  PtyPair(const PtyPair&) = delete;
  PtyPair& operator=(const PtyPair&) = delete;
  // Hangs up the line as seen from the port. Setting master to -1 makes a second call, such as the
  // one from the destructor, do nothing.
  void Close() {
    if (master >= 0) close(master);
    master = -1;
  }

  int master = -1;
  std::string station_end;
};

class SerialPortTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(pty_.station_end.empty()) << strerror(errno);
    station_end_ = pty_.station_end;
    master_ = pty_.master;
    SetPortDevice(1, station_end_);
  }

  void TearDown() override { ResetPorts(); }

  // Clears the borrowed copy too, since the old descriptor number may be given to the next file
  // opened.
  void CloseMaster() {
    pty_.Close();
    master_ = -1;
  }

  void OpenStandard(uint8_t port = 1) {
    ASSERT_TRUE(OpenPort(port, 1200, 'N', 8, 1)) << PortError(port);
  }

  // What the station has sent, collected until a short quiet spell.
  std::vector<uint8_t> DrainMaster() {
    std::vector<uint8_t> bytes;
    // An upper limit for the whole collection; a line that stays silent costs the full 200 ms.
    const auto deadline = Clock::now() + std::chrono::milliseconds(200);
    while (Clock::now() < deadline) {
      uint8_t b;
      if (read(master_, &b, 1) == 1) {
        bytes.push_back(b);
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        // Checked only after an empty read, so surplus bytes already waiting are collected too and
        // show up in the comparison. With expected_ at 0, one byte followed by an empty read is
        // enough.
        if (!bytes.empty() && bytes.size() >= expected_) break;
      }
    }
    return bytes;
  }

  // Both ends of a Linux pseudo-terminal answer with the terminal end's settings, so the master
  // shows what the port has set without opening the device again.
  termios StationTermios() const {
    termios tio{};
    EXPECT_EQ(tcgetattr(master_, &tio), 0);
    return tio;
  }

  PtyPair pty_;
  // Borrowed from pty_, which closes it.
  int master_ = -1;
  std::string station_end_;
  // Set before DrainMaster so that a pause between bytes does not end the collection early.
  size_t expected_ = 0;
};

// Bytes a terminal would translate, swallow or act on must pass unchanged.
const std::vector<uint8_t> kAwkwardBytes = {0x00, 0x03, 0x0A, 0x0D, 0x11, 0x13, 0x1A, 0x7F, 0xFF};

TEST_F(SerialPortTest, BytesTravelBothWaysUnchanged) {
  OpenStandard();
  ASSERT_EQ(write(master_, kAwkwardBytes.data(), kAwkwardBytes.size()),
            static_cast<ssize_t>(kAwkwardBytes.size()));
  for (uint8_t sent : kAwkwardBytes) {
    // 0x55 is not among the bytes sent, so a read that returns true without storing anything is
    // noticed.
    uint8_t b = 0x55;
    ASSERT_TRUE(ReadByte(1, 18, b));
    EXPECT_EQ(b, sent);
  }
  for (uint8_t sent : kAwkwardBytes) EXPECT_TRUE(WriteByte(1, 0, sent));
  expected_ = kAwkwardBytes.size();
  EXPECT_EQ(DrainMaster(), kAwkwardBytes);
}

TEST_F(SerialPortTest, ReadWithTimeoutZeroOnAnEmptyLineReturnsAtOnce) {
  OpenStandard();
  uint8_t b = 0;
  const auto start = Clock::now();
  EXPECT_FALSE(ReadByte(1, 0, b));
  EXPECT_LT(MillisecondsSince(start), 5.0);
}

TEST_F(SerialPortTest, ReadTimesOutAfterAboutItsTicks) {
  OpenStandard();
  uint8_t b = 0;
  const auto start = Clock::now();
  EXPECT_FALSE(ReadByte(1, 5, b));
  const double waited = MillisecondsSince(start);
  // The first tick may be almost over when the wait begins.
  EXPECT_GE(waited, 4 * 54.9);
  // Five ticks of 54.9 ms are 274.5 ms; the other 250 ms are scheduling slack.
  EXPECT_LT(waited, 5 * 54.9 + 250);
}

TEST_F(SerialPortTest, ReadWaitingForAByteTakesItWhenItArrives) {
  OpenStandard();
  std::thread regulator([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    const uint8_t answer = 0x42;
    EXPECT_EQ(write(master_, &answer, 1), 1);
  });
  uint8_t b = 0;
  const auto start = Clock::now();
  // 36 ticks are almost two seconds, so finishing within one second shows that the byte ended the
  // wait, not the timeout. A non-fatal check is used because the thread must still be joined.
  EXPECT_TRUE(ReadByte(1, 36, b));
  const double waited = MillisecondsSince(start);
  regulator.join();
  EXPECT_EQ(b, 0x42);
  EXPECT_LT(waited, 1000.0);
}

TEST_F(SerialPortTest, WriteToAFullLineTimesOutAfterAboutItsTicks) {
  OpenStandard();
  // Nobody reads the other end, so the line's buffer fills up.
  int handed = 0;
  while (WriteByte(1, 0, 0x5A) && handed < (1 << 22)) ++handed;
  // Some bytes must fit first, and the loop must have ended through a refused write, not through
  // its cap of 4194304 bytes.
  ASSERT_GT(handed, 0);
  ASSERT_LT(handed, 1 << 22);
  const auto start = Clock::now();
  EXPECT_FALSE(WriteByte(1, 3, 0x5A));
  const double waited = MillisecondsSince(start);
  EXPECT_GE(waited, 2 * 54.9);
  EXPECT_LT(waited, 3 * 54.9 + 250);
}

TEST_F(SerialPortTest, TimeoutUnderAFrozenFakeClockStillEnds) {
  OpenStandard();
  // With the ticks stopped at 1000, a wait that counted ticks alone would never end, so real time
  // has to end it as well.
  platform::ScopedFakeClock frozen(1000);
  uint8_t b = 0;
  const auto start = Clock::now();
  EXPECT_FALSE(ReadByte(1, 2, b));
  EXPECT_LT(MillisecondsSince(start), 1000.0);
}

TEST_F(SerialPortTest, HungUpLineFailsWithoutWaitingOutTheTimeout) {
  OpenStandard();
  CloseMaster();
  uint8_t b = 0;
  const auto start = Clock::now();
  // 180 ticks are nearly ten seconds; returning within half a second shows that the hang-up itself
  // ends the wait.
  EXPECT_FALSE(ReadByte(1, 180, b));
  EXPECT_LT(MillisecondsSince(start), 500.0);
}

// A USB adapter that drops out comes back as a new device behind the same
// path (a /dev/serial/by-id link): the port opens that path again.
TEST_F(SerialPortTest, AHungUpDeviceIsOpenedAgainFromItsPath) {
  platform::ScopedFakeClock clock(1000);
  const std::string link = std::filesystem::temp_directory_path() / ("md-by-id-" + std::to_string(getpid()));
  // create_symlink fails on an existing name, so a link left by an earlier run with the same
  // process id goes first.
  std::filesystem::remove(link);
  std::filesystem::create_symlink(station_end_, link);
  SetPortDevice(1, link);
  OpenStandard();
  CloseMaster();
  uint8_t b = 0;
  // This read meets the hang-up and closes the descriptor. It happens at tick 1000, from which the
  // pause before the next attempt is counted.
  EXPECT_FALSE(ReadByte(1, 0, b));
  EXPECT_EQ(PortDescriptor(1), -1);  // closed, so that nobody waits on a dead line
  EXPECT_NE(PortBase(1), 0);         // the port itself is still there

  PtyPair replugged;
  ASSERT_FALSE(replugged.station_end.empty());
  std::filesystem::remove(link);
  std::filesystem::create_symlink(replugged.station_end, link);
  // One tick short of three seconds after the failure: the link already leads to a working device,
  // yet the port must not try it. The single tick added below completes the pause.
  clock->Advance(SecondsToTicks(3) - 1);
  EXPECT_FALSE(ReadByte(1, 0, b));
  EXPECT_EQ(PortDescriptor(1), -1);  // not tried again at once
  clock->Advance(1);
  EXPECT_FALSE(ReadByte(1, 0, b));  // opened again; nothing sent yet
  EXPECT_GE(PortDescriptor(1), 0);
  const uint8_t sent = 0x5A;
  ASSERT_EQ(write(replugged.master, &sent, 1), 1);
  // The deadline uses real time because the fake tick clock stands still here.
  const auto deadline = Clock::now() + std::chrono::seconds(2);
  while (!ReadByte(1, 0, b) && Clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  EXPECT_EQ(b, sent);
  EXPECT_TRUE(WriteByte(1, 0, 0xA5));
  std::filesystem::remove(link);
}

TEST_F(SerialPortTest, OpensRawNonBlockingAtTheGivenSpeed) {
  struct Case {
    uint16_t baud;
    uint8_t stop_bits;
    speed_t speed;
  };
  const Case cases[] = {{1200, 1, B1200}, {9600, 2, B9600}, {300, 1, B300}, {57600, 1, B57600}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.baud);
    ASSERT_TRUE(OpenPort(1, c.baud, 'N', 8, c.stop_bits)) << PortError(1);
    const termios tio = StationTermios();
    EXPECT_EQ(cfgetospeed(&tio), c.speed);
    EXPECT_EQ(cfgetispeed(&tio), c.speed);
    EXPECT_EQ(tio.c_cflag & (CLOCAL | CREAD), tcflag_t{CLOCAL | CREAD});
    EXPECT_EQ(tio.c_cflag & CRTSCTS, 0u);
    // Left on, these would hold bytes back until a line end, echo them to the sender, and turn
    // 0x03 into an interrupt signal.
    EXPECT_EQ(tio.c_lflag & (ICANON | ECHO | ISIG), 0u);
    // IXON would swallow 0x11 and 0x13, ICRNL would turn 0x0D into 0x0A, and ISTRIP would cut 0xFF
    // down to 0x7F.
    EXPECT_EQ(tio.c_iflag & (IXON | IXOFF | ICRNL | ISTRIP), 0u);
    EXPECT_EQ(tio.c_oflag & OPOST, 0u);
    const int fd = PortDescriptor(1);
    ASSERT_GE(fd, 0);
    EXPECT_NE(fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
    // Keeps a program started by this process from inheriting the line and holding it open.
    EXPECT_NE(fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
    ClosePort(1);
    EXPECT_EQ(PortDescriptor(1), -1);
  }
}

// A pseudo-terminal carries no parity (it keeps reporting 8N1, and refuses a
// change it cannot make), so the word format itself is checked where the
// settings become termios. Here a lower-case letter must fare exactly as the
// upper-case one on an identical fresh device.
TEST(SerialPortParity, LowerCaseLetterOpensAsTheUpperCaseOne) {
  struct Outcome {
    bool opened;
    std::string error;
    uint16_t base;
    speed_t speed;
  };
  // Each call gets its own pair and resets the ports before that pair closes, so no setting or
  // error from one letter reaches the next.
  auto open_fresh = [](char parity) {
    PtyPair pty;
    EXPECT_FALSE(pty.station_end.empty());
    SetPortDevice(1, pty.station_end);
    Outcome outcome;
    outcome.opened = OpenPort(1, 2400, parity, 8, 1);
    outcome.error = PortError(1);
    outcome.base = PortBase(1);
    termios tio{};
    tcgetattr(pty.master, &tio);
    outcome.speed = cfgetospeed(&tio);
    ResetPorts();
    return outcome;
  };
  for (char upper : {'N', 'E', 'O'}) {
    SCOPED_TRACE(upper);
    const Outcome a = open_fresh(upper);
    // Shifts the letter within ASCII: 'E' is 69, and 69 - 65 + 97 gives 101, which is 'e'.
    const Outcome b = open_fresh(static_cast<char>(upper - 'A' + 'a'));
    EXPECT_EQ(a.opened, b.opened);
    EXPECT_EQ(a.error, b.error);
    EXPECT_EQ(a.base, b.base);
    EXPECT_EQ(a.speed, b.speed);
  }
  // The comparisons above would also hold if every open failed alike, so one lower-case letter
  // must really succeed.
  EXPECT_TRUE(open_fresh('n').opened);
}

TEST_F(SerialPortTest, InvalidLineSettingsLeaveTheDeviceUntouched) {
  struct Case {
    uint16_t baud;
    char parity;
    uint8_t data_bits;
    uint8_t stop_bits;
  };
  // Each row spoils one argument of the valid 1200, N, 8, 1, so a refusal can be traced to that
  // argument.
  const Case cases[] = {
      {0, 'N', 8, 1},
      {1200, 'N', 9, 1},
      {1200, 'N', 4, 1},
      {1200, 'N', 8, 0},
      {1200, 'N', 8, 3},
      {1200, 'M', 8, 1},
      {1200, 'S', 8, 1},
      {1200, '\0', 8, 1},
      // A rate the line has no speed for.
      {1234, 'N', 8, 1},
  };
  const termios before = StationTermios();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.baud) + c.parity + std::to_string(c.data_bits) +
                 std::to_string(c.stop_bits));
    EXPECT_FALSE(OpenPort(1, c.baud, c.parity, c.data_bits, c.stop_bits));
    EXPECT_EQ(PortDescriptor(1), -1);
    EXPECT_NE(PortBase(1), 0) << "a wrong argument does not take the port away";
    const termios after = StationTermios();
    // Compares the whole structure, so a change to the speed, a flag or a control character
    // counts.
    EXPECT_EQ(memcmp(&before, &after, sizeof before), 0);
  }
  // After all these refusals the port still opens without being named again, unlike a port whose
  // device failed to open.
  OpenStandard();
}

TEST_F(SerialPortTest, SecondOpenOfTheSameDeviceIsRefused) {
  OpenStandard(1);
  SetPortDevice(2, station_end_);
  EXPECT_FALSE(OpenPort(2, 1200, 'N', 8, 1));
  EXPECT_FALSE(PortError(2).empty());
  // A device that cannot be taken makes the port count as absent, whereas wrong line settings
  // leave its base in place.
  EXPECT_EQ(PortBase(2), 0);
  EXPECT_FALSE(WriteByte(2, 0, 0x01));
  // The first holder keeps the line.
  EXPECT_TRUE(WriteByte(1, 0, 0x02));
  expected_ = 1;
  EXPECT_EQ(DrainMaster(), std::vector<uint8_t>{0x02});
  // Once it lets go, the device can be taken again.
  ClosePort(1);
  // Naming the device again clears the failure that port 2 kept from its refused open.
  SetPortDevice(2, station_end_);
  EXPECT_TRUE(OpenPort(2, 1200, 'N', 8, 1)) << PortError(2);
}

TEST_F(SerialPortTest, ModemControlThatTheDeviceRefusesDoesNoHarm) {
  OpenStandard();
  RtsOn(1);
  EXPECT_FALSE(CtsActive(1));
  RtsOff(1);
  // The refused modem calls must not be recorded as a port error, and the line must go on carrying
  // bytes.
  EXPECT_TRUE(PortError(1).empty());
  EXPECT_TRUE(WriteByte(1, 0, 0x33));
  expected_ = 1;
  EXPECT_EQ(DrainMaster(), std::vector<uint8_t>{0x33});
}

TEST_F(SerialPortTest, TransmitterEmptyWaitsForTheBytesTimeOnTheWire) {
  OpenStandard();
  EXPECT_TRUE(TransmitterEmpty(1));
  // Ten bytes at 1200 baud take over 80 ms to send.
  for (int i = 0; i < 10; ++i) ASSERT_TRUE(WriteByte(1, 0, static_cast<uint8_t>(i)));
  // The pseudo-terminal takes the bytes at once, so this answer has to come from the computed
  // sending time: 10 bytes of 10 bits at 1200 baud, about 83 ms.
  EXPECT_FALSE(TransmitterEmpty(1));
  expected_ = 10;
  EXPECT_EQ(DrainMaster().size(), 10u);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_TRUE(TransmitterEmpty(1));
}

TEST_F(SerialPortTest, DeviceThatCannotBeOpenedKeepsItsReasonAndActsAsNoPort) {
  const auto dir =
      std::filesystem::temp_directory_path() / ("serial_port_test_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const std::string plain_file = (dir / "not_a_line").string();
  std::FILE* f = std::fopen(plain_file.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  struct Case {
    std::string device;
    int error;
  };
  // The two fail at different stages: the missing path cannot be opened at all, while the plain
  // file opens but rejects terminal calls with ENOTTY.
  const Case cases[] = {{(dir / "missing").string(), ENOENT}, {plain_file, ENOTTY}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.device);
    SetPortDevice(1, c.device);
    // Until an open has been tried, the port counts as present even if its device does not exist.
    ASSERT_NE(PortBase(1), 0);
    EXPECT_FALSE(OpenPort(1, 1200, 'N', 8, 1));
    EXPECT_EQ(PortError(1), strerror(c.error));
    EXPECT_EQ(PortDevice(1), c.device);
    EXPECT_EQ(PortBase(1), 0);
    EXPECT_EQ(PortDescriptor(1), -1);
    uint8_t b = 0;
    EXPECT_FALSE(ReadByte(1, 0, b));
    EXPECT_FALSE(WriteByte(1, 0, b));
    EXPECT_FALSE(TransmitterEmpty(1));
    EXPECT_FALSE(OpenPort(1, 1200, 'N', 8, 1));
  }
  // Naming a device again gives the port a fresh start.
  SetPortDevice(1, station_end_);
  EXPECT_NE(PortBase(1), 0);
  EXPECT_TRUE(PortError(1).empty());
  OpenStandard();
  std::filesystem::remove_all(dir);
}

TEST_F(SerialPortTest, PortThatWasNeverOpenedReportsFalse) {
  uint8_t b = 0;
  EXPECT_NE(PortBase(1), 0);
  EXPECT_FALSE(ReadByte(1, 0, b));
  EXPECT_FALSE(WriteByte(1, 0, b));
  EXPECT_FALSE(TransmitterEmpty(1));
  EXPECT_EQ(PortDescriptor(1), -1);
}

TEST(SerialPort, NumbersOutsideOneToFourNameNoPort) {
  for (uint8_t port : {0, 5, 255}) {
    SCOPED_TRACE(static_cast<int>(port));
    uint8_t b = 0x77;
    EXPECT_EQ(PortBase(port), 0);
    EXPECT_FALSE(OpenPort(port, 1200, 'N', 8, 1));
    EXPECT_FALSE(ReadByte(port, 0, b));
    // A failed read leaves the caller's byte as it was.
    EXPECT_EQ(b, 0x77);
    EXPECT_FALSE(WriteByte(port, 0, b));
    EXPECT_FALSE(CtsActive(port));
    EXPECT_FALSE(TransmitterEmpty(port));
    RtsOn(port);
    RtsOff(port);
    // Naming a device for such a number is ignored, so the name reads back empty.
    SetPortDevice(port, "/dev/null");
    EXPECT_EQ(PortDevice(port), "");
    EXPECT_EQ(PortDescriptor(port), -1);
  }
}

TEST(SerialPort, DefaultDevicesAreTheFourSerialLines) {
  // Tests in the same process may have named other devices before.
  ResetPorts();
  for (uint8_t port = 1; port <= 4; ++port) {
    EXPECT_EQ(PortDevice(port), "/dev/ttyS" + std::to_string(port - 1));
  }
}

TEST(ParsePortArg, AcceptsOnlyASingleDigitOneToFour) {
  struct Case {
    const char* text;
    uint8_t port;  // starting from 7
  };
  const Case cases[] = {{"1", 1},  {"2", 2}, {"3", 3}, {"4", 4},  {"0", 7},     {"5", 7},
                        {"12", 7}, {"", 7},  {"a", 7}, {" 1", 7}, {"/dev/x", 7}};
  for (const Case& c : cases) {
    // 7 is no valid port, so finding it afterwards proves that a rejected text left the caller's
    // value alone.
    uint8_t port = 7;
    ParsePortArg(c.text, port);
    EXPECT_EQ(port, c.port) << '"' << c.text << '"';
  }
}

}  // namespace
