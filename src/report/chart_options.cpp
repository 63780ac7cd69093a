/*
 * Turns command-line words into the limits and the price of TChartOptions. TakeChartOption splits
 * off the name, finds the value after the equals sign or in the next argument, and hands both to
 * Apply, which parses and stores them. A true result means only that the name was one of the four;
 * error tells whether the value was taken.
 */
#include "report/chart_options.h"

#include <algorithm>
#include <charconv>

namespace {

// Whole units as the regulator keeps its limits: 1 to 65534.
bool ParseLimit(const std::string& text, int32_t& limit) {
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, limit);
  // from_chars stops at the first character it cannot use, so ptr == end is what turns down 300kW;
  // an empty text fails through ec.
  return ec == std::errc() && ptr == end && limit > 0 && limit < 0xFFFF;
}

bool ParsePrice(const std::string& text, double& price) {
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, price);
  return ec == std::errc() && ptr == end && price >= 0;
}

bool ParseLimits(const std::string& text, std::vector<int32_t>& limits) {
  std::size_t from = 0;
  // With <= the text after a final comma gets its own turn, so "300," fails on the empty rest,
  // while "300,350" ends with from at 8, past its size of 7. Limits parsed before a bad one stay
  // in the vector.
  while (from <= text.size()) {
    const std::size_t comma = std::min(text.find(',', from), text.size());
    int32_t limit = 0;
    if (!ParseLimit(text.substr(from, comma - from), limit)) return false;
    limits.push_back(limit);
    from = comma + 1;
  }
  return true;
}

bool Apply(const std::string& name, const std::string& value, TChartOptions& options) {
  int32_t limit = 0;
  if (name == "--limit-vt" && ParseLimit(value, limit)) return options.LimitVt = limit, true;
  if (name == "--limit-nt" && ParseLimit(value, limit)) return options.LimitNt = limit, true;
  if (name == "--limit") return ParseLimits(value, options.Limits);
  double price = 0;
  if (name == "--price" && ParsePrice(value, price)) return options.Price = price, true;
  return false;
}

}  // namespace

bool TakeChartOption(const std::vector<std::string>& args, std::size_t& i, TChartOptions& options,
                     std::string& error) {
  std::string name = args[i];
  std::string value;
  const std::size_t equals = name.find('=');
  const bool joined = equals != std::string::npos;
  if (joined) {
    value = name.substr(equals + 1);
    name.resize(equals);
  }
  if (name != "--limit-vt" && name != "--limit-nt" && name != "--limit" && name != "--price") {
    return false;
  }
  if (!joined) {
    if (i + 1 >= args.size()) {
      error = name + " needs a value";
      return true;
    }
    // i ends on the value itself, not after it.
    value = args[++i];
  }
  if (!Apply(name, value, options)) {
    error = name + ": " + value +
            (name == "--price" ? " is not a price (EUR per kW and year)"
                               : " is not a limit in whole kW");
  }
  return true;
}
