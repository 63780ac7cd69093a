#pragma once
// The station's short tunes: each note a number of semitones above 440 Hz.

#include <cstdint>
#include <string>

inline const std::string kNewRecordMelody = "\x0A\x0E\x11\x16";
inline const std::string kExportDoneMelody = "\x11\x0E";
inline const std::string kDeviceRecordMelody = "\x16\x11\x0E\x0A";
inline constexpr uint16_t kMelodyNoteMs = 100;

// The frequency of note (with base added), rounded to whole hertz; 0 where it
// cannot be played.
uint32_t NoteHertz(int16_t base, uint8_t note);

// Hands the notes to the installed tone backend and returns at once.
void PlayMelody(int16_t base, const std::string& notes, uint16_t durationMs);
