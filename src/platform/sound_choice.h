#pragma once
// Which way the station's melodies sound.

#include <functional>
#include <memory>

#include "platform/tone.h"

namespace platform {

// setting is the value of MDSTATION_SOUND (nullptr when it is not set):
// "off" silences the station (nullptr is returned and nothing is opened),
// "bell" rings the terminal's bell; anything else plays through the sound
// device that openDevice opens when the first melody plays, or rings the
// bell when it opens none.
std::unique_ptr<TToneBackend> ChooseToneBackend(
    const char* setting, std::function<std::unique_ptr<TToneBackend>()> openDevice,
    std::function<void()> ring);

}  // namespace platform
