#pragma once
// The PC character set (code page 437) as Unicode, so that the cells of the
// screen buffer can be shown on a UTF-8 terminal or read back as text.

#include <cstdint>
#include <string>

namespace tv {

// The Unicode twin of a code page 437 character. The control range 0..31 and
// 127 give the customary graphic glyphs (smileys, card suits, arrows, the
// house), since the toolkit draws them as pictures, never as controls; 0 is a
// blank.
char32_t Cp437ToUnicode(uint8_t ch);

// The same character encoded as UTF-8 (one to three bytes).
std::string Cp437ToUtf8(uint8_t ch);

// The code page 437 character that shows as codePoint, for typed input;
// 0 when the character set has none.
uint8_t UnicodeToCp437(char32_t codePoint);

// Appends the UTF-8 encoding of a code point to out.
void AppendUtf8(std::string& out, char32_t codePoint);

}  // namespace tv
