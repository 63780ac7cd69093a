#pragma once
// The station's small modal boxes for questions, prompts and error reports.
// Each builds its dialog, runs it on the desktop and frees it before it
// returns; without a desktop nothing is shown.

#include <cstdint>
#include <string>

// A text with a default yes button on the left and a no button on the right,
// both buttonWidth wide. Returns cmYes, cmNo, cmCancel (Esc) or 0 (no desktop).
uint16_t QuestionBox(const std::string& text, const std::string& yesCaption,
                     const std::string& noCaption, uint8_t buttonWidth);

// A labelled entry line inputWidth wide with OK and, unless cancelCaption is
// empty, a cancel button. value is changed only when the box ends with OK.
bool InputBox(const std::string& labelText, std::string& value, uint8_t inputWidth,
              const std::string& cancelCaption);

// A text and an OK button in a box whose top-left corner stands at desktop
// column left, row top.
void ErrorBox(uint8_t left, uint8_t top, const std::string& text);

// An error box centred across the desktop as far as the text lets it, its top
// at desktop row top; a text wider than the screen is cut at its right edge.
void CentredErrorBox(uint8_t top, const std::string& text);
