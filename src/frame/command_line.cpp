/*
 * Reads the program's arguments into a TCommandLine and, beside it, into Port, KavMode and
 * SaverSeconds, which are set directly and are not part of the returned value. Help, version and
 * an unknown option are only noted in the result, so the caller has to act on them. The usage text
 * is built separately around the program name it is given.
 */
#include "frame/command_line.h"

#include "link/serial_port.h"
#include "link/settings.h"

TCommandLine ParseCommandLine(const std::vector<std::string>& args) {
  TCommandLine line;
  for (const std::string& arg : args) {
    // Every rule is tried on every argument, so a later word overrides an earlier one.
    ParsePortArg(arg, Port);
    if (arg == "0") Port = 0;
    if (arg == "KAV") KavMode = true;
    if (arg == "*") SaverSeconds = 0;
    // A path also selects port 1, so order matters: "0 /dev/ttyUSB0" ends with Port 1, while
    // "/dev/ttyUSB0 0" ends with Port 0 and DevicePath still set.
    if (!arg.empty() && arg[0] == '/') {
      line.DevicePath = arg;
      Port = 1;
    }
    if (arg == "--help") line.ShowHelp = true;
    if (arg == "--version") line.ShowVersion = true;
    // Unlike the other rules, the first match wins here: "--foo --bar" leaves "--foo".
    if (arg.rfind("--", 0) == 0 && arg != "--help" && arg != "--version" && line.UnknownOption.empty())
      line.UnknownOption = arg;
  }
  return line;
}

std::string UsageText(const std::string& programName) {
  return "Usage: " + programName +
         " [1|2|3|4|0|KAV|*|/dev/DEVICE]...\n"
         "\n"
         "Monitoring station for a maximum-demand regulator on a serial line.\n"
         "\n"
         "  1 2 3 4      use COM1 to COM4 (/dev/ttyS0 to /dev/ttyS3); default COM1\n"
         "  /dev/DEVICE  use this serial device as COM1 (for example /dev/ttyUSB0)\n"
         "  0            no port: offline evaluator of the month files\n"
         "  KAV          inverted RTS direction logic of the line driver\n"
         "  *            no screen saver\n"
         "  --help       this text\n"
         "  --version    the program's version\n"
         "\n"
         "The words are exact and case-sensitive; the last one wins.\n"
         "Month files (for example JAN2027.DAT) are kept in the current directory.\n"
         "\n"
         "Examples:\n"
         "  " +
         programName +
         "                 COM1\n"
         "  " +
         programName +
         " 2 KAV           COM2 with inverted RTS logic\n"
         "  " +
         programName +
         " /dev/ttyUSB0 *  a USB adapter, no screen saver\n"
         "  " +
         programName + " 0               evaluate recorded months without a port\n";
}
