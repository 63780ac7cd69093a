#include "platform/alsa_tones.h"

#if MD_HAVE_ALSA

#include <alsa/asoundlib.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <thread>

#include "platform/tone_player.h"

namespace platform {

namespace {

constexpr unsigned kRate = 48000;
// Enough buffer that a busy machine never starves a note; short enough that
// a melody starts when it is asked for.
constexpr unsigned kLatencyUs = 100000;
// How long one look at the device may wait.
constexpr int kWaitMs = 20;

// ALSA reports its troubles on stderr, which is the station's screen.
void Quiet(const char*, int, const char*, int, const char*, ...) {}

// The device is driven without blocking, so that a sound server or a
// device that stops answering can hold up neither the player for ever nor
// the end of the program.
class TAlsaSink : public TSampleSink {
 public:
  explicit TAlsaSink(snd_pcm_t* pcm) : pcm_(pcm) {}
  ~TAlsaSink() override {
    snd_pcm_drop(pcm_);
    snd_pcm_close(pcm_);
  }
  TAlsaSink(const TAlsaSink&) = delete;
  TAlsaSink& operator=(const TAlsaSink&) = delete;

  unsigned Rate() const override { return kRate; }

  bool Write(const int16_t* samples, size_t count, const std::atomic<bool>& stopping) override {
    // The samples' own time and a generous second more; a device slower
    // than that is taken as stuck.
    const auto deadline = Clock::now() + std::chrono::milliseconds(1000 + count * 1000 / kRate);
    while (count > 0 && !stopping) {
      if (Clock::now() > deadline) return false;
      snd_pcm_sframes_t written = snd_pcm_writei(pcm_, samples, count);
      if (written == -EAGAIN) {
        const int waited = snd_pcm_wait(pcm_, kWaitMs);
        if (waited < 0 && snd_pcm_recover(pcm_, waited, 1) < 0) return false;
        continue;
      }
      if (written < 0) {
        // An underrun between melodies is normal; recover restarts the stream.
        if (snd_pcm_recover(pcm_, static_cast<int>(written), 1) < 0) return false;
        continue;
      }
      samples += written;
      count -= static_cast<size_t>(written);
    }
    return true;
  }

  void Drain(const std::atomic<bool>& stopping) override {
    // A melody shorter than the start threshold would wait in the buffer.
    if (snd_pcm_state(pcm_) == SND_PCM_STATE_PREPARED) snd_pcm_start(pcm_);
    const auto deadline = Clock::now() + std::chrono::seconds(1);
    snd_pcm_sframes_t delay = 0;
    while (!stopping && Clock::now() < deadline && snd_pcm_delay(pcm_, &delay) == 0 && delay > 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(kWaitMs));
    }
    snd_pcm_drop(pcm_);
    snd_pcm_prepare(pcm_);
  }

 private:
  using Clock = std::chrono::steady_clock;
  snd_pcm_t* pcm_;
};

}  // namespace

std::unique_ptr<TToneBackend> OpenAlsaTones(const std::string& device) {
  snd_lib_error_set_handler(Quiet);
  snd_pcm_t* pcm = nullptr;
  // Opened without blocking, so that a device another program holds does not
  // hold up the start.
  if (snd_pcm_open(&pcm, device.c_str(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0) {
    return nullptr;
  }
  if (snd_pcm_set_params(pcm, SND_PCM_FORMAT_S16, SND_PCM_ACCESS_RW_INTERLEAVED, 1, kRate, 1,
                         kLatencyUs) < 0) {
    snd_pcm_close(pcm);
    return nullptr;
  }
  return std::make_unique<TTonePlayer>(std::make_unique<TAlsaSink>(pcm));
}

}  // namespace platform

#else

namespace platform {

std::unique_ptr<TToneBackend> OpenAlsaTones(const std::string&) { return nullptr; }

}  // namespace platform

#endif
