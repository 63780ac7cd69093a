#pragma once
// Where the station's melodies sound. A melody is handed over whole and the
// call returns at once: the notes play while the event loop goes on.

#include <cstdint>
#include <vector>

namespace platform {

struct TNote {
  // 0 plays nothing for the note's length: a rest.
  uint32_t Hertz = 0;
  uint32_t Milliseconds = 0;
};

class TToneBackend {
 public:
  virtual ~TToneBackend() = default;
  virtual void Play(const std::vector<TNote>& notes) = 0;
};

// The backend melodies go to; nullptr silences them.
void InstallToneBackend(TToneBackend* backend);
TToneBackend* ToneBackend();

// Keeps every note it is given, for tests.
class TRecordingTones : public TToneBackend {
 public:
  void Play(const std::vector<TNote>& notes) override;
  std::vector<TNote> Notes;
  int Melodies = 0;
};

}  // namespace platform
