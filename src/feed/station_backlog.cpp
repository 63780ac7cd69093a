#include "feed/station_backlog.h"

#include <utility>

#include "station/station.h"

std::unique_ptr<TRecordBacklog> StationBacklog(const TStation& station, TRecordBacklog::Log log) {
  return std::make_unique<TRecordBacklog>(
      station.Settings.Directory.Path,
      [&station](MonthIndex month) { return station.Cache.FindMonth(month); }, std::move(log));
}
