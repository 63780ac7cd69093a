/*
 * Picks the tone backend, matching the setting without regard to case; an unset or unrecognised
 * setting gets the lazy backend, which takes both the device opener and a maker of bells.
 */
#include "platform/sound_choice.h"

#include <strings.h>

#include "platform/bell_tones.h"
#include "platform/lazy_tones.h"

namespace platform {

std::unique_ptr<TToneBackend> ChooseToneBackend(
    const char* setting, std::function<std::unique_ptr<TToneBackend>()> openDevice,
    std::function<void()> ring) {
  const bool given = setting != nullptr;
  if (given && strcasecmp(setting, "off") == 0) return nullptr;
  if (given && strcasecmp(setting, "bell") == 0) return std::make_unique<TBellTones>(std::move(ring));
  // The captured ring is copied, not moved, into the bell, so the maker stays callable.
  return std::make_unique<TLazyTones>(std::move(openDevice), [ring = std::move(ring)] {
    return std::make_unique<TBellTones>(ring);
  });
}

}  // namespace platform
