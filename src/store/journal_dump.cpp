#include "store/journal_dump.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <istream>
#include <map>
#include <ostream>
#include <sstream>
#include <utility>

#include "platform/atomic_file.h"

namespace {

constexpr const char kMarker[] = "mdstation: dump ";
constexpr std::size_t kBytesPerLine = 192;
// Names tried for a restored file: its own, then NAME.restored, then -2 to -99.
constexpr int kRestoredNames = 99;

std::string Hex(const uint8_t* data, std::size_t size) {
  static const char digits[] = "0123456789abcdef";
  std::string text;
  text.reserve(size * 2);
  for (std::size_t i = 0; i < size; ++i) {
    text += digits[data[i] >> 4];
    text += digits[data[i] & 0xF];
  }
  return text;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool AppendHex(const std::string& text, std::vector<uint8_t>& bytes) {
  if (text.empty() || text.size() % 2 != 0) return false;
  for (std::size_t i = 0; i < text.size(); i += 2) {
    const int high = HexDigit(text[i]);
    const int low = HexDigit(text[i + 1]);
    if (high < 0 || low < 0) return false;
    bytes.push_back(static_cast<uint8_t>(high << 4 | low));
  }
  return true;
}

std::string Crc32Text(uint32_t crc) {
  char text[9];
  std::snprintf(text, sizeof text, "%08x", crc);
  return text;
}

// One dump as it is read back.
struct TDump {
  long Pid = 0;
  std::string Name;
  ::MonthIndex Month = kNoMonth;
  std::size_t Records = 0;
  std::size_t Bytes = 0;
  uint32_t Crc = 0;
  std::vector<uint8_t> Image;
  // Why it cannot be restored; empty while it can.
  std::string Fault;
};

// "4711 MAR2024.DAT rest": the process, the month file and the rest.
bool SplitHead(const std::string& text, long& pid, std::string& name, std::string& rest) {
  std::istringstream in(text);
  if (!(in >> pid >> name) || pid <= 0) return false;
  // Never a path: a dump names a month file of the current directory only.
  if (name.find('/') != std::string::npos || !HasMonthFileName(name)) return false;
  std::getline(in >> std::ws, rest);
  while (!rest.empty() && (rest.back() == '\r' || rest.back() == ' ')) rest.pop_back();
  return true;
}

// The month of a dump's name, which has to be its file's name as the station
// writes it: where the file system tells letter cases apart, mar2024.DAT
// would be a second file for the month beside MAR2024.DAT.
bool TakeName(TDump& dump) {
  int year = 0;
  if (ParseMonthFileName(dump.Name, dump.Month, year) != TMonthName::Month) {
    dump.Fault = "its name is no month's";
    return false;
  }
  const std::string name = MonthFileName(dump.Month) + ".DAT";
  if (dump.Name != name) dump.Fault = "its name is not written as the month's file, " + name;
  return dump.Fault.empty();
}

bool ParseBegin(const std::string& rest, TDump& dump) {
  // The counts as digits only, and few enough of them that no sum or product
  // of them wraps: sscanf's %lu would take "-1" as the largest count.
  char records[6] = {}, bytes[7] = {}, crc[9] = {};
  int used = 0;
  if (std::sscanf(rest.c_str(), "begin: %5[0-9] records, %6[0-9] bytes, crc32 %8[0-9a-f]%n",
                  records, bytes, crc, &used) != 3 ||
      static_cast<std::size_t>(used) != rest.size() || std::strlen(crc) != 8) {
    return false;
  }
  dump.Records = std::strtoul(records, nullptr, 10);
  dump.Bytes = std::strtoul(bytes, nullptr, 10);
  dump.Crc = static_cast<uint32_t>(std::strtoul(crc, nullptr, 16));
  return dump.Records <= kMaxQuarterRecs && dump.Bytes == kRecordBytes * (dump.Records + 1);
}

// What the one reader of month files finds wrong with the image that would
// make it no file of its month.
std::string ImageFault(const TDump& dump) {
  TQuarterRec recs[kMonthRecs];
  const TMonthFileImage image =
      ParseMonthFile(dump.Month, dump.Image.data(), dump.Image.size(), recs);
  for (const TFileProblem& problem : image.Problems) {
    if (problem.Kind == TFileProblemKind::ForeignHeader) return ProblemText(problem, dump.Month);
  }
  return "";
}

void TakeData(const std::string& rest, TDump& dump) {
  if (!dump.Fault.empty()) return;
  const std::size_t colon = rest.find(": ");
  char* end = nullptr;
  const unsigned long offset = std::strtoul(rest.c_str(), &end, 10);
  if (colon == std::string::npos || end != rest.c_str() + colon) {
    dump.Fault = "a damaged line";
  } else if (offset != dump.Image.size()) {
    dump.Fault = "a line is missing before byte " + std::to_string(offset);
  } else if (!AppendHex(rest.substr(colon + 2), dump.Image) || dump.Image.size() > dump.Bytes) {
    dump.Fault = "a damaged line at byte " + std::to_string(offset);
  }
}

std::string Describe(const TDump& dump) {
  return "the dump of " + dump.Name + " by process " + std::to_string(dump.Pid);
}

std::vector<std::string> RestoredNames(const std::string& name) {
  std::vector<std::string> names{name, name + ".restored"};
  for (int n = 2; n <= kRestoredNames; ++n)
    names.push_back(name + ".restored-" + std::to_string(n));
  return names;
}

// Writes a dump whose end line came; true when the file was written.
bool Finish(const TDump& dump, std::ostream& out, std::ostream& err) {
  std::string fault = dump.Fault;
  if (fault.empty() && dump.Image.size() != dump.Bytes) fault = "lines are missing at its end";
  if (fault.empty() && Crc32(dump.Image.data(), dump.Image.size()) != dump.Crc) {
    fault = "its bytes do not match its crc32";
  }
  if (fault.empty()) fault = ImageFault(dump);
  if (!fault.empty()) {
    err << "mdstation: " << Describe(dump) << " cannot be restored: " << fault << "\n";
    return false;
  }
  platform::TNewFile made;
  const int error = platform::WriteNewFile(".", RestoredNames(dump.Name), platform::NewFileMode(),
                                           dump.Image.data(), dump.Image.size(), made);
  if (error != 0) {
    err << "mdstation: " << Describe(dump) << " cannot be written: " << std::strerror(error)
        << "\n";
    return false;
  }
  out << "mdstation: wrote " << made.Path.substr(2) << " (" << dump.Records << " records) from "
      << Describe(dump) << "\n";
  return true;
}

}  // namespace

uint32_t Crc32(const void* data, std::size_t size) {
  const auto* at = static_cast<const uint8_t*>(data);
  uint32_t crc = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < size; ++i) {
    crc ^= at[i];
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

std::vector<std::string> DumpLines(const TMonthData& month, long pid) {
  const auto* image = reinterpret_cast<const uint8_t*>(month.Recs);
  const std::size_t bytes = month.ImageBytes();
  const std::string head =
      kMarker + std::to_string(pid) + " " + MonthFileName(month.MonthIndex) + ".DAT ";
  std::vector<std::string> lines{head + "begin: " + std::to_string(month.Count) + " records, " +
                                 std::to_string(bytes) + " bytes, crc32 " +
                                 Crc32Text(Crc32(image, bytes))};
  for (std::size_t at = 0; at < bytes; at += kBytesPerLine) {
    const std::size_t size = std::min(kBytesPerLine, bytes - at);
    lines.push_back(head + std::to_string(at) + ": " + Hex(image + at, size));
  }
  lines.push_back(head + "end");
  return lines;
}

int RestoreJournal(std::istream& in, std::ostream& out, std::ostream& err) {
  std::map<std::pair<long, std::string>, TDump> open;
  int written = 0, failed = 0;
  std::string line;
  while (std::getline(in, line)) {
    const std::size_t marker = line.find(kMarker);
    long pid = 0;
    std::string name, rest;
    if (marker == std::string::npos ||
        !SplitHead(line.substr(marker + sizeof kMarker - 1), pid, name, rest)) {
      continue;
    }
    const auto key = std::make_pair(pid, name);
    if (rest.rfind("begin: ", 0) == 0) {
      // A dump begun again (a later run with the same process id) starts afresh.
      TDump dump;
      dump.Pid = pid;
      dump.Name = name;
      if (TakeName(dump) && !ParseBegin(rest, dump)) dump.Fault = "a damaged begin line";
      open[key] = std::move(dump);
      continue;
    }
    auto found = open.find(key);
    if (found == open.end()) continue;
    if (rest == "end") {
      (Finish(found->second, out, err) ? written : failed) += 1;
      open.erase(found);
    } else {
      TakeData(rest, found->second);
    }
  }
  for (const auto& [key, dump] : open) {
    err << "mdstation: " << Describe(dump) << " cannot be restored: its end line is missing\n";
    ++failed;
  }
  if (written == 0 && failed == 0) err << "mdstation: no dump of a month file in the text\n";
  return written > 0 && failed == 0 ? 0 : 1;
}
