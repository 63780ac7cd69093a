/*
 * Keeps one process-wide backend pointer without owning it, so a backend must stay alive while
 * installed, and the recorder that joins melodies end to end.
 */
#include "platform/tone.h"

namespace platform {

namespace {
TToneBackend* installed = nullptr;
}

void InstallToneBackend(TToneBackend* backend) {
  installed = backend;
}

TToneBackend* ToneBackend() {
  return installed;
}

void TRecordingTones::Play(const std::vector<TNote>& notes) {
  Notes.insert(Notes.end(), notes.begin(), notes.end());
  ++Melodies;
}

}  // namespace platform
