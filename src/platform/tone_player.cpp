#include "platform/tone_player.h"

#include <algorithm>

#include "platform/square_wave.h"

namespace platform {

namespace {

// Loud enough to be heard across a room, far from the harshness of full scale.
constexpr int16_t kAmplitude = 6000;
// Samples handed to the device at a time.
constexpr unsigned kChunkMs = 20;

}  // namespace

TTonePlayer::TTonePlayer(std::unique_ptr<TSampleSink> sink)
    : sink_(std::move(sink)), thread_([this] { Run(); }) {}

TTonePlayer::~TTonePlayer() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  wake_.notify_one();
  thread_.join();
}

void TTonePlayer::Play(const std::vector<TNote>& notes) {
  // Nothing to play must not push out a melody that waits.
  if (notes.empty()) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    waiting_ = notes;
  }
  wake_.notify_one();
}

void TTonePlayer::Run() {
  for (;;) {
    std::vector<TNote> melody;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait(lock, [this] { return stop_ || waiting_.has_value(); });
      if (stop_) return;
      melody = std::move(*waiting_);
      waiting_.reset();
    }
    // A device that failed for good stays quiet: sound is a courtesy, and
    // the station has nobody to tell who could mend it.
    if (!Sound(melody)) return;
  }
}

bool TTonePlayer::Sound(const std::vector<TNote>& notes) {
  const std::vector<int16_t> samples = SquareWave(notes, sink_->Rate(), kAmplitude);
  if (samples.empty()) return true;
  const size_t chunk = std::max<size_t>(1, sink_->Rate() * kChunkMs / 1000);
  for (size_t done = 0; done < samples.size() && !stop_; done += chunk) {
    if (!sink_->Write(samples.data() + done, std::min(chunk, samples.size() - done), stop_)) {
      return false;
    }
  }
  sink_->Drain(stop_);
  return true;
}

}  // namespace platform
