/*
 * Turns a number into a colour, by interpolating between nine stored stops or by first cutting a
 * value into one of kLevels classes.
 */
#include "report/colour_scale.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

struct TRgb {
  int R, G, B;
};

// The scale at nine evenly spaced points; between them it runs straight.
constexpr TRgb kViridis[] = {{0x44, 0x01, 0x54}, {0x47, 0x2d, 0x7b}, {0x3b, 0x52, 0x8b},
                             {0x2c, 0x72, 0x8e}, {0x21, 0x91, 0x8c}, {0x28, 0xae, 0x80},
                             {0x5e, 0xc9, 0x62}, {0xad, 0xdc, 0x30}, {0xfd, 0xe7, 0x25}};
constexpr int kStops = sizeof(kViridis) / sizeof(kViridis[0]);

int Between(int a, int b, double f) {
  return static_cast<int>(std::lround(a + (b - a) * f));
}

}  // namespace

std::string ScaleColour(double t) {
  const double at = std::clamp(t, 0.0, 1.0) * (kStops - 1);
  // At t = 1, at is 8; capping low at 7 keeps low + 1 inside the table, and f = 1 then yields the
  // last stop.
  const int low = std::min(static_cast<int>(at), kStops - 2);
  const double f = at - low;
  const TRgb& a = kViridis[low];
  const TRgb& b = kViridis[low + 1];
  char text[8];
  std::snprintf(text, sizeof(text), "#%02x%02x%02x", Between(a.R, b.R, f), Between(a.G, b.G, f),
                Between(a.B, b.B, f));
  return text;
}

int TColourScale::Level(double value) const {
  const int level = static_cast<int>(std::floor(value / top_ * kLevels));
  // A value equal to the top gives 16 and is clamped into class 15. With a top of 320, the value
  // 100 falls into class 5.
  return std::clamp(level, 0, kLevels - 1);
}

std::string TColourScale::LevelColour(int level) {
  return ScaleColour(static_cast<double>(level) / (kLevels - 1));
}
