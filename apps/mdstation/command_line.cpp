/*
 * Reads the station's arguments into a TCommandLine and builds its help text. ParseCommandLine
 * offers each word to TakeOption first; what doesn't begin with "--" is then tried as a port, KAV,
 * * or a device path. An option may use up the following word by moving the shared index on.
 * Mistakes don't stop the parse: the first unknown option and the first bad value are kept in the
 * result for the caller to report.
 */
#include "mdstation/command_line.h"

#include <cctype>

#include "build_config.h"
#include "link/serial_port.h"

namespace {

// A whole number from 0 to max, in plain decimal digits.
bool ParseNumber(const std::string& text, int max, int& value) {
  // At most six digits, so the sum can't exceed 999999 and an int never overflows. Leading zeros
  // count: "000900" is 900, "0000900" is refused.
  if (text.empty() || text.size() > 6) return false;
  value = 0;
  for (char c : text) {
    // isdigit is undefined for negative values, which a plain char holds for bytes above 127 where
    // char is signed; hence the cast.
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    value = value * 10 + (c - '0');
  }
  return value <= max;
}

// KW, VT=KW or NT=KW: a level the regulator's power can reach (its word holds up to 65535 kW).
bool ParseWarnLevel(const std::string& text, TWarnLevel& level) {
  std::string kw = text;
  level.Tariff = kNoEventValue;
  // Longer than 3 means something follows the '='. "NT=250" gives tariff 1 and "250"; "VT=" is
  // left whole and then fails as a number. Without a prefix the tariff stays kNoEventValue.
  if (text.size() > 3 && text[2] == '=' && (text.rfind("VT", 0) == 0 || text.rfind("NT", 0) == 0)) {
    level.Tariff = text[0] == 'N' ? 1 : 0;
    kw = text.substr(3);
  }
  // A level of 0 is refused although ParseNumber accepts it.
  return ParseNumber(kw, 65535, level.Kw) && level.Kw > 0;
}

void SetBadValue(TCommandLine& line, const std::string& why) {
  // Keeps the first complaint, so later ones can't hide it.
  if (line.BadValue.empty()) line.BadValue = why;
}

// The warnings' options with their values; false for another option.
bool TakeWarningOption(const std::string& name, const std::string& value, TCommandLine& line) {
  if (name == "--warn-above") {
    TWarnLevel level;
    // Levels add up over repeated options; a bad one is not added but doesn't remove those before
    // it.
    if (ParseWarnLevel(value, level)) {
      line.Warnings.Above.push_back(level);
    } else {
      SetBadValue(line, "--warn-above takes KW, VT=KW or NT=KW, a power from 1 to 65535 kW, not '" +
                            value + "'");
    }
    // True for a bad value too, because it tells whether the option was recognised, not whether
    // its value was good.
    return true;
  }
  if (name == "--warn-time-left") {
    int seconds = 0;
    // 0 to 900 covers the whole quarter hour (15 * 60 s). A bad value leaves the setting as it
    // was.
    if (ParseNumber(value, 900, seconds)) {
      line.Warnings.TimeLeftSeconds = seconds;
    } else {
      SetBadValue(line,
                  "--warn-time-left takes the seconds of the quarter hour left, 0 to 900, "
                  "not '" +
                      value + "'");
    }
    return true;
  }
  return false;
}

// Options whose value has a meaning of its own rather than a place to store it.
bool TakesValue(const std::string& name) {
  return name == "--warn-above" || name == "--warn-time-left";
}

// The options that take the next word as their value (or "--option=value").
std::string* OptionValue(TCommandLine& line, const std::string& name) {
  // The pointer leads into the caller's line, so writing through it fills the field directly; null
  // means the name is no such option.
  if (name == "--mqtt") return &line.FeedUrl;
  if (name == "--mqtt-auth") return &line.FeedAuthFile;
  if (name == "--mqtt-ca") return &line.FeedCaFile;
  return nullptr;
}

// Takes args[i] as an option of ours; false for a word that is none.
bool TakeOption(const std::vector<std::string>& args, std::size_t& i, TCommandLine& line) {
  const std::string& arg = args[i];
  if (arg.rfind("--", 0) != 0) return false;
  const std::size_t equals = arg.find('=');
  // Without an '=' the position is npos and substr returns the whole word.
  const std::string name = arg.substr(0, equals);
  if (TakesValue(name)) {
    if (equals != std::string::npos) {
      TakeWarningOption(name, arg.substr(equals + 1), line);
    } else if (i + 1 < args.size()) {
      // Moving i on makes the caller's loop skip the value. The word is taken even if it looks
      // like an option: "--warn-above --help" ends as a bad value, not as help.
      TakeWarningOption(name, args[++i], line);
    } else if (line.UnknownOption.empty()) {
      line.UnknownOption = arg + " (without its value)";
    }
  } else if (arg == "--warn-new-peak") {
    // Plain flags are compared with the whole word, so "--headless=1" is an unknown option.
    line.Warnings.NewPeak = true;
  } else if (std::string* value = OptionValue(line, name)) {
    if (equals != std::string::npos) {
      *value = arg.substr(equals + 1);
    } else if (i + 1 < args.size()) {
      *value = args[++i];
    } else if (line.UnknownOption.empty()) {
      line.UnknownOption = arg + " (without its value)";
    }
  } else if (arg == "--help") {
    line.ShowHelp = true;
  } else if (arg == "--version") {
    line.ShowVersion = true;
  } else if (arg == "--headless") {
    line.Headless = true;
  } else if (name == "--restore-journal") {
    // The file is optional, so the next word is taken only if it doesn't begin with "--".
    // "--restore-journal 2" therefore reads a file named 2 and doesn't choose a port, while "-" is
    // passed on as the name.
    line.RestoreJournal = true;
    if (equals != std::string::npos) {
      line.RestoreJournalFile = arg.substr(equals + 1);
    } else if (i + 1 < args.size() && args[i + 1].rfind("--", 0) != 0) {
      line.RestoreJournalFile = args[++i];
    }
  } else if (line.UnknownOption.empty()) {
    line.UnknownOption = arg;
  }
  return true;
}

// Offered only where the feed is built in.
std::string FeedOptionsText() {
  // Leaves only the help text out. The --mqtt options are still parsed in a build without the
  // feed, and the caller can then explain why they don't work.
  if (!MD_HAVE_MQTT) return "";
  return "  --mqtt URL   publish live values and records to an MQTT broker:\n"
         "               mqtt://HOST[:PORT][/PREFIX] or mqtts://... (default prefix\n"
         "               mdstation/<hostname>; an IPv6 HOST in brackets, [::1]); the\n"
         "               PREFIX is a topic without + or #, not beginning with $\n"
         "  --mqtt-auth FILE  the broker's user name (first line) and password (second);\n"
         "                    a regular file, readable by its owner only (chmod 600)\n"
         "  --mqtt-ca FILE    CA certificates for mqtts, a regular file (default: the\n"
         "                    system's)\n";
}

}  // namespace

TCommandLine ParseCommandLine(const std::vector<std::string>& args) {
  TCommandLine line;
  for (std::size_t i = 0; i < args.size(); ++i) {
    // A value of an option (a path, say) is never taken for a word of the station's.
    if (TakeOption(args, i, line)) continue;
    const std::string& arg = args[i];
    // Every rule is tried on every argument, so a later word overrides an earlier one.
    ParsePortArg(arg, line.Port);
    // Port 0 keeps any device path: "/dev/ttyUSB0 0" ends with the path set and Port 0.
    if (arg == "0") line.Port = 0;
    if (arg == "KAV") line.KavMode = true;
    if (arg == "*") line.SaverSeconds = 0;
    if (!arg.empty() && arg[0] == '/') {
      // A path implies COM1, whatever port was named before it.
      line.DevicePath = arg;
      line.Port = 1;
    }
  }
  return line;
}

// programName is also put into the examples, so they show the command as the user typed it.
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
         "  *            no screen saver\n" +
         FeedOptionsText() +
         "  --headless   run without a terminal, one line per event on stderr (for a\n"
         "               service); SIGTERM, SIGHUP and SIGINT end it\n"
         "  --warn-above KW  warn when the quarter hour is heading above KW (the\n"
         "               projection of its average so far and the power now); VT=KW or\n"
         "               NT=KW for one tariff only; may be given more than once\n"
         "  --warn-new-peak  warn when it is heading above the month's peak so far\n"
         "  --warn-time-left SECONDS  warn only while at least this much of the quarter\n"
         "               hour is left (default 180); warnings go to the event log\n"
         "               (JAN2027.EVT beside the month files), the feed and the journal\n"
         "  --restore-journal [FILE]  write the months that a journal holds as text (see\n"
         "               docs/reliability.md) to month files in the current directory;\n"
         "               the journal from FILE, or from standard input\n"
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
         programName +
         " 0               evaluate recorded months without a port\n"
         "  " +
         programName + " --headless 2    record from COM2 as a service, without a screen\n";
}
