#pragma once
// The toolkit's key codes for what a terminal sends.

#include <cstdint>
#include <string_view>

#include "tv/core/event.h"

namespace tv {

// The toolkit's key code for a character typed on the terminal (Tab, Enter,
// Backspace, control letters, printable characters with the scan code of the
// PC key that gives them); kbNoKey when there is none.
uint16_t KeyCodeForChar(char32_t ch);

// The key code of Alt+ch, where the terminal sent ESC followed by ch;
// kbNoKey unless ch is a letter.
uint16_t AltKeyCodeForChar(char32_t ch);

// The key code for one of curses' function-key codes (KEY_F(1), KEY_UP, ...);
// kbNoKey for keys the toolkit has no code for.
uint16_t KeyCodeForCursesKey(int key);

// The key of an escape sequence that curses did not recognise: introducer
// '[' (CSI) or 'O' (SS3), the parameter bytes between it and the final
// byte, and the final byte. The editing keys are understood in every common
// encoding (CSI 1~ to 8~, CSI H/F, SS3 H/F, the cursor keys, F1 to F10),
// with xterm's modifier parameter, whatever the terminal type says; kbNoKey
// for a sequence that is not understood, which is then dropped whole.
uint16_t KeyCodeForEscapeSequence(char introducer, std::string_view params, char32_t final);

// Whether ESC O final is a key of the numeric keypad in application mode.
bool IsKeypadFinal(char32_t final);

// What that keypad key means: "+" for ESC O k, End for ESC O q, Enter for
// ESC O M; kbNoKey for the middle key 5 and for finals of no keypad key.
uint16_t KeyCodeForKeypadFinal(char32_t final);

}  // namespace tv
