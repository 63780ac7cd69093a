#pragma once
// A month that cannot be written to its own file when the program ends is
// written as a copy of its own elsewhere, so that its records do not end
// with the program. The user moves the copy to its place later. Where no
// copy can be written at all, the records go to stderr as text
// (journal_dump.h), which is the journal under a service manager.

#include <cstddef>
#include <ctime>
#include <string>
#include <vector>

#include "platform/atomic_file.h"
#include "store/month_data.h"

// The directories tried, in order: $MDSTATION_RESCUE_DIR, $HOME and the
// system's temporary directory ($TMPDIR, else /tmp); unset ones are left
// out. Under a service manager ($INVOCATION_ID set) a place it throws away
// is left out too: anything at or below /tmp, /var/tmp or $TMPDIR (which
// PrivateTmp= gives the service alone and removes when it stops), and at or
// below $RUNTIME_DIRECTORY or $CACHE_DIRECTORY.
std::vector<std::string> RescuePlaces();

// Writes the month's image, mode 0600, to the first of those places that
// takes it, named by the month file, ".rescued-" and the local date and time
// of now (for example MAY2026.DAT.rescued-20260601-000314), with "-2" to
// "-99" after it where that name is taken. Nothing there is ever replaced or
// followed: another station's copy of the same second, a planted link. The
// path is empty when no place took it.
platform::TNewFile WriteRescueCopy(const TMonthData& month, std::time_t now);
platform::TNewFile WriteRescueCopy(const TMonthData& month);
// The same for another file of the station's (an event file): size bytes of
// data as a copy named by fileName, ".rescued-" and the stamp.
platform::TNewFile WriteRescueCopy(const std::string& fileName, const void* data, std::size_t size,
                                   std::time_t now);

// The lines for stderr: where the copy is and which month file it belongs
// in; where no copy could be made, that the records follow, and then the
// records themselves as text.
std::vector<std::string> RescueNotes(const TMonthData& month, const platform::TNewFile& copy);
