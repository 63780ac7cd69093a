#pragma once
// A push button with a shadow. Pressing it (click, Space while focused, its
// hot key, or Enter while it is the default) issues its command.

#include <cstdint>
#include <string>
#include <string_view>

#include "tv/core/view.h"

namespace tv {

inline constexpr uint8_t bfNormal = 0x00;
inline constexpr uint8_t bfDefault = 0x01;
inline constexpr uint8_t bfLeftJust = 0x02;
inline constexpr uint8_t bfBroadcast = 0x04;
inline constexpr uint8_t bfGrabFocus = 0x08;

class TButton : public TView {
 public:
  TButton(const TRect& bounds, std::string_view title, uint16_t command, uint8_t flags);
  ~TButton() override;

  void Draw() override;
  TPalette* GetPalette() const override;
  void HandleEvent(TEvent& event) override;
  void SetState(uint16_t state, bool enable) override;
  // Issues the command: a broadcast to the owner with bfBroadcast, else an
  // evCommand event put into the queue.
  virtual void Press();

  void DrawState(bool down);
  // A focused ordinary button takes the default role from the bfDefault one.
  void MakeDefault(bool enable);
  std::string GetTitle() const { return Title ? *Title : std::string(); }

  std::string* Title;
  uint16_t Command;
  uint8_t Flags;
  bool AmDefault;

 private:
  void TrackClick(TEvent& event);
  bool IsHotKey(const TEvent& event) const;
};

}  // namespace tv
