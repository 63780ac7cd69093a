#pragma once
// Screen coordinates: x is the column, y the row, both from 0 at the top left.

namespace tv {

struct TPoint {
  int x = 0;
  int y = 0;
  friend bool operator==(const TPoint&, const TPoint&) = default;
  TPoint& operator+=(const TPoint& o) { x += o.x; y += o.y; return *this; }
  TPoint& operator-=(const TPoint& o) { x -= o.x; y -= o.y; return *this; }
  friend TPoint operator+(TPoint a, const TPoint& b) { return a += b; }
  friend TPoint operator-(TPoint a, const TPoint& b) { return a -= b; }
};

// A rectangle from a (included) to b (excluded).
struct TRect {
  TPoint a;
  TPoint b;

  TRect() = default;
  TRect(int ax, int ay, int bx, int by) : a{ax, ay}, b{bx, by} {}
  TRect(TPoint p1, TPoint p2) : a(p1), b(p2) {}

  friend bool operator==(const TRect&, const TRect&) = default;

  TRect& move(int dx, int dy) { a.x += dx; a.y += dy; b.x += dx; b.y += dy; return *this; }
  TRect& grow(int dx, int dy) { a.x -= dx; a.y -= dy; b.x += dx; b.y += dy; return *this; }
  // Shrinks this to its overlap with r.
  TRect& intersect(const TRect& r) {
    if (r.a.x > a.x) a.x = r.a.x;
    if (r.a.y > a.y) a.y = r.a.y;
    if (r.b.x < b.x) b.x = r.b.x;
    if (r.b.y < b.y) b.y = r.b.y;
    return *this;
  }
  // Grows this to cover r too.
  TRect& Union(const TRect& r) {
    if (r.a.x < a.x) a.x = r.a.x;
    if (r.a.y < a.y) a.y = r.a.y;
    if (r.b.x > b.x) b.x = r.b.x;
    if (r.b.y > b.y) b.y = r.b.y;
    return *this;
  }
  bool contains(const TPoint& p) const { return p.x >= a.x && p.x < b.x && p.y >= a.y && p.y < b.y; }
  bool isEmpty() const { return a.x >= b.x || a.y >= b.y; }
  int width() const { return b.x - a.x; }
  int height() const { return b.y - a.y; }
};

}  // namespace tv
