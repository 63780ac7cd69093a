#pragma once

#include <cstdint>

// Program-wide settings: the command line adjusts them once before the
// application object is built; the link and the frame read them afterwards.

// COM port in use, 1 to 4; 0 runs the station as an offline evaluator.
extern uint8_t Port;
// Input silence in seconds before the screen saver appears; 0 disables it.
extern uint16_t SaverSeconds;
// Some line drivers switch direction the other way round: RTS on means receive.
extern bool KavMode;
// One character of link state for the status line.
extern char LinkStatusChar;
