/*
 * Turns the counts of acknowledged messages into one line of text a month and back again. The
 * heading needs no handling of its own on loading: its second word is no number, so it is passed
 * over like a bad line.
 */
#include "feed/feed_acks.h"

#include <fcntl.h>

#include <sstream>
#include <vector>

#include "platform/atomic_file.h"
#include "store/month_data.h"
#include "store/month_file_format.h"

namespace {

// Far more than the lines of a century of months.
constexpr std::size_t kLargest = 64 * 1024;

bool ParseLine(const std::string& line, uint32_t largest, MonthIndex& month, uint32_t& count) {
  std::istringstream in(line);
  std::string name;
  long long value = -1;
  // The signed type lets "-1" be seen and refused instead of wrapping to a huge count.
  if (!(in >> name >> value) || value < 0 || value > largest) return false;
  int year = 0;
  // The line holds the name without an extension; ".DAT" is added only so that the month file
  // parser can judge it.
  if (ParseMonthFileName(name + ".DAT", month, year) != TMonthName::Month) return false;
  count = static_cast<uint32_t>(value);
  return true;
}

}  // namespace

int LoadFeedAcks(const std::string& path, TFeedAcks& acks, uint32_t largest) {
  acks.clear();
  std::vector<char> text(kLargest);
  std::size_t length = 0;
  const int error = platform::ReadFileStart(path, O_RDONLY, text.data(), text.size(), length);
  if (error != 0) return error;
  std::istringstream in(std::string(text.data(), length));
  for (std::string line; std::getline(in, line);) {
    MonthIndex month = 0;
    uint32_t count = 0;
    // A month named twice keeps its last count.
    if (ParseLine(line, largest, month, count)) acks[month] = count;
  }
  return 0;
}

int SaveFeedAcks(const std::string& path, const TFeedAcks& acks, const char* heading) {
  std::string text = std::string(heading) + "\n";
  for (const auto& [month, count] : acks) {
    text += MonthFileName(month) + " " + std::to_string(count) + "\n";
  }
  return platform::ReplaceFile(path, text.data(), text.size());
}
