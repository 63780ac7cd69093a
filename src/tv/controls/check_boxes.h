#pragma once
// Check boxes: Value is a mask, bit i set means item i is marked.

#include "tv/controls/cluster.h"

namespace tv {

class TCheckBoxes : public TCluster {
 public:
  using TCluster::TCluster;

  void Draw() override;
  bool Mark(int item) override;
  void Press(int item) override;

  // Drawn between the brackets of a marked box.
  char Marker = 'X';
};

}  // namespace tv
