#pragma once
// The programs without a screen write one line to stderr per event. Under
// systemd the journal stamps each line itself; elsewhere the line carries
// the local time, so that a log file still says when.

#include <string>

// "program: text", with "YYYY-MM-DD HH:MM:SS " in front when withTime.
std::string JournalLine(const std::string& program, const std::string& text, bool withTime);
