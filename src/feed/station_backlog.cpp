#include "feed/station_backlog.h"

#include <utility>

#include "station/station.h"

std::unique_ptr<TRecordBacklog> StationBacklog(const TStation& station, TRecordBacklog::Log log) {
  return std::make_unique<TRecordBacklog>(
      // Named in full: the acknowledgements go to the station's directory
      // whatever the process's current one is by the time they are written.
      FullPath(station.Settings.Directory.Path),
      [&station](MonthIndex month) { return station.Cache.FindMonth(month); }, std::move(log));
}
