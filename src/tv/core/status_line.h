#pragma once
// The bottom row: keys with their commands for the help context in force, and a hint.

#include <string>

#include "tv/core/view.h"

namespace tv {

// One key of the status line. A text of nullptr makes a key without an entry on the screen.
struct TStatusItem {
  TStatusItem(std::string_view text, uint16_t keyCode, uint16_t command, TStatusItem* next = nullptr);
  ~TStatusItem();
  TStatusItem(const TStatusItem&) = delete;
  TStatusItem& operator=(const TStatusItem&) = delete;

  TStatusItem* Next;
  std::string* Text;  // nullptr: a key that shows nothing
  uint16_t KeyCode;
  uint16_t Command;
};

// The keys in force for help contexts Min..Max.
struct TStatusDef {
  TStatusDef(uint16_t min, uint16_t max, TStatusItem* items = nullptr, TStatusDef* next = nullptr);
  ~TStatusDef();
  TStatusDef(const TStatusDef&) = delete;
  TStatusDef& operator=(const TStatusDef&) = delete;

  TStatusDef* Next;
  uint16_t Min;
  uint16_t Max;
  TStatusItem* Items;
};

// Appends item at the end of the items of def (or of the chain of items); returns def.
TStatusDef& operator+(TStatusDef& def, TStatusItem& item);
TStatusItem& operator+(TStatusItem& first, TStatusItem& item);

class TStatusLine : public TView {
 public:
  // Takes ownership of defs.
  TStatusLine(const TRect& bounds, TStatusDef* defs);
  ~TStatusLine() override;

  TStatusItem* Items = nullptr;  // the keys of the definition in force
  TStatusDef* Defs;

  void Draw() override;
  TPalette* GetPalette() const override;
  // Turns a key or a click on an entry into its command; keys and clicks of disabled entries do nothing.
  void HandleEvent(TEvent& event) override;
  virtual std::string Hint(uint16_t helpCtx);
  // Follows the help context of the focused view; redraws when it changed.
  void Update();

  // The entry under column x, or nullptr.
  TStatusItem* ItemAt(int x) const;

 private:
  void FindItems();
  uint16_t shownHelpCtx_ = 0xFFFF;
};

}  // namespace tv
