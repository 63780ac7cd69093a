#pragma once
// Where an export lands on disk. The text is written as a whole, like a month
// file: a failed export leaves no half file behind and keeps the file the
// user agreed to overwrite, and no name can make the station wait or make it
// write over its own month files.

#include <string>

// Writes content to the file name as the user typed it. Returns 0, or the
// system's error number of the first step that failed; a file that is not
// complete on disk is never reported as written.
int WriteExportFile(const std::string& name, const std::string& content);

// Whether name is, or would become, one of the station's month files: named
// as a month file (in any letter case, since some file systems ignore it), or
// the same file as a month file of the current directory under another name.
bool IsMonthFile(const std::string& name);
