// mdreport: the station's month files for spreadsheets, programs and bills.

#include <iostream>
#include <string>
#include <vector>

#include "build_config.h"
#include "report/report_command.h"
#include "report/report_language.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args =
      argc > 1 ? std::vector<std::string>(argv + 1, argv + argc) : std::vector<std::string>();
  // Only a lone --version is answered here; together with other words it goes on to RunReport.
  if (args.size() == 1 && args[0] == "--version") {
    std::cout << "mdreport " << MDSTATION_VERSION << "\n";
    return 0;
  }
  // The language has to be chosen before RunReport writes its first text.
  ChooseReportLanguage(ReportLocaleDir(MD_LOCALEDIR));
  return RunReport(args, std::cout, std::cerr);
}
