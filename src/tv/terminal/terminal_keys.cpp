#include "tv/terminal/terminal_keys.h"

#define NCURSES_WIDECHAR 1
#include <ncursesw/curses.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "tv/core/cp437.h"

namespace tv {

namespace {

// The PC scan code of the key that types an ASCII character (shifted or not).
uint8_t ScanCodeOf(char32_t ch) {
  static constexpr char kRows[][14] = {
      "1234567890-=",  // 0x02..
      "qwertyuiop[]",  // 0x10..
      "asdfghjkl;'`",  // 0x1E..
      "\\zxcvbnm,./",  // 0x2B..
  };
  static constexpr char kShifted[][14] = {
      "!@#$%^&*()_+",
      "QWERTYUIOP{}",
      "ASDFGHJKL:\"~",
      "|ZXCVBNM<>?",
  };
  static constexpr uint8_t kFirst[] = {0x02, 0x10, 0x1E, 0x2B};
  if (ch == ' ') return 0x39;
  if (ch >= 0x80) return 0;
  for (int row = 0; row < 4; ++row) {
    const char* plain = std::strchr(kRows[row], static_cast<int>(ch));
    if (plain != nullptr && ch != 0) return static_cast<uint8_t>(kFirst[row] + (plain - kRows[row]));
    const char* shifted = std::strchr(kShifted[row], static_cast<int>(ch));
    if (shifted != nullptr && ch != 0)
      return static_cast<uint8_t>(kFirst[row] + (shifted - kShifted[row]));
  }
  return 0;
}

}  // namespace

uint16_t KeyCodeForChar(char32_t ch) {
  switch (ch) {
    case '\t':
      return kbTab;
    case '\r':
    case '\n':
      return kbEnter;
    case 8:
    case 127:
      return kbBack;
    case 27:
      return kbEsc;
    default:
      break;
  }
  if (ch >= 1 && ch <= 26) {
    // Ctrl+letter: the letter's key with the control character.
    return static_cast<uint16_t>((ScanCodeOf(U'a' + ch - 1) << 8) | ch);
  }
  if (ch < 32) return kbNoKey;
  if (ch < 127) return static_cast<uint16_t>((ScanCodeOf(ch) << 8) | ch);
  uint8_t pc = UnicodeToCp437(ch);
  return pc == 0 ? kbNoKey : pc;
}

uint16_t AltKeyCodeForChar(char32_t ch) {
  // Alt and a digit have codes of their own on the PC keyboard; the
  // evaluation's channel boxes are marked with digits.
  if (ch >= '0' && ch <= '9') return AltKeyCode(static_cast<char>(ch));
  if (ch >= 'A' && ch <= 'Z') ch += 'a' - 'A';
  if (ch < 'a' || ch > 'z') return kbNoKey;
  return static_cast<uint16_t>(ScanCodeOf(ch) << 8);
}

uint16_t KeyCodeForCursesKey(int key) {
  if (key >= KEY_F(1) && key <= KEY_F(10)) return static_cast<uint16_t>(kbF1 + ((key - KEY_F(1)) << 8));
  switch (key) {
    case KEY_UP:
      return kbUp;
    case KEY_DOWN:
      return kbDown;
    case KEY_LEFT:
      return kbLeft;
    case KEY_RIGHT:
      return kbRight;
    case KEY_PPAGE:
      return kbPgUp;
    case KEY_NPAGE:
      return kbPgDn;
    case KEY_HOME:
    case KEY_A1:
    case KEY_FIND:
      return kbHome;
    case KEY_END:
    case KEY_C1:
    case KEY_SELECT:
      return kbEnd;
    case KEY_IC:
      return kbIns;
    case KEY_DC:
      return kbDel;
    case KEY_BACKSPACE:
      return kbBack;
    case KEY_ENTER:
      return kbEnter;
    case KEY_BTAB:
      return kbShiftTab;
    default:
      return kbNoKey;
  }
}

namespace {

// The numbers of a parameter string such as "1;5"; an empty field is 0.
std::vector<int> ParamNumbers(std::string_view params) {
  std::vector<int> numbers{0};
  for (char c : params) {
    if (c == ';') {
      numbers.push_back(0);
    } else if (c >= '0' && c <= '9') {
      numbers.back() = std::min(numbers.back() * 10 + (c - '0'), 9999);
    } else {
      return {};  // private parameters ('<', '?', ...) belong to no key
    }
  }
  return numbers;
}

// xterm's modifier parameter is 1 plus a bit set: 1 Shift, 2 Alt, 4 Ctrl.
bool WithCtrl(const std::vector<int>& numbers) {
  return numbers.size() >= 2 && numbers[1] >= 2 && ((numbers[1] - 1) & 4) != 0;
}

uint16_t CtrlVariant(uint16_t key) {
  switch (key) {
    case kbLeft: return kbCtrlLeft;
    case kbRight: return kbCtrlRight;
    case kbHome: return kbCtrlHome;
    case kbEnd: return kbCtrlEnd;
    case kbPgUp: return kbCtrlPgUp;
    case kbPgDn: return kbCtrlPgDn;
    default: return key;
  }
}

uint16_t FunctionKey(int n) { return static_cast<uint16_t>(kbF1 + ((n - 1) << 8)); }

// CSI n ~: the keys of the editing block and the function keys.
uint16_t TildeKey(int n) {
  switch (n) {
    case 1: case 7: return kbHome;
    case 2: return kbIns;
    case 3: return kbDel;
    case 4: case 8: return kbEnd;
    case 5: return kbPgUp;
    case 6: return kbPgDn;
    case 11: case 12: case 13: case 14: case 15: return FunctionKey(n - 10);
    case 17: case 18: case 19: case 20: case 21: return FunctionKey(n - 11);
    default: return kbNoKey;
  }
}

// A final letter that means the same after CSI and after SS3.
uint16_t LetterKey(char32_t final) {
  switch (final) {
    case 'A': return kbUp;
    case 'B': return kbDown;
    case 'C': return kbRight;
    case 'D': return kbLeft;
    case 'H': return kbHome;
    case 'F': return kbEnd;
    case 'P': return kbF1;
    case 'Q': return kbF2;
    case 'R': return kbF3;
    case 'S': return kbF4;
    default: return kbNoKey;
  }
}

}  // namespace

uint16_t KeyCodeForEscapeSequence(char introducer, std::string_view params, char32_t final) {
  // The Linux console's F1 to F5: CSI [ A to CSI [ E.
  if (introducer == '[' && params == "[" && final >= 'A' && final <= 'E')
    return FunctionKey(static_cast<int>(final - 'A') + 1);
  const std::vector<int> numbers = ParamNumbers(params);
  if (numbers.empty()) return kbNoKey;
  uint16_t key = kbNoKey;
  if (introducer == '[' && final == '~') key = TildeKey(numbers[0]);
  else if (introducer == '[' && final == 'Z' && params.empty()) key = kbShiftTab;
  else if (introducer == '[' || introducer == 'O') key = LetterKey(final);
  if (key == kbNoKey) return kbNoKey;
  return WithCtrl(numbers) ? CtrlVariant(key) : key;
}

bool IsKeypadFinal(char32_t final) { return final == 'M' || final == 'X' || (final >= 'j' && final <= 'y'); }

uint16_t KeyCodeForKeypadFinal(char32_t final) {
  // The signs type themselves; the digits and the dot mean what they mean
  // with NumLock off, as the terminal types that name them say (ESC O q is
  // End, ESC O w Home). The middle key 5 means nothing.
  switch (final) {
    case 'M': return kbEnter;
    case 'X': return KeyCodeForChar(U'=');
    case 'j': return KeyCodeForChar(U'*');
    case 'k': return KeyCodeForChar(U'+');
    case 'l': return KeyCodeForChar(U',');
    case 'm': return KeyCodeForChar(U'-');
    case 'o': return KeyCodeForChar(U'/');
    case 'n': return kbDel;
    case 'p': return kbIns;
    case 'q': return kbEnd;
    case 'r': return kbDown;
    case 's': return kbPgDn;
    case 't': return kbLeft;
    case 'v': return kbRight;
    case 'w': return kbHome;
    case 'x': return kbUp;
    case 'y': return kbPgUp;
    default: return kbNoKey;
  }
}

}  // namespace tv
