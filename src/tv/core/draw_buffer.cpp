/*
 * Fills a fixed row of cells with characters and attributes, dropping whatever falls outside it. A
 * zero attribute leaves the cell's colour alone, so text can be laid over a prepared row.
 */
#include "tv/core/draw_buffer.h"

namespace tv {

namespace {
bool Inside(int i) { return i >= 0 && i < TDrawBuffer::MaxWidth; }
}  // namespace

TDrawBuffer::TDrawBuffer() { cells_.fill(TScreenCell{' ', 0x07}); }

void TDrawBuffer::MoveChar(int indent, char ch, uint8_t attr, int count) {
  for (int i = indent; i < indent + count; ++i) {
    // Skips rather than stops, so a run from -2 with count 5 still fills cells 0 to 2.
    if (!Inside(i)) continue;
    if (ch != 0) cells_[i].Ch = static_cast<uint8_t>(ch);
    if (attr != 0) cells_[i].Attr = attr;
  }
}

int TDrawBuffer::MoveStr(int indent, std::string_view text, uint8_t attr) {
  int written = 0;
  for (char c : text) {
    int i = indent + written;
    // Stops at the first cell outside, so a negative indent writes nothing.
    if (!Inside(i)) break;
    cells_[i].Ch = static_cast<uint8_t>(c);
    if (attr != 0) cells_[i].Attr = attr;
    ++written;
  }
  return written;
}

int TDrawBuffer::MoveCStr(int indent, std::string_view text, uint16_t attrs) {
  bool marked = false;
  int written = 0;
  for (char c : text) {
    if (c == '~') {
      // The mark takes no cell: "~F~ile" with attrs 0x1E07 writes four cells, F in 0x1E and the
      // rest in 0x07.
      marked = !marked;
      continue;
    }
    int i = indent + written;
    if (!Inside(i)) break;
    cells_[i].Ch = static_cast<uint8_t>(c);
    uint8_t attr = static_cast<uint8_t>(marked ? attrs >> 8 : attrs & 0xFF);
    if (attr != 0) cells_[i].Attr = attr;
    ++written;
  }
  return written;
}

void TDrawBuffer::PutChar(int indent, char ch) {
  if (Inside(indent)) cells_[indent].Ch = static_cast<uint8_t>(ch);
}

}  // namespace tv
