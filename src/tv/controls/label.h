#pragma once
// A caption for another view. A click on it or its hot key moves the focus to
// the linked view, and it lights up while that view has the focus.

#include "tv/controls/static_text.h"

namespace tv {

class TLabel : public TStaticText {
 public:
  TLabel(const TRect& bounds, std::string_view text, TView* link);

  void Draw() override;
  TPalette* GetPalette() const override;
  void HandleEvent(TEvent& event) override;
  // The linked view may be freed before the label; it must not be touched then.
  void Shutdown() override;

  TView* Link;
  bool Light = false;

 private:
  void FocusLink(TEvent& event);
};

}  // namespace tv
