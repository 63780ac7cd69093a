#pragma once
// One month of quarter-hour records in memory: the image of one month file.
// Record 0 is the header (HeaderMonth, Kind1, Kind2); records 1..Count follow
// in the order the regulator delivered them.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "store/month_file_format.h"
#include "store/month_types.h"

// Whether the last part of a path is named as a month file: a month code,
// four digits and ".DAT", in any letter case, since some file systems ignore it.
bool HasMonthFileName(const std::string& path);

// The directory a station keeps its month files in.
struct TDataDirectory {
  std::string Path;
};

// Where a file of that name lies in directory ("." gives the name alone).
std::string FilePathIn(const TDataDirectory& directory, const std::string& name);
// Where the month's file lies in directory: MonthFileName(month) + ".DAT".
std::string MonthFilePath(const TDataDirectory& directory, MonthIndex month);

// path from the root, for a reader far from the station's directory; path as
// it is when the system cannot tell.
std::string FullPath(const std::string& path);

class TMonthData {
 public:
  // Loads the month's file from directory; a month without a readable file,
  // or with a file that holds not even a header, starts empty with a fresh
  // header and is Dirty. The stored header is kept as it is, whichever month
  // it names.
  TMonthData(::MonthIndex month, const TDataDirectory& directory);
  // Loads the month from path for reading only, for programs that look at
  // the files and never write them (a read-only file opens too).
  TMonthData(::MonthIndex month, const std::string& path);
  // Also destroys every month linked behind this one; never saves.
  virtual ~TMonthData();
  TMonthData(const TMonthData&) = delete;
  TMonthData& operator=(const TMonthData&) = delete;

  // Writes the month if it changed, replacing the file only once the new
  // content is safely on disk. True when nothing needed writing or the file
  // was written completely; a success clears Dirty.
  bool Save();
  // False, and nothing changes, when the month is full.
  bool Append(const TQuarterRec& rec);

  uint8_t DayOf(uint16_t index) const;
  uint16_t MinuteOfDay(uint16_t index) const;
  uint16_t ValueOf(uint16_t index, uint8_t channel) const;
  bool IsReactive(uint8_t channel) const;
  // Bit 0 makes channel 1 reactive, bit 1 channel 2; the others become active.
  void SetReactive(uint8_t channels);
  // Column 0 the time of day, 1 and 2 the channels, above 2 their difference.
  std::string ColumnText(uint16_t index, uint8_t column) const;

  uint16_t HeaderMonth() const { return Recs[0].Minute; }

  // The file the month was loaded from, and is written to.
  const std::string& Path() const { return path_; }

  TQuarterRec Recs[kMonthRecs];
  uint16_t Count = 0;
  // The field shares its name with the type, so it is spelt as the integer.
  uint16_t MonthIndex = 0;
  uint8_t ExtraHolders = 0;
  bool Dirty = false;
  TMonthData* Next = nullptr;

  // The file exists but could not be read: its content is unknown to us, so a
  // save must not put our empty month in its place.
  bool LoadFailed = false;
  // The errno of the failed load; 0 when the file was read or does not exist.
  int LoadError = 0;
  // What the reader found wrong with the file it read; the station goes on
  // with the image all the same, and names the problems to its user.
  std::vector<TFileProblem> LoadProblems;
  // Why the last Save failed (an errno; the load's for a file that could not
  // be read); 0 after a save that succeeded.
  int SaveError = 0;
  // Why the directory could not be synced after the last successful Save;
  // 0 when it was. The month is written either way.
  int DirectorySyncError = 0;
  // Tick of the first change not yet on disk, for the periodic save.
  int32_t DirtySince = 0;

  // Kept by the open-month cache. The month has no holder left and stays in
  // the list only because it could not be written: its records live on here.
  bool Released = false;
  // Writes have failed since FailingSince, and none has succeeded since.
  bool SaveFailing = false;
  int32_t FailingSince = 0;
  // The user chose to go on without the file for now: retried without a
  // question until the month is released or the program ends.
  bool AskLater = false;

  // The size of the file image that starts at Recs: the header and Count records.
  std::size_t ImageBytes() const { return sizeof(TQuarterRec) * (Count + 1u); }

 private:
  void Load(int flags);
  void MarkDirty();

  std::string path_;
};
