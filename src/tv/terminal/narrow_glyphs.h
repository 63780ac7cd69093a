#pragma once
// How the PC character set is shown on a terminal whose locale is not UTF-8:
// box drawing through the terminal's own line-drawing set (the letters of
// the VT100 alternate character set), everything else as plain ASCII, so
// that every screen stays readable instead of turning into mojibake.

#include <cstdint>

namespace tv {

// The VT100 line-drawing letter of a box-drawing character: 'q' for a
// horizontal line, 'x' for a vertical one, 'l' 'k' 'm' 'j' for the corners,
// 't' 'u' 'v' 'w' for the tees, 'n' for the cross. Double lines get the
// single line's letter. 0 for every other character.
char LineDrawingLetter(uint8_t ch);

// A plain ASCII character for ch: ch itself below 128, a stand-in for the
// box drawing ('-', '|', '+'), the blocks and shades, arrows and marks, and
// 0 where there is none (letters with accents, for instance).
char AsciiStandIn(uint8_t ch);

}  // namespace tv
