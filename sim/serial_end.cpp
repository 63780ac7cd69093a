/*
 * Opens the line as a pseudo-terminal or a device and sets it to raw bytes. Both ways leave the
 * descriptor to serve in LineFd; the pseudo-terminal also keeps its station end open. A failed
 * open reports its reason and leaves closing to the destructor.
 */
#include "sim/serial_end.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace sim {

bool SetRawLine(int fd) {
  termios t{};
  if (tcgetattr(fd, &t) != 0) return false;
  cfmakeraw(&t);
  // CSIZE is a mask over the size bits, so it has to be cleared before CS8 is set.
  t.c_cflag &= ~static_cast<tcflag_t>(CRTSCTS | CSTOPB | PARENB | CSIZE);
  t.c_cflag |= CS8 | CLOCAL | CREAD;
  // With both at 0, a read returns at once with whatever has come, even nothing.
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 0;
  cfsetispeed(&t, B1200);
  cfsetospeed(&t, B1200);
  return tcsetattr(fd, TCSANOW, &t) == 0;
}

SerialEnd::~SerialEnd() {
  if (HeldStationFd >= 0) close(HeldStationFd);
  if (LineFd >= 0) close(LineFd);
}

bool SerialEnd::OpenPseudoTerminal(std::string& error) {
  LineFd = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (LineFd < 0 || grantpt(LineFd) != 0 || unlockpt(LineFd) != 0) {
    error = std::string("cannot create a pseudo-terminal: ") + std::strerror(errno);
    return false;
  }
  char name[128];
  if (ptsname_r(LineFd, name, sizeof name) != 0) {
    error = std::string("cannot name the pseudo-terminal: ") + std::strerror(errno);
    return false;
  }
  Path = name;
  HeldStationFd = open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (HeldStationFd < 0 || !SetRawLine(HeldStationFd)) {
    error = Path + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

bool SerialEnd::OpenDevice(const std::string& path, std::string& error) {
  LineFd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (LineFd < 0 || !SetRawLine(LineFd)) {
    error = path + ": " + std::strerror(errno);
    return false;
  }
  Path = path;
  return true;
}

void SerialEnd::ForgetStation() {
  // A real device has no held station end, so there is nothing to undo.
  if (HeldStationFd < 0) return;
  ioctl(HeldStationFd, TIOCNXCL);
  // Input of the station end is what the regulator wrote, so this drops the unread answers.
  tcflush(HeldStationFd, TCIFLUSH);
}

}  // namespace sim
