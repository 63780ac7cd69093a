#pragma once
// Radio buttons: Value is the index of the one chosen item; moving the
// selection with the arrows chooses too.

#include "tv/controls/cluster.h"

namespace tv {

class TRadioButtons : public TCluster {
 public:
  using TCluster::TCluster;

  void Draw() override;
  bool Mark(int item) override;
  void Press(int item) override;
  void MovedTo(int item) override;
  // Also puts the selection on the chosen item.
  void SetData(const void* rec) override;
};

}  // namespace tv
