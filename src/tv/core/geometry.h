#pragma once
// Screen coordinates: X is the column, Y the row, both from 0 at the top left.

namespace tv {

struct TPoint {
  int X = 0;
  int Y = 0;
  friend bool operator==(const TPoint&, const TPoint&) = default;
  TPoint& operator+=(const TPoint& o) { X += o.X; Y += o.Y; return *this; }
  TPoint& operator-=(const TPoint& o) { X -= o.X; Y -= o.Y; return *this; }
  friend TPoint operator+(TPoint a, const TPoint& b) { return a += b; }
  friend TPoint operator-(TPoint a, const TPoint& b) { return a -= b; }
};

// A rectangle from A (included) to B (excluded).
struct TRect {
  TPoint A;
  TPoint B;

  TRect() = default;
  TRect(int ax, int ay, int bx, int by) : A{ax, ay}, B{bx, by} {}
  TRect(TPoint p1, TPoint p2) : A(p1), B(p2) {}

  friend bool operator==(const TRect&, const TRect&) = default;

  TRect& Move(int dx, int dy) { A.X += dx; A.Y += dy; B.X += dx; B.Y += dy; return *this; }
  TRect& Grow(int dx, int dy) { A.X -= dx; A.Y -= dy; B.X += dx; B.Y += dy; return *this; }
  bool Contains(const TPoint& p) const { return p.X >= A.X && p.X < B.X && p.Y >= A.Y && p.Y < B.Y; }
  bool Empty() const { return A.X >= B.X || A.Y >= B.Y; }
  int Width() const { return B.X - A.X; }
  int Height() const { return B.Y - A.Y; }
};

}  // namespace tv
