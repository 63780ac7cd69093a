#pragma once
// The Slovak report of errors that the system considers critical (a disk that
// is not ready, a write-protected disk, a printer without paper): the user is
// asked whether to retry. While that question is open no file may be touched,
// so idle work asks FilesAllowed() before it opens, reads or writes a file.

#include <cstdint>
#include <string>

// The messages as a text table of the form LookupText reads, keyed by the
// error code plus 1; a grave accent in a text marks where the drive goes.
const uint8_t* CriticalErrorTable();

// "A:" to "Z:" for the drives 0 to 25, "PRN" for anything else.
std::string DriveText(uint8_t drive);

// The question put to the user for errorCode on drive; empty for an unknown code.
std::string CriticalErrorMessage(int16_t errorCode, uint8_t drive);

// Asks the user; 0 retries the failed operation, 1 lets it fail.
uint16_t CriticalErrorBox(int16_t errorCode, uint8_t drive);

// Puts CriticalErrorBox into the toolkit's system-error hook; done once at start-up.
void InstallCriticalErrorHandler();

// False while the critical-error question is on the screen.
bool FilesAllowed();
