#pragma once
// A text that the user cannot change. The view owns a heap copy of it; lines
// break at "\n" or, when too long, at the last blank that fits, and a line
// that starts with "\x03" is centred.

#include <string>
#include <string_view>

#include "tv/core/view.h"

namespace tv {

class TStaticText : public TView {
 public:
  TStaticText(const TRect& bounds, std::string_view text);
  ~TStaticText() override;

  void Draw() override;
  TPalette* GetPalette() const override;

  // The text shown (empty when the view holds no copy).
  virtual std::string GetText() const;
  // Replaces the copy and redraws.
  void SetText(std::string_view text);

 protected:
  // nullptr for an empty text.
  std::string* Text;
};

}  // namespace tv
