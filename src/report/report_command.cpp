/*
 * Runs one report from command line to exit code. The arguments are parsed and checked first, then
 * paths are expanded to files; event files go straight to the event writer, while month files are
 * all loaded into memory before the chosen report is written. Reports go to out and complaints to
 * err, so redirected output stays free of messages. One failed flag is passed by reference through
 * the steps: a file that cannot be used sets it and is skipped, the rest go on, and the exit code
 * is settled at the end.
 */
#include "report/report_command.h"

#include <algorithm>
#include <filesystem>
#include <set>
#include <tuple>

#include "report/chart_options.h"
#include "report/event_writer.h"
#include "report/html_report.h"
#include "report/month_events.h"
#include "report/month_file.h"
#include "report/month_summary.h"
#include "report/record_writer.h"
#include "report/summary_writer.h"
#include "report/what_if_writer.h"
#include "store/month_file_format.h"

namespace {

struct TReportArgs {
  std::string Command;
  std::vector<std::string> Paths;
  bool Utc = false;
  bool Json = false;
  bool Csv = false;
  bool Help = false;
  bool All = false;
  TClockKind RegulatorClock = TClockKind::Unknown;
  TChartOptions Chart;
};

// Which options each report takes beyond --utc.
std::string CheckOptions(const TReportArgs& parsed) {
  // An empty text means the options fit; otherwise the first misfit found is returned as the
  // message. Neither --utc nor --regulator-clock is tested, so every report accepts them.
  const std::string& c = parsed.Command;
  if ((parsed.Json || parsed.Csv) && c != "summary" && c != "whatif" && c != "events") {
    return "--json and --csv choose the form of the summary, the what-if table and the events";
  }
  if (parsed.All && c != "events") return "--all is for the events";
  if ((parsed.Chart.LimitVt || parsed.Chart.LimitNt) && c != "html") {
    return "--limit-vt and --limit-nt are for the html report (whatif takes --limit)";
  }
  if (!parsed.Chart.Limits.empty() && c != "whatif") return "--limit is for the whatif table";
  if (parsed.Chart.Price && c != "html" && c != "whatif") return "--price is for html and whatif";
  return "";
}

bool ParseArgs(const std::vector<std::string>& args, TReportArgs& parsed, std::string& error) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // A true result only says that the argument was a chart option. Its value may still be wrong,
    // which shows in error, so both have to be looked at.
    if (TakeChartOption(args, i, parsed.Chart, error)) {
      if (!error.empty()) return false;
    } else if (arg == "--help" || arg == "-h") {
      parsed.Help = true;
    } else if (arg == "--utc") {
      parsed.Utc = true;
    } else if (arg == "--json") {
      parsed.Json = true;
    } else if (arg == "--csv") {
      parsed.Csv = true;
    } else if (arg == "--all") {
      parsed.All = true;
    } else if (arg == "--regulator-clock") {
      // The size test comes first and keeps ++i inside args when the option stands last. Stepping
      // i also consumes the value; otherwise the word local in \"--regulator-clock local csv\"
      // would be taken as the report's name.
      if (i + 1 >= args.size() || !ParseClockKind(args[++i], parsed.RegulatorClock)) {
        error = "--regulator-clock takes local or standard";
        return false;
      }
    } else if (arg.rfind("--", 0) == 0) {
      error = "unknown option " + arg;
      return false;
    } else if (parsed.Command.empty()) {
      parsed.Command = arg;
    } else {
      parsed.Paths.push_back(arg);
    }
  }
  // Help needs no report name and no files, so it leaves before those checks. An unknown option
  // has already failed in the loop, even beside --help.
  if (parsed.Help) return true;
  const std::set<std::string> reports = {"csv", "json", "summary", "html", "whatif", "events"};
  if (reports.count(parsed.Command) == 0) {
    error = parsed.Command.empty() ? "no report named" : "unknown report " + parsed.Command;
    return false;
  }
  error = CheckOptions(parsed);
  if (!error.empty()) return false;
  if (parsed.Json && parsed.Csv) {
    error = "--json and --csv exclude each other";
    return false;
  }
  // These two do not fall back on the current directory as the other reports do in RunReport.
  if (parsed.Paths.empty() && (parsed.Command == "csv" || parsed.Command == "json")) {
    error = parsed.Command + " needs at least one month file";
    return false;
  }
  return true;
}

// What a directory is read for: the month files in it, or the event files.
struct TFileKind {
  bool (*Looks)(const std::string& path);
  const char* Example;
};

// Gives the name parser the one-argument form that TFileKind::Looks needs; the month it finds is
// dropped.
bool LooksLikeEventFile(const std::string& path) {
  MonthIndex month = 0;
  return ParseEventFileName(path, month);
}

constexpr TFileKind kMonthFiles{LooksLikeMonthFile, "month file (like MAR2027.DAT)"};
constexpr TFileKind kEventFiles{LooksLikeEventFile, "event file (like MAR2027.EVT)"};

// A directory's files by their months, so that they come oldest first (APR
// before JAN by name); a name that is no month after them.
bool MonthOrder(const std::string& a, const std::string& b) {
  const auto key = [](const std::string& path) {
    MonthIndex month = 0;
    int year = 0;
    const bool isMonth = ParseMonthFileName(path, month, year) == TMonthName::Month ||
                         ParseEventFileName(path, month);
    // Tuples compare from the left and false sorts before true, so months lead, then the month
    // decides, then the path breaks a tie. Names that are no month all get month 0 and so sort by
    // path alone.
    return std::make_tuple(!isMonth, isMonth ? month : MonthIndex{0}, path);
  };
  return key(a) < key(b);
}

// A directory stands for the files of kind in it; a file for itself. A
// directory named on the command line that holds none is a mistake (the
// wrong directory, or a file name that is a directory), not an empty report.
std::vector<std::string> ExpandPaths(const std::vector<std::string>& paths, bool named,
                                     const TFileKind& kind, std::ostream& err, bool& failed) {
  std::vector<std::string> files;
  for (const std::string& path : paths) {
    std::error_code ec;
    // A path that does not exist is no directory either, so it passes through as a file and the
    // failure is reported when it is loaded.
    if (!std::filesystem::is_directory(path, ec)) {
      files.push_back(path);
      continue;
    }
    std::vector<std::string> found;
    // If the directory cannot be opened, the iterator sets ec instead of throwing and equals the
    // end iterator. The loop then runs zero times, and the test of ec below must come before the
    // one for an empty result.
    for (const auto& entry : std::filesystem::directory_iterator(path, ec)) {
      if (kind.Looks(entry.path().string())) found.push_back(entry.path().string());
    }
    if (ec) {
      err << "mdreport: " << path << ": " << ec.message() << "\n";
      failed = true;
    } else if (found.empty() && named) {
      err << "mdreport: " << path << ": a directory that holds no " << kind.Example << "\n";
      failed = true;
    }
    // Only the files within one directory are sorted; the arguments themselves keep the order of
    // the command line.
    std::sort(found.begin(), found.end(), MonthOrder);
    files.insert(files.end(), found.begin(), found.end());
  }
  return files;
}

std::vector<TMonthFile> LoadAll(const std::vector<std::string>& paths, TClockKind clock,
                                std::ostream& err, bool& failed) {
  std::vector<TMonthFile> files;
  for (const std::string& path : paths) {
    TMonthFile file;
    std::string reason;
    if (LoadMonthFile(path, file, reason, clock)) {
      // Records left out are warned about, but failed stays as it is: the file still counts as
      // used and the exit code can be 0. The warnings read file.Data, so they come before the
      // move.
      for (uint16_t index : file.Instants.Unplaced) {
        err << "mdreport: " << RecordName(path, *file.Data, index)
            << ": not after the record before it, so its time cannot be told; left out\n";
      }
      files.push_back(std::move(file));
    } else {
      err << "mdreport: " << path << ": " << reason << "\n";
      failed = true;
    }
  }
  // This runs once over all the loaded files, after the loop. Its messages do not change the exit
  // code either.
  for (const std::string& problem : ClockProblemsOf(files)) err << "mdreport: " << problem << "\n";
  return files;
}

// One CSV has one header row, so every file must name its columns alike.
void WriteCsv(std::ostream& out, const std::vector<TMonthFile>& files, bool utc, std::ostream& err,
              bool& failed) {
  // With no file loaded there are no column names to take, so not even a header is written.
  if (files.empty()) return;
  const std::vector<std::string> columns = ValueColumns(*files.front().Data);
  WriteCsvHeader(out, columns);
  for (const TMonthFile& file : files) {
    // If the first file has channel1_kW and channel2_kW, one with channel2_kVAr is refused, for
    // its numbers would stand under the wrong unit.
    if (ValueColumns(*file.Data) != columns) {
      err << "mdreport: " << file.Path << ": its channels are of other kinds than "
          << files.front().Path << "'s; convert it on its own\n";
      failed = true;
      continue;
    }
    // ValueColumns adds a third column only for the difference, so the count of three says whether
    // the rows must carry it. This keeps rows and header equally wide.
    WriteCsvRows(out, QuarterRows(file), columns.size() == 3, utc);
  }
}

void WriteSummary(std::ostream& out, std::vector<TMonthFile>& files, const TReportArgs& args) {
  // Files come in the order of the command line, so they are put in order of month before the
  // summaries and the mean are made. The sort is stable: two files of one month keep their given
  // order. It reorders the caller's vector.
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

void WriteWhatIf(std::ostream& out, const std::vector<TMonthFile>& files, const TReportArgs& args) {
  std::vector<TChartMonth> months;
  for (const TMonthFile& file : files) months.push_back(ChartMonthOf(file));
  // All three forms are written from this one table, so their figures come from a single
  // calculation.
  const TWhatIf table = WhatIfOfMonths(months, args.Chart.Limits, args.Chart.Price);
  if (args.Json) {
    WriteWhatIfJson(out, table);
  } else if (args.Csv) {
    WriteWhatIfCsv(out, table);
  } else {
    WriteWhatIfTable(out, table);
  }
}

// The events of the files in order; the quarter hours' heartbeat lines only
// with --all, for they are 96 a day and say only that the station was there.
void WriteEvents(std::ostream& out, const std::vector<std::string>& paths, const TReportArgs& args,
                 std::ostream& err, bool& failed) {
  std::vector<TEventEntry> events;
  for (const std::string& path : paths) {
    // A directory's files have been through this test in ExpandPaths, but a file named on the
    // command line has not.
    if (!LooksLikeEventFile(path)) {
      err << "mdreport: " << path << ": not an event file name (like MAR2027.EVT)\n";
      failed = true;
      continue;
    }
    TEventFile file;
    if (!LoadEventFile(path, file, err, failed)) continue;
    // Entries are appended as they come and not sorted here, so the order of paths is the order of
    // the output.
    for (const TEventEntry& e : file.Entries) {
      if (args.All || e.Kind != TEventKind::Quarter) events.push_back(e);
    }
  }
  if (args.Json) {
    WriteEventJson(out, events, args.Utc);
  } else if (args.Csv) {
    WriteEventCsv(out, events, args.Utc);
  } else {
    WriteEventTable(out, events, args.Utc);
  }
}

// Where a month has an event file beside it, what the regulator did in it.
void AddStages(std::vector<TMonthFile>& files, std::ostream& err, bool& failed) {
  // Taken once, so that every month is worked out against the same moment.
  const time_t now = std::time(nullptr);
  TEventFiles events(err, failed);
  for (TMonthFile& file : files) file.Stages = events.MonthStages(file.Path, file.Month, now);
}

void WriteMonthReport(std::ostream& out, std::vector<TMonthFile>& files, const TReportArgs& args,
                      std::ostream& err, bool& failed) {
  if (args.Command == "csv") {
    WriteCsv(out, files, args.Utc, err, failed);
  } else if (args.Command == "json") {
    // Each file writes its own column names as keys in every object, so months with other kinds of
    // channels can follow one another here, unlike in the CSV.
    for (const TMonthFile& file : files) {
      WriteJsonRows(out, ValueColumns(*file.Data), QuarterRows(file), args.Utc);
    }
  } else if (args.Command == "html") {
    AddStages(files, err, failed);
    WriteHtmlReport(out, files, args.Chart, args.Utc);
  } else if (args.Command == "whatif") {
    WriteWhatIf(out, files, args);
  } else {
    // Only summary reaches this branch: ParseArgs refuses unknown names and RunReport handles
    // events itself. A report name added to ParseArgs needs a branch of its own above, or it would
    // run as a summary. The stages are filled in first because the summaries are made from these
    // files.
    AddStages(files, err, failed);
    WriteSummary(out, files, args);
  }
}

}  // namespace

std::string ReportUsage() {
  return "usage: mdreport csv [--utc] FILE...\n"
         "       mdreport json [--utc] FILE...\n"
         "       mdreport summary [--json|--csv] [--utc] [DIR|FILE...]\n"
         "       mdreport html [--limit-vt KW] [--limit-nt KW] [--price EUR_PER_KW_YEAR]\n"
         "                     [--utc] [DIR|FILE...] > report.html\n"
         "       mdreport whatif [--limit KW[,KW...]]... [--price EUR_PER_KW_YEAR]\n"
         "                       [--json|--csv] [DIR|FILE...]\n"
         "       mdreport events [--all] [--json|--csv] [--utc] [DIR|FILE...]\n"
         "Reads the station's month files (MAR2027.DAT, ...) and event files (MAR2027.EVT)\n"
         "and never writes them.\n"
         "  csv      one row per quarter hour (RFC 4180, CR LF line ends)\n"
         "  json     the same as JSON Lines\n"
         "  summary  one row per month: records, fillers, missing quarter hours, and per\n"
         "           channel the peak, energy, average and load factor; then the mean of\n"
         "           channel 1's peaks over the last 12 months with data (default DIR: .)\n"
         "  html     one self-contained HTML page: the monthly peaks, their 12-month mean,\n"
         "           then per month, newest first, its figures, a heat map of the quarter\n"
         "           hours, the peak day, the load duration curve and the daily peaks\n"
         "  whatif   per limit (those given and 70 to 100 % of the highest monthly peak):\n"
         "           quarter hours and months above it, most and energy above it, and with\n"
         "           --price the yearly cost of that capacity\n"
         "  events   the event log in order: stage and tariff changes, the link offline\n"
         "           and back, the warnings (the quarter hours' lines too with --all)\n"
         "With an event file beside a month file, summary and html add the time at each\n"
         "regulation stage, the sheds, the longest shed and the warnings.\n"
         "Times are the end of each quarter hour in local time (TZ), or UTC with --utc.\n"
         "The regulator's stamps are read by regulator-clock.txt beside the month files;\n"
         "where it says nothing, --regulator-clock local|standard tells whether the\n"
         "regulator follows daylight saving, else its records do.\n"
         "mdreport --version prints the version.\n";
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
  // Tells a directory the user chose from the fallback to the current one. Without it, an empty
  // current directory would count as a mistake.
  const bool named = !parsed.Paths.empty();
  const std::vector<std::string> paths = named ? parsed.Paths : std::vector<std::string>{"."};
  if (parsed.Command == "events") {
    WriteEvents(out, ExpandPaths(paths, named, kEventFiles, err, failed), parsed, err, failed);
  } else {
    std::vector<TMonthFile> files = LoadAll(ExpandPaths(paths, named, kMonthFiles, err, failed),
                                            parsed.RegulatorClock, err, failed);
    WriteMonthReport(out, files, parsed, err, failed);
  }
  // Buffered output may fail only when it is really written, for example on a full disk, so the
  // flush has to come before the test of the stream.
  out.flush();
  if (!out) {
    err << "mdreport: the output could not be written\n";
    return 1;
  }
  return failed ? 1 : 0;
}
