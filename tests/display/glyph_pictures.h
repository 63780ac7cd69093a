#pragma once
// The big figures as they must look on the screen, drawn by hand rather than
// taken from the font, so that a wrong bit order or row shows.

#include <map>
#include <string>
#include <vector>

// '#' for a full block; ' ' is the empty box.
// clang-format off
inline const std::map<char, std::vector<std::string>> kGlyphPictures = {
    {' ', {"        ", "        ", "        ", "        ", "        ", "        ", "        ", "        "}},
    {'0', {"   ###  ", "  #   # ", "  #  ## ", "  # # # ", "  ##  # ", "  #   # ", "   ###  ", "        "}},
    {'1', {"    #   ", "   ##   ", "  # #   ", "    #   ", "    #   ", "    #   ", "   ###  ", "        "}},
    {'2', {"   ###  ", "  #   # ", "      # ", "     #  ", "    #   ", "   #    ", "  ##### ", "        "}},
    {'3', {"   ###  ", "  #   # ", "      # ", "     #  ", "      # ", "  #   # ", "   ###  ", "        "}},
    {'4', {"     #  ", "    #   ", "   #    ", "  #  #  ", "  ##### ", "     #  ", "     #  ", "        "}},
    {'5', {"  ##### ", "  #     ", "  #     ", "  ####  ", "      # ", "  #   # ", "   ###  ", "        "}},
    {'k', {"   #    ", "   #    ", "   #  # ", "   # #  ", "   ##   ", "   # #  ", "   #  # ", "        "}},
    {'W', {"  #   # ", "  #   # ", "  #   # ", "  # # # ", "  # # # ", "  # # # ", "   # #  ", "        "}},
};
// clang-format on

// Row r (0 to 7) of a big-digit view showing boxes, as the test screen reads it.
inline std::string GlyphRow(const std::string& boxes, int r) {
  std::string row;
  for (char c : boxes) {
    for (char cell : kGlyphPictures.at(c)[static_cast<std::size_t>(r)])
      row += cell == '#' ? "\u2588" : " ";
  }
  return row;
}
