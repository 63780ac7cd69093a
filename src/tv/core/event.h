#pragma once
// Events, key codes and the standard command numbers of the toolkit.

#include <cstdint>
#include <cstring>

#include "tv/core/geometry.h"

namespace tv {

// Event classes (TEvent::What).
inline constexpr uint16_t evNothing = 0x0000;
inline constexpr uint16_t evMouseDown = 0x0001;
inline constexpr uint16_t evMouseUp = 0x0002;
inline constexpr uint16_t evMouseMove = 0x0004;
inline constexpr uint16_t evMouseAuto = 0x0008;
inline constexpr uint16_t evKeyDown = 0x0010;
inline constexpr uint16_t evMouseWheel = 0x0020;
inline constexpr uint16_t evCommand = 0x0100;
inline constexpr uint16_t evBroadcast = 0x0200;
inline constexpr uint16_t evMouse = 0x002F;
inline constexpr uint16_t evKeyboard = 0x0010;
inline constexpr uint16_t evMessage = 0xFF00;

// Mouse buttons (TEvent::Mouse.Buttons).
inline constexpr uint8_t mbLeftButton = 0x01;
inline constexpr uint8_t mbRightButton = 0x02;

// Lines that one notch of the mouse wheel scrolls a list or a scroll bar.
inline constexpr int WheelLines = 3;

// Key codes: the PC keyboard's scan code in the high byte, the character in the low byte.
inline constexpr uint16_t kbNoKey = 0x0000;
inline constexpr uint16_t kbEsc = 0x011B;
inline constexpr uint16_t kbBack = 0x0E08;
inline constexpr uint16_t kbTab = 0x0F09;
inline constexpr uint16_t kbShiftTab = 0x0F00;
inline constexpr uint16_t kbEnter = 0x1C0D;
inline constexpr uint16_t kbSpace = 0x3920;
inline constexpr uint16_t kbF1 = 0x3B00;
inline constexpr uint16_t kbF2 = 0x3C00;
inline constexpr uint16_t kbF3 = 0x3D00;
inline constexpr uint16_t kbF4 = 0x3E00;
inline constexpr uint16_t kbF5 = 0x3F00;
inline constexpr uint16_t kbF6 = 0x4000;
inline constexpr uint16_t kbF7 = 0x4100;
inline constexpr uint16_t kbF8 = 0x4200;
inline constexpr uint16_t kbF9 = 0x4300;
inline constexpr uint16_t kbF10 = 0x4400;
inline constexpr uint16_t kbHome = 0x4700;
inline constexpr uint16_t kbUp = 0x4800;
inline constexpr uint16_t kbPgUp = 0x4900;
inline constexpr uint16_t kbLeft = 0x4B00;
inline constexpr uint16_t kbRight = 0x4D00;
inline constexpr uint16_t kbEnd = 0x4F00;
inline constexpr uint16_t kbDown = 0x5000;
inline constexpr uint16_t kbPgDn = 0x5100;
inline constexpr uint16_t kbIns = 0x5200;
inline constexpr uint16_t kbDel = 0x5300;
inline constexpr uint16_t kbCtrlLeft = 0x7300;
inline constexpr uint16_t kbCtrlRight = 0x7400;
inline constexpr uint16_t kbCtrlEnd = 0x7500;
inline constexpr uint16_t kbCtrlPgDn = 0x7600;
inline constexpr uint16_t kbCtrlHome = 0x7700;
inline constexpr uint16_t kbCtrlPgUp = 0x8400;

// Alt+letter gives the letter's scan code with no character.
uint16_t AltKeyCode(char letter);     // 'a'..'z' or 'A'..'Z'; kbNoKey for anything else
char AltKeyLetter(uint16_t keyCode);  // the upper-case letter of an Alt+letter code, or 0

// Standard commands.
inline constexpr uint16_t cmValid = 0;
inline constexpr uint16_t cmQuit = 1;
inline constexpr uint16_t cmError = 2;
inline constexpr uint16_t cmMenu = 3;
inline constexpr uint16_t cmClose = 4;
inline constexpr uint16_t cmZoom = 5;
inline constexpr uint16_t cmResize = 6;
inline constexpr uint16_t cmNext = 7;
inline constexpr uint16_t cmPrev = 8;
inline constexpr uint16_t cmHelp = 9;
inline constexpr uint16_t cmOK = 10;
inline constexpr uint16_t cmCancel = 11;
inline constexpr uint16_t cmYes = 12;
inline constexpr uint16_t cmNo = 13;
inline constexpr uint16_t cmDefault = 14;
// Broadcasts among the toolkit's own views.
inline constexpr uint16_t cmReceivedFocus = 50;
inline constexpr uint16_t cmReleasedFocus = 51;
inline constexpr uint16_t cmCommandSetChanged = 52;
inline constexpr uint16_t cmScrollBarChanged = 53;
inline constexpr uint16_t cmScrollBarClicked = 54;
inline constexpr uint16_t cmSelectWindowNum = 55;
inline constexpr uint16_t cmListItemSelected = 56;
inline constexpr uint16_t cmGrabDefault = 61;
inline constexpr uint16_t cmReleaseDefault = 62;

struct MouseEvent {
  TPoint Where;          // screen coordinates
  uint8_t Buttons = 0;   // mb... flags
  bool DoubleClick = false;
  int8_t Wheel = 0;      // evMouseWheel: -1 a notch up (towards the start), +1 down
};

struct KeyDownEvent {
  uint16_t KeyCode = kbNoKey;
  char CharCode() const { return static_cast<char>(KeyCode & 0xFF); }
};

// The info field of a command or broadcast. It is read as a pointer, as one
// 16-bit word (its first two bytes) or as two words (low word first).
struct MessageEvent {
  uint16_t Command = 0;
  union {
    void* InfoPtr;
    uint32_t InfoLong;
    uint16_t InfoWords[2];
    uint16_t InfoWord;
    unsigned char InfoBytes[sizeof(void*)];
  };
  MessageEvent() : InfoPtr(nullptr) {}
};

struct TEvent {
  uint16_t What = evNothing;
  MouseEvent Mouse;
  KeyDownEvent KeyDown;
  MessageEvent Message;
};

}  // namespace tv
