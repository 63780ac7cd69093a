#include "report/report_command.h"

#include <algorithm>
#include <filesystem>
#include <set>

#include "report/month_file.h"
#include "report/month_summary.h"
#include "report/record_writer.h"
#include "report/summary_writer.h"

namespace {

struct TReportArgs {
  std::string Command;
  std::vector<std::string> Paths;
  bool Utc = false;
  bool Json = false;
  bool Csv = false;
  bool Help = false;
};

bool ParseArgs(const std::vector<std::string>& args, TReportArgs& parsed, std::string& error) {
  for (const std::string& arg : args) {
    if (arg == "--help" || arg == "-h") {
      parsed.Help = true;
    } else if (arg == "--utc") {
      parsed.Utc = true;
    } else if (arg == "--json") {
      parsed.Json = true;
    } else if (arg == "--csv") {
      parsed.Csv = true;
    } else if (arg.rfind("--", 0) == 0) {
      error = "unknown option " + arg;
      return false;
    } else if (parsed.Command.empty()) {
      parsed.Command = arg;
    } else {
      parsed.Paths.push_back(arg);
    }
  }
  if (parsed.Help) return true;
  if (parsed.Command != "csv" && parsed.Command != "json" && parsed.Command != "summary") {
    error = parsed.Command.empty() ? "no report named" : "unknown report " + parsed.Command;
    return false;
  }
  if ((parsed.Json || parsed.Csv) && parsed.Command != "summary") {
    error = "--json and --csv choose the form of the summary";
    return false;
  }
  if (parsed.Json && parsed.Csv) {
    error = "--json and --csv exclude each other";
    return false;
  }
  if (parsed.Paths.empty() && parsed.Command != "summary") {
    error = parsed.Command + " needs at least one month file";
    return false;
  }
  return true;
}

// A directory stands for the month files in it; a file for itself.
std::vector<std::string> ExpandPaths(const std::vector<std::string>& paths, std::ostream& err,
                                     bool& failed) {
  std::vector<std::string> files;
  for (const std::string& path : paths) {
    std::error_code ec;
    if (!std::filesystem::is_directory(path, ec)) {
      files.push_back(path);
      continue;
    }
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(path, ec)) {
      MonthIndex month;
      if (MonthOfFileName(entry.path().string(), month)) found.push_back(entry.path().string());
    }
    if (ec) {
      err << "mdreport: " << path << ": " << ec.message() << "\n";
      failed = true;
    }
    std::sort(found.begin(), found.end());
    files.insert(files.end(), found.begin(), found.end());
  }
  return files;
}

std::vector<TMonthFile> LoadAll(const std::vector<std::string>& paths, std::ostream& err,
                                bool& failed) {
  std::vector<TMonthFile> files;
  for (const std::string& path : paths) {
    TMonthFile file;
    std::string reason;
    if (LoadMonthFile(path, file, reason)) {
      files.push_back(std::move(file));
    } else {
      err << "mdreport: " << path << ": " << reason << "\n";
      failed = true;
    }
  }
  return files;
}

// One CSV has one header row, so every file must name its columns alike.
void WriteCsv(std::ostream& out, const std::vector<TMonthFile>& files, bool utc, std::ostream& err,
              bool& failed) {
  if (files.empty()) return;
  const std::vector<std::string> columns = ValueColumns(*files.front().Data);
  WriteCsvHeader(out, columns);
  for (const TMonthFile& file : files) {
    if (ValueColumns(*file.Data) != columns) {
      err << "mdreport: " << file.Path << ": its channels are of other kinds than "
          << files.front().Path << "'s; convert it on its own\n";
      failed = true;
      continue;
    }
    WriteCsvRows(out, QuarterRows(file), columns.size() == 3, utc);
  }
}

void WriteSummary(std::ostream& out, std::vector<TMonthFile>& files, const TReportArgs& args) {
  std::stable_sort(files.begin(), files.end(),
                   [](const TMonthFile& a, const TMonthFile& b) { return a.Month < b.Month; });
  std::vector<TMonthSummary> summaries;
  for (const TMonthFile& file : files) summaries.push_back(SummariseMonth(file));
  const TPeakMean mean = MeanOfLastPeaks(summaries);
  if (args.Json) {
    WriteSummaryJson(out, summaries, mean, args.Utc);
  } else if (args.Csv) {
    WriteSummaryCsv(out, summaries, mean, args.Utc);
  } else {
    WriteSummaryTable(out, summaries, mean);
  }
}

}  // namespace

std::string ReportUsage() {
  return "usage: mdreport csv [--utc] FILE...\n"
         "       mdreport json [--utc] FILE...\n"
         "       mdreport summary [--json|--csv] [--utc] [DIR|FILE...]\n"
         "Reads the station's month files (MAR2027.DAT, ...) and never writes them.\n"
         "  csv      one row per quarter hour (RFC 4180, CR LF line ends)\n"
         "  json     the same as JSON Lines\n"
         "  summary  one row per month: records, fillers, missing quarter hours, and per\n"
         "           channel the peak, energy, average and load factor; then the mean of\n"
         "           channel 1's peaks over the last 12 months with data (default DIR: .)\n"
         "Times are the end of each quarter hour in local time (TZ), or UTC with --utc.\n";
}

int RunReport(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  TReportArgs parsed;
  std::string error;
  if (!ParseArgs(args, parsed, error)) {
    err << "mdreport: " << error << "\n" << ReportUsage();
    return 2;
  }
  if (parsed.Help) {
    out << ReportUsage();
    return 0;
  }
  bool failed = false;
  std::vector<std::string> paths = parsed.Paths;
  if (paths.empty()) paths.push_back(".");
  std::vector<TMonthFile> files = LoadAll(ExpandPaths(paths, err, failed), err, failed);
  if (parsed.Command == "csv") {
    WriteCsv(out, files, parsed.Utc, err, failed);
  } else if (parsed.Command == "json") {
    for (const TMonthFile& file : files) {
      WriteJsonRows(out, ValueColumns(*file.Data), QuarterRows(file), parsed.Utc);
    }
  } else {
    WriteSummary(out, files, parsed);
  }
  out.flush();
  if (!out) {
    err << "mdreport: the output could not be written\n";
    return 1;
  }
  return failed ? 1 : 0;
}
