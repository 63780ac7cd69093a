#include "platform/alsa_tones.h"

#if MD_HAVE_ALSA

#include <alsa/asoundlib.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <mutex>
#include <thread>

#include "build_config.h"
#include "platform/shared_library.h"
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

// The few calls of libasound the player makes. The library is opened at the
// first melody: it reads its configuration and looks at every card as it
// starts, which a station that plays nothing for hours need not pay for.
struct TAlsa {
  decltype(&snd_lib_error_set_handler) lib_error_set_handler;
  decltype(&snd_pcm_open) pcm_open;
  decltype(&snd_pcm_set_params) pcm_set_params;
  decltype(&snd_pcm_close) pcm_close;
  decltype(&snd_pcm_drop) pcm_drop;
  decltype(&snd_pcm_writei) pcm_writei;
  decltype(&snd_pcm_wait) pcm_wait;
  decltype(&snd_pcm_recover) pcm_recover;
  decltype(&snd_pcm_state) pcm_state;
  decltype(&snd_pcm_start) pcm_start;
  decltype(&snd_pcm_delay) pcm_delay;
  decltype(&snd_pcm_prepare) pcm_prepare;
};

bool Bind(TSharedLibrary& lib, TAlsa& a, std::string& error) {
  return lib.Find("snd_lib_error_set_handler", a.lib_error_set_handler, error) &&
         lib.Find("snd_pcm_open", a.pcm_open, error) &&
         lib.Find("snd_pcm_set_params", a.pcm_set_params, error) &&
         lib.Find("snd_pcm_close", a.pcm_close, error) &&
         lib.Find("snd_pcm_drop", a.pcm_drop, error) &&
         lib.Find("snd_pcm_writei", a.pcm_writei, error) &&
         lib.Find("snd_pcm_wait", a.pcm_wait, error) &&
         lib.Find("snd_pcm_recover", a.pcm_recover, error) &&
         lib.Find("snd_pcm_state", a.pcm_state, error) &&
         lib.Find("snd_pcm_start", a.pcm_start, error) &&
         lib.Find("snd_pcm_delay", a.pcm_delay, error) &&
         lib.Find("snd_pcm_prepare", a.pcm_prepare, error);
}

// The library's calls, or nullptr when it is not installed: the caller then
// has no sound device, as on a machine without a card.
const TAlsa* Alsa() {
  static TAlsa alsa{};
  static bool loaded = false;
  static std::once_flag once;
  std::call_once(once, [] {
    static TSharedLibrary lib;
    std::string error;
    loaded = lib.Open(MD_ALSA_SONAME, error) && Bind(lib, alsa, error);
  });
  return loaded ? &alsa : nullptr;
}

// The device is driven without blocking, so that a sound server or a
// device that stops answering can hold up neither the player for ever nor
// the end of the program.
class TAlsaSink : public TSampleSink {
 public:
  TAlsaSink(const TAlsa& alsa, snd_pcm_t* pcm) : alsa_(alsa), pcm_(pcm) {}
  ~TAlsaSink() override {
    alsa_.pcm_drop(pcm_);
    alsa_.pcm_close(pcm_);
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
      snd_pcm_sframes_t written = alsa_.pcm_writei(pcm_, samples, count);
      if (written == -EAGAIN) {
        const int waited = alsa_.pcm_wait(pcm_, kWaitMs);
        if (waited < 0 && alsa_.pcm_recover(pcm_, waited, 1) < 0) return false;
        continue;
      }
      if (written < 0) {
        // An underrun between melodies is normal; recover restarts the stream.
        if (alsa_.pcm_recover(pcm_, static_cast<int>(written), 1) < 0) return false;
        continue;
      }
      samples += written;
      count -= static_cast<size_t>(written);
    }
    return true;
  }

  void Drain(const std::atomic<bool>& stopping) override {
    // A melody shorter than the start threshold would wait in the buffer.
    if (alsa_.pcm_state(pcm_) == SND_PCM_STATE_PREPARED) alsa_.pcm_start(pcm_);
    const auto deadline = Clock::now() + std::chrono::seconds(1);
    snd_pcm_sframes_t delay = 0;
    while (!stopping && Clock::now() < deadline && alsa_.pcm_delay(pcm_, &delay) == 0 && delay > 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(kWaitMs));
    }
    alsa_.pcm_drop(pcm_);
    alsa_.pcm_prepare(pcm_);
  }

 private:
  using Clock = std::chrono::steady_clock;
  const TAlsa& alsa_;
  snd_pcm_t* pcm_;
};

}  // namespace

std::unique_ptr<TToneBackend> OpenAlsaTones(const std::string& device) {
  const TAlsa* alsa = Alsa();
  if (alsa == nullptr) return nullptr;
  alsa->lib_error_set_handler(Quiet);
  snd_pcm_t* pcm = nullptr;
  // Opened without blocking, so that a device another program holds does not
  // hold up the start.
  if (alsa->pcm_open(&pcm, device.c_str(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0) {
    return nullptr;
  }
  if (alsa->pcm_set_params(pcm, SND_PCM_FORMAT_S16, SND_PCM_ACCESS_RW_INTERLEAVED, 1, kRate, 1,
                           kLatencyUs) < 0) {
    alsa->pcm_close(pcm);
    return nullptr;
  }
  return std::make_unique<TTonePlayer>(std::make_unique<TAlsaSink>(*alsa, pcm));
}

}  // namespace platform

#else

namespace platform {

std::unique_ptr<TToneBackend> OpenAlsaTones(const std::string&) { return nullptr; }

}  // namespace platform

#endif
