/*
 * Checks the conversion from code page 437 bytes to Unicode and UTF-8. A hand-written table pins
 * exact values, while a sweep over bytes 1 to 255 asks only for distinct results outside the
 * control ranges. The UTF-8 appender is also tested alone, with a code point longer than the
 * table's.
 */
#include <gtest/gtest.h>

#include <set>

#include "tv/core/cp437.h"

namespace tv {
namespace {

// Both forms are spelled out by hand, so a wrong code point and a wrong encoding fail separately:
// 130 must give U+00E9 and also the bytes C3 A9.
struct Glyph {
  uint8_t Ch;
  char32_t Unicode;
  const char* Utf8;
};

// The characters the toolkit draws with: frames, shadow and scroll-bar
// shading, blocks, arrows and the check-box square, plus the text ranges.
const Glyph kGlyphs[] = {
    {0, U' ', " "},           {1, U'\u263A', "\xE2\x98\xBA"}, {16, U'\u25BA', "\xE2\x96\xBA"},
    {17, U'\u25C4', "\xE2\x97\x84"}, {24, U'\u2191', "\xE2\x86\x91"}, {25, U'\u2193', "\xE2\x86\x93"},
    {30, U'\u25B2', "\xE2\x96\xB2"}, {31, U'\u25BC', "\xE2\x96\xBC"}, {'A', U'A', "A"},
    {'~', U'~', "~"},         {127, U'\u2302', "\xE2\x8C\x82"}, {130, U'\u00E9', "\xC3\xA9"},
    {176, U'\u2591', "\xE2\x96\x91"}, {177, U'\u2592', "\xE2\x96\x92"}, {178, U'\u2593', "\xE2\x96\x93"},
    {179, U'\u2502', "\xE2\x94\x82"}, {186, U'\u2551', "\xE2\x95\x91"}, {187, U'\u2557', "\xE2\x95\x97"},
    {188, U'\u255D', "\xE2\x95\x9D"}, {191, U'\u2510', "\xE2\x94\x90"}, {192, U'\u2514', "\xE2\x94\x94"},
    {196, U'\u2500', "\xE2\x94\x80"}, {200, U'\u255A', "\xE2\x95\x9A"}, {201, U'\u2554', "\xE2\x95\x94"},
    {205, U'\u2550', "\xE2\x95\x90"}, {217, U'\u2518', "\xE2\x94\x98"}, {218, U'\u250C', "\xE2\x94\x8C"},
    {219, U'\u2588', "\xE2\x96\x88"}, {220, U'\u2584', "\xE2\x96\x84"}, {223, U'\u2580', "\xE2\x96\x80"},
    {225, U'\u00DF', "\xC3\x9F"}, {249, U'\u2219', "\xE2\x88\x99"}, {250, U'\u00B7', "\xC2\xB7"},
    {254, U'\u25A0', "\xE2\x96\xA0"}, {255, U'\u00A0', "\xC2\xA0"},
};

TEST(TerminalCp437, KnownGlyphsMapToTheirUnicodeTwins) {
  for (const Glyph& g : kGlyphs) {
    SCOPED_TRACE(static_cast<int>(g.Ch));
    EXPECT_EQ(Cp437ToUnicode(g.Ch), g.Unicode);
    EXPECT_EQ(Cp437ToUtf8(g.Ch), g.Utf8);
  }
}

TEST(TerminalCp437, PrintableAsciiIsUnchanged) {
  // Stops before 127, which the table maps to U+2302.
  for (int ch = 32; ch < 127; ++ch) EXPECT_EQ(Cp437ToUnicode(static_cast<uint8_t>(ch)), char32_t(ch));
}

// Every byte must give a distinct visible character (apart from the two
// blanks 0 and 32), or two different cells would look alike on screen.
TEST(TerminalCp437, EveryByteExceptTheBlankIsDistinctAndNoControl) {
  std::set<char32_t> seen;
  // Starts at 1 because byte 0 gives a space too, so 32 would be reported as a duplicate.
  for (int ch = 1; ch < 256; ++ch) {
    char32_t u = Cp437ToUnicode(static_cast<uint8_t>(ch));
    EXPECT_GE(u, 0x20u) << ch;
    // Byte 255 gives U+00A0, the first value past this range of DEL and C1 controls.
    EXPECT_FALSE(u >= 0x7F && u < 0xA0) << ch;
    EXPECT_TRUE(seen.insert(u).second) << "duplicate at " << ch;
  }
}

TEST(TerminalCp437, Utf8EncodingCoversAllLengths) {
  // One string takes 1, 2, 3 and 4 bytes in turn, so the result also shows that each call keeps
  // what is already there.
  std::string out;
  AppendUtf8(out, U'\u0041');
  AppendUtf8(out, U'\u00E9');
  AppendUtf8(out, U'\u2550');
  AppendUtf8(out, U'\U0001F600');
  EXPECT_EQ(out, "A\xC3\xA9\xE2\x95\x90\xF0\x9F\x98\x80");
}

}  // namespace
}  // namespace tv
