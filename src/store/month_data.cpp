/*
 * Keeps one month's records in memory and moves them between Recs and the month's .DAT file. Both
 * constructors zero Recs and call Load, which fills it and sets Count; element 0 is a header
 * holding the month and the kinds of the two channels, so readings start at 1. Changes go through
 * MarkDirty, and Save does nothing until one has. A failed load is remembered and restrains Save
 * later, so an unreadable file is not overwritten by an empty month.
 */
#include "store/month_data.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/atomic_file.h"
#include "platform/ticks.h"
#include "text/format.h"

std::string FullPath(const std::string& path) {
  std::error_code error;
  std::filesystem::path full = std::filesystem::absolute(path, error);
  if (error) return path;
  full = full.lexically_normal();
  // "." ends in a separator once normal; a directory is named without it.
  if (full.filename().empty() && full.has_parent_path()) full = full.parent_path();
  return full.string();
}

// An empty directory or "." yields the bare name, without a "./" in front.
std::string FilePathIn(const TDataDirectory& directory, const std::string& name) {
  if (directory.Path.empty() || directory.Path == ".") return name;
  return directory.Path + (directory.Path.back() == '/' ? "" : "/") + name;
}

std::string MonthFilePath(const TDataDirectory& directory, MonthIndex month) {
  return FilePathIn(directory, MonthFileName(month) + ".DAT");
}

bool HasMonthFileName(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  // Three letters, four digits and ".DAT" make 11 characters, as in MAR2024.DAT; this check also
  // keeps the fixed positions read below within the string.
  if (base.size() != 11) return false;
  std::string upper;
  for (char c : base) upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  bool known = false;
  for (int month = 0; month < 12; ++month) {
    known = known || upper.compare(0, 3, MonthCodes + 3 * month, 3) == 0;
  }
  if (!known) return false;
  for (int i = 3; i < 7; ++i) {
    if (!std::isdigit(static_cast<unsigned char>(upper[i]))) return false;
  }
  return upper.compare(7, 4, ".DAT") == 0;
}

TMonthData::TMonthData(::MonthIndex month, const TDataDirectory& directory)
    : MonthIndex(month), path_(MonthFilePath(directory, month)) {
  std::memset(Recs, 0, sizeof(Recs));
  // Read and write access, as the month is written back to the same file: a
  // file that can only be read does not open.
  Load(O_RDWR);
}

TMonthData::TMonthData(::MonthIndex month, const std::string& path)
    : MonthIndex(month), path_(path) {
  std::memset(Recs, 0, sizeof(Recs));
  Load(O_RDONLY);
}

TMonthData::~TMonthData() {
  // Deletes the rest of the list too, so a month must be unlinked and its Next cleared before it
  // is deleted alone.
  delete Next;
}

void TMonthData::Load(int flags) {
  const TMonthFileImage image = ReadMonthFile(path_, flags, MonthIndex, Recs);
  // A file that does not exist is no failure: the month is new and may be written.
  LoadFailed = image.Error != 0 && image.Error != ENOENT;
  LoadError = LoadFailed ? image.Error : 0;
  LoadProblems = image.Problems;
  if (image.Records == 0) {
    Count = 0;
    Recs[0] = {MonthIndex, kActiveKind, kActiveKind};
    MarkDirty();
    return;
  }
  Count = static_cast<uint16_t>(image.Records - 1);
}

void TMonthData::MarkDirty() {
  // Keeps the time of the first unsaved change, so steady appends cannot keep postponing a save
  // that waits on its age.
  if (!Dirty) DirtySince = GetTicks();
  Dirty = true;
}

bool TMonthData::Save() {
  if (!Dirty) return true;
  const std::string& name = path_;
  if (LoadFailed) {
    // Our image started empty because the file could not be read; writing it
    // would destroy whatever that file holds. Once the file is gone (moved away
    // by the user) the month can be written.
    struct stat st;
    if (platform::CurrentFileOps().Stat(name.c_str(), &st) == 0 || errno != ENOENT) {
      SaveError = LoadError != 0 ? LoadError : EIO;
      return false;
    }
  }
  SaveError = platform::ReplaceFile(name, Recs, ImageBytes(), DirectorySyncError);
  // Dirty stays set after a failure, so the next Save tries again.
  if (SaveError != 0) return false;
  Dirty = false;
  LoadFailed = false;
  return true;
}

bool TMonthData::Append(const TQuarterRec& rec) {
  if (Count >= kMaxQuarterRecs) return false;
  // Counting first puts the first reading at index 1, behind the header.
  ++Count;
  Recs[Count] = rec;
  MarkDirty();
  return true;
}

uint8_t TMonthData::DayOf(uint16_t index) const {
  if (index > Count) return 0;
  // Minute runs on through the month: 24290 gives day 16 here and 1250 in MinuteOfDay.
  return static_cast<uint8_t>(Recs[index].Minute / 1440);
}

uint16_t TMonthData::MinuteOfDay(uint16_t index) const {
  if (index > Count) return 0;
  return Recs[index].Minute % 1440;
}

uint16_t TMonthData::ValueOf(uint16_t index, uint8_t channel) const {
  if (index > Count) return 0;
  return channel == 1 ? Recs[index].Value1 : Recs[index].Value2;
}

bool TMonthData::IsReactive(uint8_t channel) const {
  uint16_t kind = channel == 1 ? Recs[0].Value1 : Recs[0].Value2;
  return kind == kReactiveKind;
}

void TMonthData::SetReactive(uint8_t channels) {
  uint16_t* kinds[2] = {&Recs[0].Value1, &Recs[0].Value2};
  for (int c = 0; c < 2; ++c) {
    // Bit 0 stands for channel 1 and bit 1 for channel 2, so 2 makes only the second reactive.
    uint16_t wanted = (channels & (1 << c)) != 0 ? kReactiveKind : 0;
    if (*kinds[c] != wanted) {
      *kinds[c] = wanted;
      MarkDirty();
    }
  }
}

std::string TMonthData::ColumnText(uint16_t index, uint8_t column) const {
  if (index > Count) return "#####";
  if (column == 0) return MinSecText(MinuteOfDay(index), ':');
  if (column <= 2) {
    return ReadingText(ValueOf(index, column)) + " " + UnitNames[IsReactive(column) ? 1 : 0];
  }
  // The difference is never shown negative and always counts as active power.
  uint16_t a = Recs[index].Value1;
  uint16_t b = Recs[index].Value2;
  // Values 500 and 200 give 300; 200 and 500 give kNoValue, as the unsigned difference would wrap.
  uint16_t d = (a == kNoValue || b > a) ? kNoValue : static_cast<uint16_t>(a - b);
  return ReadingText(d) + " " + UnitNames[0];
}
