/*
 * Turns script text into two lists of timed steps, one for loads and one for stages, and answers a
 * query with the last step at or before the asked second. Load reads a file and hands its text to
 * Parse, which stops at the first line it cannot read. The lookups search by halves and need the
 * sort that ends a successful Parse, so query a script only after true was returned.
 */
#include "sim/load_script.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace sim {

namespace {

bool Number(const std::string& word, double low, double high, double& out) {
  if (word.empty()) return false;
  char* end = nullptr;
  // strtod sets errno on a range error but does not clear it, so an old value would reject a good
  // number.
  errno = 0;
  const double v = std::strtod(word.c_str(), &end);
  // The whole word must be used up, so "12x" fails. The negated comparisons also turn away NaN,
  // which "v < low" would let through.
  if (errno != 0 || *end != '\0' || !(v >= low) || !(v <= high)) return false;
  out = v;
  return true;
}

// Goes through double, so "1e3" and "60.0" count as whole while "1.5" does not. Number checks the
// range first, which keeps the cast to int64_t defined.
bool Whole(const std::string& word, int64_t low, int64_t high, int64_t& out) {
  double v = 0;
  if (!Number(word, static_cast<double>(low), static_cast<double>(high), v) ||
      v != static_cast<double>(static_cast<int64_t>(v)))
    return false;
  out = static_cast<int64_t>(v);
  return true;
}

// The regulator's power words hold up to 65534 kW.
constexpr double kMaxKw = 65534;
constexpr int64_t kMaxSeconds = 100LL * 366 * 86400;

// Must be stable: steps with equal times stay in script order, and LastUntil takes the last of
// them.
template <typename Step>
void SortByTime(std::vector<Step>& steps) {
  std::stable_sort(steps.begin(), steps.end(),
                   [](const Step& a, const Step& b) { return a.At < b.At; });
}

// The step before the first later one is in force. With steps at 0 and 900, second 899 finds the
// first and 900 the second; null means that no step has begun.
template <typename Step>
const Step* LastUntil(const std::vector<Step>& steps, int64_t seconds) {
  const auto after = std::upper_bound(steps.begin(), steps.end(), seconds,
                                      [](int64_t s, const Step& step) { return s < step.At; });
  return after == steps.begin() ? nullptr : &*(after - 1);
}

}  // namespace

bool LoadScript::Parse(const std::string& text, std::string& error) {
  std::istringstream in(text);
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    const std::size_t hash = line.find('#');
    if (hash != std::string::npos) line.resize(hash);
    std::istringstream words(line);
    std::vector<std::string> w;
    for (std::string word; words >> word;) w.push_back(word);
    if (w.empty()) continue;
    const std::string where = "line " + std::to_string(number) + ": ";
    int64_t at = 0;
    if (!Whole(w[0], 0, kMaxSeconds, at)) {
      error = where + "'" + w[0] + "' is not a time in whole seconds from the start";
      return false;
    }
    // A line with nothing but a time gets an empty kind and ends in the error branch.
    const std::string kind = w.size() > 1 ? w[1] : "";
    double from = 0, to = 0;
    int64_t n = 0;
    if (kind == "stage" && w.size() == 3 && Whole(w[2], 0, 255, n)) {
      Stages.push_back({at, static_cast<uint8_t>(n)});
    } else if (kind == "load" && w.size() == 3 && Number(w[2], 0, kMaxKw, from)) {
      Loads.push_back({at, from, from, 0});
    } else if (kind == "ramp" && w.size() == 5 && Number(w[2], 0, kMaxKw, from) &&
               Number(w[3], 0, kMaxKw, to) && Whole(w[4], 1, kMaxSeconds, n)) {
      Loads.push_back({at, from, to, n});
    } else {
      error = where + "expected SECONDS stage N (0-255), SECONDS load KW or SECONDS ramp " +
              "KW_FROM KW_TO SECONDS, not '" + line + "'";
      return false;
    }
  }
  SortByTime(Loads);
  SortByTime(Stages);
  return true;
}

bool LoadScript::Load(const std::string& path, std::string& error) {
  std::ifstream in(path);
  if (!in) {
    error = path + ": " + std::strerror(errno);
    return false;
  }
  std::stringstream text;
  text << in.rdbuf();
  if (!Parse(text.str(), error)) {
    error = path + ": " + error;
    return false;
  }
  return true;
}

std::optional<double> LoadScript::LoadAt(int64_t seconds) const {
  const LoadStep* step = LastUntil(Loads, seconds);
  if (step == nullptr) return std::nullopt;
  const int64_t into = seconds - step->At;
  // The zero test also guards the division below. A finished ramp stays at its end value; one from
  // 100 to 200 over 60 seconds gives 150 after 30.
  if (step->Seconds == 0 || into >= step->Seconds) return step->To;
  return step->From +
         (step->To - step->From) * static_cast<double>(into) / static_cast<double>(step->Seconds);
}

std::optional<uint8_t> LoadScript::StageAt(int64_t seconds) const {
  const StageStep* step = LastUntil(Stages, seconds);
  if (step == nullptr) return std::nullopt;
  return step->Stage;
}

}  // namespace sim
