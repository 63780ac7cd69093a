#pragma once
// The sound device, opened when the first melody plays. Finding a device
// reads the sound library's configuration and tries every card; a station
// that plays no tune for hours should not carry that from its start, and one
// without a card should not pay for the search at all until it has to.

#include <functional>
#include <memory>
#include <vector>

#include "platform/tone.h"

namespace platform {

class TLazyTones : public TToneBackend {
 public:
  // openDevice is tried once, at the first melody; when it gives nothing,
  // that and every later melody go to fallback.
  TLazyTones(std::function<std::unique_ptr<TToneBackend>()> openDevice,
             std::function<std::unique_ptr<TToneBackend>()> fallback);
  void Play(const std::vector<TNote>& notes) override;

 private:
  std::function<std::unique_ptr<TToneBackend>()> openDevice_;
  std::function<std::unique_ptr<TToneBackend>()> fallback_;
  std::unique_ptr<TToneBackend> chosen_;
};

}  // namespace platform
