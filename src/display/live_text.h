#pragma once
// A label whose text arrives by broadcast: it takes the cmLiveText messages
// that carry its own id and nothing else (no keys, no mouse, no commands).

#include <cstdint>
#include <string>

#include "tv/controls/static_text.h"

class TLiveText : public tv::TStaticText {
 public:
  TLiveText(const tv::TRect& bounds, const std::string& text, uint16_t id);

  void HandleEvent(tv::TEvent& event) override;

  uint16_t Id;
};
