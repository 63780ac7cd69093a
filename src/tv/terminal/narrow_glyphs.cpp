#include "tv/terminal/narrow_glyphs.h"

namespace tv {

char LineDrawingLetter(uint8_t ch) {
  switch (ch) {
    case 196: case 205: return 'q';
    case 179: case 186: return 'x';
    case 218: case 201: case 213: case 214: return 'l';
    case 191: case 187: case 184: case 183: return 'k';
    case 192: case 200: case 212: case 211: return 'm';
    case 217: case 188: case 190: case 189: return 'j';
    case 195: case 204: case 198: case 199: return 't';
    case 180: case 185: case 181: case 182: return 'u';
    case 193: case 202: case 207: case 208: return 'v';
    case 194: case 203: case 209: case 210: return 'w';
    case 197: case 206: case 215: case 216: return 'n';
    default: return 0;
  }
}

char AsciiStandIn(uint8_t ch) {
  const char letter = LineDrawingLetter(ch);
  if (letter == 'q') return '-';
  if (letter == 'x') return '|';
  if (letter != 0) return '+';
  // The pictures of the control range are drawn, never sent as controls.
  switch (ch) {
    case 0: return ' ';
    case 7: case 4: case 15: return '*';
    case 9: return 'o';
    case 16: case 26: return '>';
    case 17: case 27: return '<';
    case 24: case 30: return '^';
    case 25: case 31: return 'v';
    case 18: return '|';
    case 29: return '-';
    // The light shade and the half blocks of button shadows would only
    // clutter; the medium shade of the desktop and the scroll bars keeps
    // its texture; the dark shade and the full block read as solid.
    case 176: case 220: case 221: case 222: case 223: return ' ';
    case 177: return ':';
    case 178: case 219: case 254: return '#';
    case 248: return 'o';
    case 249: case 250: return '.';
    case 251: return 'v';
    case 127: return '^';
    default: return ch < 32 ? '.' : (ch < 127 ? static_cast<char>(ch) : 0);
  }
}

}  // namespace tv
