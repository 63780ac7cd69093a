#pragma once
// Plays melodies on a thread of its own, so that the event loop, and with it
// the polling of the regulator, never waits for a note.
//
// One melody plays, at most one waits. A melody that arrives while another
// plays takes the waiting place, and replaces the one already waiting there.
// A catch-up of a month's records brings a melody with every answer; a queue
// would go on playing long after the records had arrived, and the last news
// is the one worth hearing.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "platform/tone.h"

namespace platform {

// Where the samples go: a sound device, or a fake in tests. Called from the
// player's thread only. Both calls return soon once stopping is set: the
// program is ending and must not wait on a device that hangs.
class TSampleSink {
 public:
  virtual ~TSampleSink() = default;
  virtual unsigned Rate() const = 0;
  // Returns when the device has taken the samples; false when it failed for good.
  virtual bool Write(const int16_t* samples, size_t count, const std::atomic<bool>& stopping) = 0;
  // Returns when everything written has sounded.
  virtual void Drain(const std::atomic<bool>& stopping) = 0;
};

class TTonePlayer : public TToneBackend {
 public:
  explicit TTonePlayer(std::unique_ptr<TSampleSink> sink);
  // Ends the melody that plays within one chunk of samples and stops the thread.
  ~TTonePlayer() override;
  TTonePlayer(const TTonePlayer&) = delete;
  TTonePlayer& operator=(const TTonePlayer&) = delete;

  // Never waits.
  void Play(const std::vector<TNote>& notes) override;

 private:
  void Run();
  bool Sound(const std::vector<TNote>& notes);

  std::unique_ptr<TSampleSink> sink_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::optional<std::vector<TNote>> waiting_;
  std::atomic<bool> stop_ = false;
  std::thread thread_;
};

}  // namespace platform
