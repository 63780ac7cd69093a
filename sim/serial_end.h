#pragma once
// The regulator's end of the line: a new pseudo-terminal whose other end the
// station opens, or a real serial device.

#include <string>

namespace sim {

class SerialEnd {
 public:
  SerialEnd() = default;
  ~SerialEnd();
  SerialEnd(const SerialEnd&) = delete;
  SerialEnd& operator=(const SerialEnd&) = delete;

  // False with a reason when the pseudo-terminal cannot be set up.
  bool OpenPseudoTerminal(std::string& error);
  bool OpenDevice(const std::string& path, std::string& error);

  int Fd() const { return LineFd; }
  // The path the station opens.
  const std::string& StationPath() const { return Path; }
  bool IsPseudoTerminal() const { return HeldStationFd >= 0; }

  // Undoes what a station that has gone left behind: its claim to exclusive
  // use, which would keep the next station (without root) from opening the
  // line, and any answer bytes it never read.
  void ForgetStation();

 private:
  int LineFd = -1;
  // Our own open station end keeps the pseudo-terminal alive between two
  // stations (no hang-up on the master) and holds its raw settings.
  int HeldStationFd = -1;
  std::string Path;
};

// Raw bytes, 1200 baud, 8N1, no flow control, no modem lines.
bool SetRawLine(int fd);

}  // namespace sim
