#pragma once
// The station's own command and broadcast numbers. Every sender and receiver
// in the program uses these; the numbers are fixed.

#include <cstdint>

// Commands (evCommand).
inline constexpr uint16_t cmMeasurement = 100;  // Tab: the day list shows the other channel
inline constexpr uint16_t cmInfo = 101;         // F5: the Info dialog
inline constexpr uint16_t cmEvaluation = 102;   // F6: the evaluation
inline constexpr uint16_t cmRecords = 103;      // F7: the device-record dialog
inline constexpr uint16_t cmNextDay = 104;
inline constexpr uint16_t cmPrevDay = 105;
inline constexpr uint16_t cmExport = 106;
inline constexpr uint16_t cmShowRecord = 107;
inline constexpr uint16_t cmShowSaver = 200;

// Broadcasts (evBroadcast).
inline constexpr uint16_t cmMonthUpdated = 1000;     // word: the MonthIndex that may have changed
inline constexpr uint16_t cmRecordFrame = 1001;      // pointer: the device record decoded
inline constexpr uint16_t cmSetSaverTimeout = 2000;  // word: the new time-out in seconds
inline constexpr uint16_t cmLiveText = 2011;         // pointer: a TLiveTextMsg
inline constexpr uint16_t cmFlagsChanged = 2014;     // low word: flag boxes' Id, high word: mask
inline constexpr uint16_t cmSetFlags = 2015;         // low word: Id addressed, high word: mask
inline constexpr uint16_t cmPickChanged = 2017;      // pointer: the sending list
