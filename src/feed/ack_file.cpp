/*
 * Spaces out the writes of an acknowledgement file by the time since the last attempt.
 */
#include "feed/ack_file.h"

#include <cstring>

TAckFile::TAckFile(const std::string& dir, const char* name, const char* heading)
    : name_(name), path_(dir + "/" + name), heading_(heading) {}

int TAckFile::MillisecondsUntilSave() const {
  if (!changed_) return -1;
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(lastSave_ + kSavePause -
                                                                          SteadyClock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

bool TAckFile::Save(const TFeedAcks& acks, const Log& log, const std::string& afterwards) {
  // Taken before the outcome is known, so a failing disk is tried again only after kSavePause;
  // changed_ stays set until a write succeeds.
  lastSave_ = SteadyClock::now();
  const int error = SaveFeedAcks(path_, acks, heading_);
  if (error == 0) {
    changed_ = false;
    reportedError_ = 0;
    return true;
  }
  // A different error is told anew, and success resets the memory.
  if (error != reportedError_) {
    reportedError_ = error;
    log("feed cannot write " + name_ + ": " + std::strerror(error) + afterwards);
  }
  return false;
}
