#include "platform/sound_choice.h"

#include <strings.h>

#include "platform/bell_tones.h"

namespace platform {

std::unique_ptr<TToneBackend> ChooseToneBackend(
    const char* setting, const std::function<std::unique_ptr<TToneBackend>()>& openDevice,
    std::function<void()> ring) {
  const bool given = setting != nullptr;
  if (given && strcasecmp(setting, "off") == 0) return nullptr;
  if (!given || strcasecmp(setting, "bell") != 0) {
    if (std::unique_ptr<TToneBackend> device = openDevice()) return device;
  }
  return std::make_unique<TBellTones>(std::move(ring));
}

}  // namespace platform
