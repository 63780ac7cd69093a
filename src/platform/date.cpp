#include "platform/date.h"

#include <ctime>

namespace platform {

namespace {

std::function<TDate()> installed_today;

TDate SystemToday() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  if (localtime_r(&now, &local) == nullptr) return TDate{1970, 1, 1};
  return TDate{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

}  // namespace

TDate Today() {
  return installed_today ? installed_today() : SystemToday();
}

void InstallToday(std::function<TDate()> today) {
  installed_today = std::move(today);
}

int64_t DaysFromCivil(int year, int month, int day) {
  year -= month <= 2;
  const int64_t era = (year >= 0 ? year : year - 399) / 400;
  const int64_t yoe = year - era * 400;
  const int64_t doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

}  // namespace platform
