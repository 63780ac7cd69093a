#include "platform/serial_device.h"

#include <errno.h>
#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <string.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>

namespace platform {

namespace {

struct Speed {
  uint32_t baud;
  speed_t code;
};

constexpr Speed kSpeeds[] = {
    {50, B50},       {75, B75},         {110, B110},       {134, B134},     {150, B150},
    {200, B200},     {300, B300},       {600, B600},       {1200, B1200},   {1800, B1800},
    {2400, B2400},   {4800, B4800},     {9600, B9600},     {19200, B19200}, {38400, B38400},
    {57600, B57600}, {115200, B115200}, {230400, B230400},
};

bool SpeedFor(uint32_t baud, speed_t& code) {
  for (const Speed& s : kSpeeds) {
    if (s.baud == baud) {
      code = s.code;
      return true;
    }
  }
  return false;
}

tcflag_t SizeFlag(uint8_t data_bits) {
  switch (data_bits) {
    case 5:
      return CS5;
    case 6:
      return CS6;
    case 7:
      return CS7;
    default:
      return CS8;
  }
}

tcflag_t ParityFlags(char parity) {
  switch (parity) {
    case 'O':
      return PARENB | PARODD;
    case 'E':
      return PARENB;
    default:
      return 0;
  }
}

std::string ErrorText(int code) {
  return strerror(code);
}

}  // namespace

bool IsSupportedBaud(uint32_t baud) {
  speed_t code;
  return SpeedFor(baud, code);
}

bool SerialDevice::Open(const std::string& path, const LineSettings& settings, std::string& error) {
  Close();
  speed_t speed;
  if (!SpeedFor(settings.Baud, speed)) {
    return Fail(EINVAL, error);
  }
  const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    return Fail(errno, error);
  }
  // The lock comes first: marking the line exclusive while another program
  // holds it would lock that program's next open out as well.
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int code = errno == EWOULDBLOCK ? EBUSY : errno;
    close(fd);
    return Fail(code, error);
  }
  if (ioctl(fd, TIOCEXCL) != 0) {
    const int code = errno;
    close(fd);
    return Fail(code, error);
  }
  fd_ = fd;
  if (!Configure(settings, error)) {
    Close();
    return false;
  }
  // Opening raises DTR and RTS on most drivers; the line starts with both off.
  int lines = TIOCM_DTR | TIOCM_RTS;
  ioctl(fd_, TIOCMBIC, &lines);
  // Start, data, parity and stop bits of one character on the wire.
  const int bits = 1 + settings.DataBits + (settings.Parity == 'N' ? 0 : 1) + settings.StopBits;
  byteTime_ = std::chrono::nanoseconds(int64_t{bits} * 1000000000 / settings.Baud);
  wireFreeAt_ = std::chrono::steady_clock::now();
  errorCode_ = 0;
  return true;
}

bool SerialDevice::Fail(int code, std::string& error) {
  errorCode_ = code;
  error = ErrorText(code);
  return false;
}

bool MakeLineTermios(const LineSettings& settings, termios& tio) {
  speed_t speed;
  if (!SpeedFor(settings.Baud, speed)) return false;
  cfmakeraw(&tio);
  tio.c_iflag &= ~(IXON | IXOFF | IXANY | INPCK);
  tio.c_cflag = CLOCAL | CREAD | SizeFlag(settings.DataBits) | ParityFlags(settings.Parity) |
                (settings.StopBits == 2 ? CSTOPB : 0);
  // One byte wanted: a non-blocking read then tells "nothing yet" (EAGAIN) from a hang-up (0).
  tio.c_cc[VMIN] = 1;
  tio.c_cc[VTIME] = 0;
  cfsetispeed(&tio, speed);
  cfsetospeed(&tio, speed);
  return true;
}

bool SerialDevice::Configure(const LineSettings& settings, std::string& error) {
  termios tio{};
  if (tcgetattr(fd_, &tio) != 0) {
    return Fail(errno, error);
  }
  if (!MakeLineTermios(settings, tio)) {
    return Fail(EINVAL, error);
  }
  if (tcsetattr(fd_, TCSANOW, &tio) != 0) {
    return Fail(errno, error);
  }
  // tcsetattr succeeds when any part of the request was taken. The speed and
  // the flow control must have been: at another speed nothing is understood,
  // and with hardware flow control the RTS calls would do nothing. (The word
  // format is left unchecked: a pseudo-terminal always reports 8N1.)
  termios applied{};
  if (tcgetattr(fd_, &applied) != 0 || cfgetospeed(&applied) != cfgetospeed(&tio) ||
      (applied.c_cflag & CRTSCTS) != 0) {
    return Fail(EINVAL, error);
  }
  return true;
}

void SerialDevice::Close() {
  if (fd_ < 0) return;
  ioctl(fd_, TIOCNXCL);
  close(fd_);
  fd_ = -1;
}

SerialDevice::Transfer SerialDevice::Read(uint8_t& b) {
  if (fd_ < 0) return Transfer::Failed;
  for (;;) {
    const ssize_t n = read(fd_, &b, 1);
    if (n == 1) return Transfer::Done;
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return Transfer::WouldBlock;
    // End of file or an I/O error: the other end is gone (a hung-up line).
    return Transfer::Failed;
  }
}

SerialDevice::Transfer SerialDevice::Write(uint8_t b) {
  if (fd_ < 0) return Transfer::Failed;
  for (;;) {
    const ssize_t n = write(fd_, &b, 1);
    if (n == 1) {
      const Instant now = std::chrono::steady_clock::now();
      wireFreeAt_ = std::max(wireFreeAt_, now) + byteTime_;
      return Transfer::Done;
    }
    if (n < 0 && errno == EINTR) continue;
    if ((n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) || n == 0) {
      return Transfer::WouldBlock;
    }
    return Transfer::Failed;
  }
}

bool SerialDevice::Wait(bool readable, int milliseconds) const {
  if (fd_ < 0) return false;
  pollfd p{fd_, static_cast<short>(readable ? POLLIN : POLLOUT), 0};
  int n;
  do {
    n = poll(&p, 1, milliseconds);
  } while (n < 0 && errno == EINTR);
  return n > 0;
}

bool SerialDevice::Cts() const {
  int lines = 0;
  if (fd_ < 0 || ioctl(fd_, TIOCMGET, &lines) != 0) return false;
  return (lines & TIOCM_CTS) != 0;
}

bool SerialDevice::TransmitterEmpty() const {
  if (fd_ < 0) return false;
  int status = 0;
  if (ioctl(fd_, TIOCSERGETLSR, &status) == 0) return (status & TIOCSER_TEMT) != 0;
  // Without the line status, an empty output queue is not enough: some USB
  // adapters report it while their chip is still sending the last bytes.
  int queued = 0;
  if (ioctl(fd_, TIOCOUTQ, &queued) != 0) return false;
  return queued == 0 && std::chrono::steady_clock::now() >= wireFreeAt_;
}

void SerialDevice::SetRts(bool on) const {
  if (fd_ < 0) return;
  int line = TIOCM_RTS;
  ioctl(fd_, on ? TIOCMBIS : TIOCMBIC, &line);
}

}  // namespace platform
