/*
 * Turns the months the regulator holds into file images and writes each to its own file.
 * DumpMonths skips months that are not set, builds the bytes with MonthImage and passes them to
 * WriteFileWhole, which fills a temporary file beside the target and renames it into place. The
 * first failure ends the dump, so the previous month's file may already be there when false is
 * returned.
 */
#include "sim/month_dump.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace sim {

namespace {

void PutWord(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v & 0xFF));
  out.push_back(static_cast<uint8_t>(v >> 8));
}

void PutRecord(std::vector<uint8_t>& out, const QuarterRecord& rec) {
  PutWord(out, rec.Minute);
  PutWord(out, rec.Value1);
  PutWord(out, rec.Value2);
}

// write may take fewer bytes than asked or be interrupted by a signal; the loop goes on from the
// first unwritten byte.
bool WriteAll(int fd, const std::vector<uint8_t>& data) {
  size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// A reader never sees half a dump: the file appears under its name whole.
bool WriteFileWhole(const std::string& path, const std::vector<uint8_t>& data,
                    std::string* error) {
  const std::string temp = path + ".tmp";
  const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    if (error) *error = temp + ": " + std::strerror(errno);
    return false;
  }
  const bool written = WriteAll(fd, data);
  // close can change errno, so the reason for a failed write is kept first.
  const int saved = errno;
  const bool closed = close(fd) == 0;
  // The order matters: the rename runs only after a full write and a successful close, so a
  // failure leaves an older file under path as it was.
  if (!written || !closed || std::rename(temp.c_str(), path.c_str()) != 0) {
    if (error) *error = path + ": " + std::strerror(written ? errno : saved);
    unlink(temp.c_str());
    return false;
  }
  return true;
}

}  // namespace

std::vector<uint8_t> MonthImage(const HeldMonth& month, uint8_t channel_flags) {
  std::vector<uint8_t> out;
  PutWord(out, month.Month);
  PutWord(out, (channel_flags & 1) ? 0xFFFF : 0);
  PutWord(out, (channel_flags & 2) ? 0xFFFF : 0);
  // First is the position of the first held record. With First = 10, ten fillers put that record
  // at byte 6 + 10 * 6 = 66.
  for (uint16_t i = 0; i < month.First; ++i) PutRecord(out, kFillerRecord);
  for (const QuarterRecord& rec : month.Recs) PutRecord(out, rec);
  return out;
}

bool DumpMonths(const Regulator& regulator, const std::string& dir, std::string* error) {
  const uint8_t flags = regulator.Settings().ChannelFlags;
  for (const HeldMonth* month : {&regulator.Previous(), &regulator.Current()}) {
    if (month->Month == kNoMonth || month->Month == 0) continue;
    const std::string path = dir + "/" + MonthFileStem(month->Month) + ".DAT";
    if (!WriteFileWhole(path, MonthImage(*month, flags), error)) return false;
  }
  return true;
}

}  // namespace sim
