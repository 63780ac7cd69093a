#include "tv/core/event.h"

#include <cctype>
#include <string_view>

namespace tv {

namespace {
using namespace std::string_view_literals;
// The PC keyboard's rows of letters, indexed by scan code from 0x10.
constexpr std::string_view kLetterRows = "QWERTYUIOP\0\0\0\0ASDFGHJKL\0\0\0\0\0ZXCVBNM"sv;
constexpr uint8_t kFirstLetterScan = 0x10;
// Alt with the top row gives codes from 0x78: 1..9, 0, '-', '='.
constexpr std::string_view kTopRow = "1234567890-=";
constexpr uint8_t kFirstTopRowAlt = 0x78;
}  // namespace

uint16_t AltKeyCode(char letter) {
  char up = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
  if (up == 0) return kbNoKey;
  std::size_t pos = kLetterRows.find(up);
  if (pos != std::string_view::npos) return static_cast<uint16_t>((kFirstLetterScan + pos) << 8);
  pos = kTopRow.find(up);
  if (pos != std::string_view::npos) return static_cast<uint16_t>((kFirstTopRowAlt + pos) << 8);
  return kbNoKey;
}

char AltKeyLetter(uint16_t keyCode) {
  if ((keyCode & 0xFF) != 0) return 0;
  int scan = keyCode >> 8;
  int pos = scan - kFirstLetterScan;
  if (pos >= 0 && pos < static_cast<int>(kLetterRows.size()) && kLetterRows[pos] != '\0') return kLetterRows[pos];
  pos = scan - kFirstTopRowAlt;
  if (pos >= 0 && pos < static_cast<int>(kTopRow.size())) return kTopRow[pos];
  return 0;
}

}  // namespace tv
