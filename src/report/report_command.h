#pragma once
// mdreport's command line: which report, over which files, in which form.

#include <ostream>
#include <string>
#include <vector>

std::string ReportUsage();

// Runs the report that args (without the program name) ask for. Returns the
// exit code: 0 for a clean run, 1 when a file could not be used (the others
// are still reported), 2 for a command line that is not understood.
int RunReport(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
