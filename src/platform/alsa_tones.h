#pragma once
// Melodies through the system's sound device (ALSA).

#include <memory>
#include <string>

#include "platform/tone.h"

namespace platform {

// A player on the named playback device ("default": the one the system
// chose), or nullptr when it cannot be opened or set up, or when the program
// was built without ALSA. Nothing is printed either way.
std::unique_ptr<TToneBackend> OpenAlsaTones(const std::string& device);

}  // namespace platform
