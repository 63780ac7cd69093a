/*
 * Passes melodies to a single backend, kept from the first Play that obtains one.
 */
#include "platform/lazy_tones.h"

#include <utility>

namespace platform {

TLazyTones::TLazyTones(std::function<std::unique_ptr<TToneBackend>()> openDevice,
                       std::function<std::unique_ptr<TToneBackend>()> fallback)
    : openDevice_(std::move(openDevice)), fallback_(std::move(fallback)) {}

void TLazyTones::Play(const std::vector<TNote>& notes) {
  if (chosen_ == nullptr) {
    chosen_ = openDevice_();
    // If the fallback gives nothing either, this melody is dropped and the next tries both again.
    if (chosen_ == nullptr) chosen_ = fallback_();
  }
  if (chosen_ != nullptr) chosen_->Play(notes);
}

}  // namespace platform
