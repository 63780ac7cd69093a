#pragma once
// The area between the menu bar and the status line that holds the windows.

#include "tv/core/group.h"

namespace tv {

class TBackground;

class TDeskTop : public TGroup {
 public:
  explicit TDeskTop(const TRect& bounds);

  TBackground* Background = nullptr;

  virtual TBackground* InitBackground(const TRect& bounds);
  void HandleEvent(TEvent& event) override;

  static constexpr char DefaultBkgrnd = static_cast<char>(0xB1);
};

}  // namespace tv
