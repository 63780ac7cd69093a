#pragma once
// A column-wise group of items that share one Value: the base of check boxes
// and radio buttons. Items fill columns as tall as the view; each item is its
// icon (" [ ] " or " ( ) ", the marker in the middle) and then its caption.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tv/controls/s_item.h"
#include "tv/core/view.h"

namespace tv {

class TCluster : public TView {
 public:
  // Takes over the chain and frees it.
  TCluster(const TRect& bounds, TSItem* items);
  TCluster(const TRect& bounds, std::vector<std::string> items);

  TPalette* GetPalette() const override;
  void HandleEvent(TEvent& event) override;
  void SetState(uint16_t state, bool enable) override;
  // The data record is Value, one 16-bit word.
  std::size_t DataSize() override;
  void GetData(void* rec) override;
  void SetData(const void* rec) override;

  // Whether item is marked (drawn with the marker).
  virtual bool Mark(int item);
  // Index into the marker text of DrawMultiBox for item.
  virtual uint8_t MultiMark(int item);
  // The user chose item (Space, click or hot key).
  virtual void Press(int item);
  // The selection moved to item by an arrow key.
  virtual void MovedTo(int item);

  int Count() const { return static_cast<int>(Strings.size()); }
  // Left column of the column that holds item, and its row.
  int Column(int item) const;
  int Row(int item) const;
  // The item under a local point, or -1.
  int FindSel(TPoint local) const;

  uint16_t Value = 0;
  int Sel = 0;
  std::vector<std::string> Strings;

 protected:
  // icon holds the blank box; marker[MultiMark(i)] is put in its middle.
  void DrawMultiBox(std::string_view icon, std::string_view marker);
  void DrawBox(std::string_view icon, char marker);

 private:
  void Init();
  bool MoveKey(const TEvent& event, int& item) const;
  bool HotKeyItem(const TEvent& event, int& item) const;
  void TrackMouse(TEvent& event);
};

}  // namespace tv
