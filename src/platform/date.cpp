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

}  // namespace platform
