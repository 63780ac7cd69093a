#pragma once
// The colours of demand: viridis, whose lightness rises evenly from dark
// violet to yellow, so equal steps of demand look like equal steps of colour
// in print, on a screen and to a colour-blind reader. Values are cut into
// a fixed number of classes so that a month's picture is a few paths.

#include <string>

// "#rrggbb" at t in 0..1 (clamped) of the scale.
std::string ScaleColour(double t);

class TColourScale {
 public:
  static constexpr int kLevels = 16;
  // top: the highest value the scale spans; 0 is always its lower end.
  explicit TColourScale(double top) : top_(top > 0 ? top : 1) {}

  // The class 0..kLevels-1 that value falls into.
  int Level(double value) const;
  // The colour of a class: the lowest class takes the scale's dark end, the
  // highest its light end.
  static std::string LevelColour(int level);
  // The lower end of a class in the value's unit.
  double LevelFrom(int level) const { return top_ * level / kLevels; }
  double Top() const { return top_; }

 private:
  double top_;
};
