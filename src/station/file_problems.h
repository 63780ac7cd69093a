#pragma once
// The station's policy for a month file that the reader found something
// wrong with. The station goes on with the file as the reader took it (the
// stored header is written back as it stands: other files rely on that), but
// it names a file that is not what its name says, or whose size is not a
// header and whole records, once per run.

#include <vector>

#include "store/month_file_format.h"

// The problems the station names, the most telling first: a header for
// another month before the size. A record stamped on a day the month does
// not have is shown as it is and not named.
std::vector<TFileProblem> ProblemsToName(const std::vector<TFileProblem>& problems);
