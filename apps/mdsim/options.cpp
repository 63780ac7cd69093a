/*
 * Turns mdsim's arguments into a SimOptions. ParseOptions walks the words once, handles the plain
 * flags itself, and splits the others into name and value, which IsKnown and Apply then check and
 * store. Apply relies on small parsers that write their result only when the whole text is valid.
 * The load script is read last, after all words have been accepted. The first error ends the parse
 * with a message, and the options may by then be partly filled in.
 */
#include "mdsim/options.h"

#include <cerrno>
#include <cstdlib>
#include <memory>

#include "sim/civil_time.h"

namespace sim {

namespace {

// Accepts a decimal number from low to high inclusive, and leaves out untouched otherwise. strtoll
// skips leading blanks and takes a sign, so " +5" counts as 5.
bool ParseInteger(const std::string& text, long long low, long long high, long long& out) {
  if (text.empty()) return false;
  // strtoll reports overflow only through errno and never resets it, so an older error would
  // otherwise be taken for one of this call.
  errno = 0;
  char* end = nullptr;
  const long long v = std::strtoll(text.c_str(), &end, 10);
  // Anything left after the digits refuses the text: "30ms" stops at the m.
  if (errno != 0 || *end != '\0' || v < low || v > high) return false;
  out = v;
  return true;
}

bool ParseRate(const std::string& text, double& out) {
  if (text.empty()) return false;
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  // Written as !(v >= 0) because a NaN fails each comparison and v < 0 would let it pass. Infinity
  // is caught by the upper bound; a rate of 0 is accepted.
  if (*end != '\0' || !(v >= 0) || v > 1e7) return false;
  out = v;
  return true;
}

// Splits at the first comma: "400,250" gives VT 400 and NT 250, while "400,250,1" fails because
// "250,1" is no number. Both parts are checked before either is stored, so a bad pair changes
// neither limit. The highest value taken is 65534.
bool ParseLimits(const std::string& text, RegulatorSettings& reg) {
  const size_t comma = text.find(',');
  long long vt = 0;
  long long nt = 0;
  if (comma == std::string::npos || !ParseInteger(text.substr(0, comma), 0, 0xFFFE, vt) ||
      !ParseInteger(text.substr(comma + 1), 0, 0xFFFE, nt)) {
    return false;
  }
  reg.LimitVt = static_cast<uint16_t>(vt);
  reg.LimitNt = static_cast<uint16_t>(nt);
  return true;
}

// Applies one option with its value; false when the value is not valid.
bool Apply(const std::string& name, const std::string& value, SimOptions& o) {
  long long n = 0;
  if (name == "--device") {
    o.Device = value;
    return !value.empty();
  }
  if (name == "--rate") return ParseRate(value, o.Rate);
  if (name == "--start") {
    o.StartSeconds = ParseCivil(value);
    return o.StartSeconds.has_value();
  }
  if (name == "--clock") {
    // Stored before the check, so a wrong word leaves false behind; the parse then fails anyway.
    o.Regulator.LocalClock = value == "local";
    return value == "local" || value == "standard";
  }
  if (name == "--dump-dir") {
    o.DumpDir = value;
    return !value.empty();
  }
  if (name == "--script") {
    o.ScriptFile = value;
    return !value.empty();
  }
  if (name == "--id-text") {
    o.Regulator.IdText = value;
    return true;
  }
  if (name == "--limits") return ParseLimits(value, o.Regulator);
  if (name == "--seed") {
    // One seed feeds both the faults and the regulator, so a single number fixes both.
    if (!ParseInteger(value, 0, INT64_MAX, n)) return false;
    o.Faults.Seed = static_cast<uint64_t>(n);
    o.Regulator.Seed = static_cast<uint64_t>(n);
    return true;
  }
  if (name == "--silence-at" || name == "--silence") {
    // The bound also keeps the conversion to microseconds in range: 1'000'000'000 s becomes 10^15,
    // far below the limit of int64_t.
    if (!ParseInteger(value, 0, 1'000'000'000, n)) return false;
    (name == "--silence" ? o.Faults.SilenceMicros : o.Faults.SilenceAtMicros) = n * 1'000'000;
    return true;
  }
  struct IntOption {
    const char* Name;
    long long Low, High;
  };
  // Whole-number options with their inclusive ranges. These keep the casts below lossless, so a
  // new entry needs a range that fits its field, and a line of its own in the loop.
  static const IntOption kInts[] = {
      {"--delay", 0, 10000}, {"--keep-days", 0, 31}, {"--channel-flags", 0, 3}, {"--drop", 0, 100},
      {"--garble", 0, 100},  {"--refuse", 0, 100},   {"--badlen", 0, 100}};
  for (const IntOption& opt : kInts) {
    if (name != opt.Name) continue;
    if (!ParseInteger(value, opt.Low, opt.High, n)) return false;
    const int v = static_cast<int>(n);
    if (name == "--delay") o.DelayMs = v;
    if (name == "--keep-days") o.Regulator.KeepDays = v;
    if (name == "--channel-flags") o.Regulator.ChannelFlags = static_cast<uint8_t>(v);
    if (name == "--drop") o.Faults.DropPercent = v;
    if (name == "--garble") o.Faults.GarblePercent = v;
    if (name == "--refuse") o.Faults.RefusePercent = v;
    if (name == "--badlen") o.Faults.BadLengthPercent = v;
    return true;
  }
  return false;
}

// Must list the same names that Apply handles. A name missing here is reported as unknown before
// Apply sees it; one missing there gives "bad value" whatever its value.
bool IsKnown(const std::string& name) {
  static const char* kNames[] = {
      "--device",   "--rate",   "--start",         "--delay",      "--seed",    "--drop",
      "--garble",   "--refuse", "--badlen",        "--silence-at", "--silence", "--keep-days",
      "--dump-dir", "--limits", "--channel-flags", "--id-text",    "--clock",   "--script"};
  for (const char* known : kNames) {
    if (name == known) return true;
  }
  return false;
}

}  // namespace

bool ParseOptions(const std::vector<std::string>& args, SimOptions& options, std::string& error) {
  for (size_t i = 0; i < args.size(); ++i) {
    std::string name = args[i];
    // Parsing goes on after a flag, so a mistake later in the line still wins over --help.
    if (name == "--help" || name == "-h") {
      options.Help = true;
      continue;
    }
    if (name == "--version") {
      options.Version = true;
      continue;
    }
    if (name == "--verbose" || name == "-v") {
      options.Verbose = true;
      continue;
    }
    std::string value;
    const size_t eq = name.find('=');
    // Cut at the first '=', so the value may contain more of them: "--id-text=A=B" gives the text
    // "A=B".
    if (eq != std::string::npos) {
      value = name.substr(eq + 1);
      name.resize(eq);
    } else if (IsKnown(name)) {
      // The next word is taken as it stands, even if it begins with "--".
      if (i + 1 >= args.size()) {
        error = name + " needs a value";
        return false;
      }
      value = args[++i];
    }
    // Tested after the split, so "--foo=1" is reported as --foo.
    if (!IsKnown(name)) {
      error = "unknown option " + name + " (see --help)";
      return false;
    }
    if (!Apply(name, value, options)) {
      error = "bad value for " + name + ": '" + value + "'";
      return false;
    }
  }
  // Waits until the loop is over, so when --script is given twice only the last file is read.
  if (!options.ScriptFile.empty()) {
    auto script = std::make_shared<LoadScript>();
    if (!script->Load(options.ScriptFile, error)) {
      error = "--script " + error;
      return false;
    }
    options.Regulator.Script = script;
  }
  return true;
}

// The defaults are written out by hand here: a change to SimOptions, such as its delay of 30 or
// rate of 1, needs the same change in this text.
std::string HelpText() {
  return "usage: mdsim [options]\n"
         "Simulates a maximum-demand regulator on a serial line. Without --device it\n"
         "creates a pseudo-terminal and prints the path of the station's end as the\n"
         "first line of its output.\n"
         "\n"
         "  --device PATH        talk on this serial device instead of a pseudo-terminal\n"
         "  --rate N             N simulated seconds per real second (default 1)\n"
         "  --start \"YYYY-MM-DD HH:MM\"  the regulator's clock at start (default: now)\n"
         "  --clock local|standard  the clock follows the zone's daylight saving, or keeps\n"
         "                       its standard time all year (default standard)\n"
         "  --delay MS           turn-round delay before an answer (default 30)\n"
         "  --keep-days N        days of the previous month still held (default 3)\n"
         "  --limits VT,NT       regulated power per tariff in kW (default 400,250)\n"
         "  --channel-flags N    bit 0: channel 1 reactive, bit 1: channel 2 (default 0)\n"
         "  --id-text TEXT       identification text, up to 25 characters\n"
         "  --seed N             seed of the load noise and of the faults (default 1)\n"
         "  --drop P             drop P percent of the answers\n"
         "  --garble P           garble one byte in P percent of the answers\n"
         "  --refuse P           refuse P percent of the answers (status 0x00)\n"
         "  --badlen P           send P percent of the answers with a wrong length byte\n"
         "  --silence-at T       from T seconds after start ...\n"
         "  --silence N          ... answer nothing for N seconds\n"
         "  --script FILE        stages and load by script, seconds from the start, a line\n"
         "                       each: SECONDS stage N | SECONDS load KW |\n"
         "                       SECONDS ramp KW_FROM KW_TO SECONDS (# begins a comment);\n"
         "                       the live power, average and records follow it\n"
         "  --dump-dir DIR       write the held records as month files at exit and on SIGUSR2\n"
         "  --verbose            log every exchange on stderr\n"
         "  --help               this text\n"
         "  --version            the simulator's version\n"
         "\n"
         "SIGUSR1 changes the regulated power (the station is told to reload the\n"
         "configuration); SIGTERM and SIGINT end the simulator.\n";
}

}  // namespace sim
