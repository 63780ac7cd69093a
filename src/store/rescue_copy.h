#pragma once
// A month that cannot be written to its own file when the program ends is
// written as a copy of its own elsewhere, so that its records do not end
// with the program. The user moves the copy to its place later.

#include <string>
#include <vector>

#include "store/month_data.h"

// The directories tried, in order: $MDSTATION_RESCUE_DIR, $HOME and the
// system's temporary directory ($TMPDIR, else /tmp); unset ones are left out.
std::vector<std::string> RescuePlaces();

// Writes the month's image to the first of those places that takes it, named
// by the month file, ".rescued-" and the local date and time (for example
// MAY2026.DAT.rescued-20260601-000314). Returns the path; empty when no
// place took it.
std::string WriteRescueCopy(const TMonthData& month);

// The line for stderr: where the copy is and which month file it belongs in,
// or that the records are lost when no copy could be made.
std::string RescueNote(const TMonthData& month, const std::string& copy);
