// mdreport: the station's month files for spreadsheets, programs and bills.

#include <iostream>
#include <string>
#include <vector>

#include "report/report_command.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args =
      argc > 1 ? std::vector<std::string>(argv + 1, argv + argc) : std::vector<std::string>();
  return RunReport(args, std::cout, std::cerr);
}
