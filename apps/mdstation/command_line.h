#pragma once
// The station is configured only by its command line: a few exact words, the
// last one winning, choose the settings before anything else runs.

#include <cstdint>
#include <string>
#include <vector>

#include "station/warning_settings.h"

// What the command line asks for.
struct TCommandLine {
  // COM port in use, 1 to 4; 0 runs the station as an offline evaluator.
  uint8_t Port = 1;
  // Some line drivers switch direction the other way round: RTS on means receive.
  bool KavMode = false;
  // Input silence in seconds before the screen saver appears; 0 disables it.
  uint16_t SaverSeconds = 600;
  // Set by an argument that starts with "/": the serial device to use as COM1.
  std::string DevicePath;
  bool ShowHelp = false;
  bool ShowVersion = false;
  // The first word beginning with "--" that the program does not know. No
  // word of the station's own begins so, so such a word is a mistyped
  // option, and starting on COM1 regardless would only mislead.
  std::string UnknownOption;
  // The live feed: its broker URL, the file with its login and its CA file.
  std::string FeedUrl;
  std::string FeedAuthFile;
  std::string FeedCaFile;
  // Runs without a terminal, its events on stderr (under a service manager).
  bool Headless = false;
  // What the event log warns about before a quarter hour ends.
  TWarningSettings Warnings;
  // Why a value of an option cannot be taken (the first such), empty when all can.
  std::string BadValue;
  // Turns the month dumps in a journal's text back into month files, and
  // does nothing else; the text comes from the file, or from standard input
  // when none (or "-") is named.
  bool RestoreJournal = false;
  std::string RestoreJournalFile;
};

// Reads args (the arguments without the program name) first to last;
// unknown arguments other than options are ignored without a message.
TCommandLine ParseCommandLine(const std::vector<std::string>& args);

// The text printed for --help; programName is how the program was called.
std::string UsageText(const std::string& programName);
