#pragma once
// A one-row text entry. The whole text is selected when the line is entered,
// so typing replaces it; arrows at the ends show that more text lies outside.

#include <string>
#include <string_view>

#include "tv/core/view.h"

namespace tv {

class TInputLine : public TView {
 public:
  TInputLine(const TRect& bounds, int maxLen);

  void Draw() override;
  TPalette* GetPalette() const override;
  void HandleEvent(TEvent& event) override;
  void SetState(uint16_t state, bool enable) override;
  // The data record is the text as a zero-terminated array of MaxLen + 1 bytes.
  std::size_t DataSize() override;
  void GetData(void* rec) override;
  void SetData(const void* rec) override;

  // Replaces the text (cut to MaxLen) and selects all of it.
  void SetText(std::string_view text);
  void SelectAll(bool enable);

  std::string Data;
  int MaxLen;
  int CurPos = 0;
  int FirstPos = 0;
  int SelStart = 0;
  int SelEnd = 0;

 private:
  bool CanScroll(int delta) const;
  int MousePos(TPoint local) const;
  void TrackMouse(TEvent& event);
  bool EditKey(const TEvent& event);
  void DeleteSelection();
  void InsertChar(char ch);
  void ClearSelection() { SelStart = SelEnd = 0; }
  // Moves FirstPos so that the cursor stays inside the view.
  void KeepCursorVisible();
};

}  // namespace tv
