/*
 * Writes the whole report as one HTML page with its style sheet and charts inline. WriteHtmlReport
 * turns the files into months, sorts them oldest first and derives the context and one colour
 * scale that the month sections share. WriteOverview needs that order for its means over the last
 * peaks, while the month sections follow in reverse. The cell helpers escape their text, so plain
 * text goes in; the Write functions stream straight to out, in page order.
 */
#include "report/html_report.h"

#include <algorithm>

#include "report/iso_time_writer.h"
#include "report/month_charts.h"
#include "report/report_format.h"
#include "report/report_language.h"
#include "report/summary_writer.h"
#include "report/what_if_writer.h"
#include "store/month_data.h"
#include "store/quarter_clock.h"

namespace {

// The class names here must match those the functions below write, such as given, wide and
// figures. The print block starts a month on a new page, sets the charts in two columns with the
// wide one across both, and hides details and notes, so the peak day's table does not appear on
// paper.
constexpr const char* kPageStyle =
    "body{font-family:system-ui,sans-serif;color:#222;margin:0 auto;padding:0 12px;"
    "max-width:820px;line-height:1.4}"
    "h1{font-size:1.5em}h2{font-size:1.25em;border-bottom:2px solid #4c78a8;margin-top:2em}"
    "table{border-collapse:collapse;margin:.5em 0;font-variant-numeric:tabular-nums}"
    "th,td{padding:2px 8px;border-bottom:1px solid #ddd;text-align:right}td{white-space:nowrap}"
    ".scroll{overflow-x:auto}"
    "th:first-child,td:first-child{text-align:left}"
    "tr.given{background:#fff3e0;font-weight:600}"
    ".figures{width:100%}.figures th{background:#f2f5f9}"
    "figure{margin:.8em 0;break-inside:avoid}svg.chart{width:100%;height:auto;display:block}"
    "details{font-size:.9em}p.mean{font-size:1.1em}.note{color:#555;font-size:.9em}"
    "@media print{@page{size:A4;margin:10mm}body{max-width:none;padding:0;font-size:10pt}"
    "h2{margin-top:0}section.month{break-before:page}details,.note{display:none}"
    ".charts{display:grid;grid-template-columns:1fr 1fr;gap:0 6mm}"
    ".charts figure{margin:2mm 0}.charts figure svg{max-height:46mm}.charts .wide{grid-column:1/3}"
    ".charts .wide svg{max-height:105mm}th,td{padding:1px 6px}"
    ".overview svg.chart{max-height:68mm}.overview table{font-size:9pt}}";

std::string Td(const std::string& text) {
  return "<td>" + XmlEscape(text) + "</td>";
}

// A moment for the reader, with its ISO form for programs and search.
std::string TimeTd(time_t instant, bool utc) {
  return "<td><time datetime=\"" + IsoTime(instant, utc) + "\">" +
         XmlEscape(PeopleTime(instant, utc)) + "</time></td>";
}

// One cell of the channel table, picked by row number; the numbers must follow the order of names
// in WriteFigures. A channel without a peak gets a dash for fields 1 to 5, which is what lets case
// 1 read *c.Peak. Field 0, the unit, is shown either way.
std::string ChannelCell(const TChannelSummary& c, int field, bool utc) {
  if (!c.Peak && field > 0) return Td("-");
  switch (field) {
    case 0:
      return Td(c.Unit);
    case 1:
      return Td(std::to_string(*c.Peak) + " " + c.Unit);
    case 2:
      return TimeTd(c.PeakEnd, utc);
    case 3:
      return Td(Decimal(c.Energy, 2) + " " + c.Unit + "h");
    case 4:
      return Td(Decimal(c.Average, 1) + " " + c.Unit);
    default:
      return Td(c.LoadFactor ? Decimal(*c.LoadFactor, 3) : std::string("-"));
  }
}

std::string Th(const char* text) {
  return "<th>" + XmlEscape(text) + "</th>";
}

void WriteFigures(std::ostream& out, const TMonthSummary& s, bool utc) {
  // The column for quarter hours still to come hangs on the same test in the head and in the value
  // row; change both together or the cells shift against their heads.
  out << "<div class=\"scroll\"><table class=\"figures\"><tr>" << Th(Tr("records"))
      << Th(Tr("fillers")) << Th(Tr("missing"))
      << (s.ToCome > 0 ? Th(Tr("still to come")) : std::string()) << Th(Tr("of")) << "</tr><tr>"
      << Td(std::to_string(s.Records)) << Td(std::to_string(s.Fillers))
      << Td(std::to_string(s.Missing))
      << (s.ToCome > 0 ? Td(std::to_string(s.ToCome)) : std::string())
      << Td(Format(
             TrN("%ld quarter hour", "%ld quarter hours", static_cast<unsigned long>(s.Expected)),
             static_cast<long>(s.Expected)))
      << "</tr></table>\n<table class=\"figures\"><tr><th></th>" << Th(Tr("channel 1"))
      << Th(Tr("channel 2")) << "</tr>";
  const char* const names[] = {Tr("unit"),   Tr("peak"),    Tr("peak quarter hour ends"),
                               Tr("energy"), Tr("average"), Tr("load factor")};
  // Goes field by field across both channels, so 6 must equal the number of names and of the
  // fields ChannelCell knows.
  for (int field = 0; field < 6; ++field) {
    out << "<tr>" << Th(names[field]) << ChannelCell(s.Channels[0], field, utc)
        << ChannelCell(s.Channels[1], field, utc) << "</tr>";
  }
  out << "</table></div>\n";
}

// Inline, so that a page without an event log keeps its style sheet as it was.
constexpr const char* kSwatchStyle =
    "display:inline-block;width:.8em;height:.8em;margin-right:.4em;border:1px solid #999;"
    "background:";

// What the regulator did: the time at each stage against the month so far,
// the sheds and the warnings, from the station's event log.
void WriteStageFigures(std::ostream& out, const TStageFigures& s, const std::string& unit,
                       bool utc) {
  // Unknown time counts in the total, so the shares add up to 100 apart from rounding: 3000 s at a
  // stage and 600 s unknown give 83.3 % and 16.7 %.
  long total = s.UnknownSeconds;
  for (const auto& [stage, seconds] : s.Seconds) total += seconds;
  // With a total of 0 there is no share to work out, and a dash takes its place. The colour goes
  // into the style attribute as it is, so it must be a plain CSS colour.
  const auto row = [&](const std::string& name, long seconds, const std::string& colour) {
    out << "<tr><th><span class=\"swatch\" style=\"" << kSwatchStyle << colour << "\"></span>"
        << XmlEscape(name) << "</th>" << Td(DurationText(seconds))
        << Td(total > 0 ? Decimal(100.0 * seconds / total, 1) + " %" : std::string("-")) << "</tr>";
  };
  out << "<div class=\"scroll\"><table class=\"stages\"><tr>" << Th(Tr("regulation stage"))
      << Th(Tr("time")) << Th(Tr("share")) << "</tr>";
  for (const auto& [stage, seconds] : s.Seconds)
    row(Format(Tr("stage %d"), stage), seconds, StageColour(stage));
  if (s.UnknownSeconds > 0) row(Tr("not known"), s.UnknownSeconds, kUnknownStageColour);
  out << "</table></div>\n<p class=\"sheds\">" << XmlEscape(ShedsText(s, utc)) << "</p>\n";
  if (s.Warnings.empty()) return;
  out << "<ul class=\"warnings\">";
  for (const TStageWarning& w : s.Warnings)
    out << "<li>" << XmlEscape(WarningText(w, unit, utc)) << "</li>";
  out << "</ul>\n";
}

void WritePeakDayTable(std::ostream& out, const TChartMonth& m, const TChartContext& context) {
  const TChannelSummary& c = m.Summary.Channels[0];
  // Placed by the start of the peak quarter hour: a peak that ends at midnight belongs to the day
  // it closes. Without a peak, or when CellOf cannot place it, there is no table.
  const std::optional<TCalendarCell> day =
      c.Peak ? CellOf(m, c.PeakEnd - kQuarterSeconds) : std::nullopt;
  if (!day) return;
  out << "<details><summary>" << XmlEscape(Tr("The peak day's quarter hours"))
      << "</summary><div class=\"scroll\"><table><tr>" << Th(Tr("quarter hour ends")) << "<th>"
      << context.Unit << "</th></tr>";
  for (const TQuarterRow* row : RowsOfDay(m, day->Day)) {
    // The reading is taken without a test, so RowsOfDay must return only rows that have one for
    // channel 1.
    out << "<tr>" << TimeTd(row->End, context.Utc) << Td(std::to_string(*row->Channel1)) << "</tr>";
  }
  out << "</table></div></details>\n";
}

void WriteMonth(std::ostream& out, const TChartMonth& m, const TColourScale& scale,
                const TChartContext& context) {
  const std::string name = MonthFileName(m.Summary.Month);
  out << "<section class=\"month\" id=\"" << name << "\"><h2>" << MonthText(m.Summary.Month)
      << " <small>(" << XmlEscape(m.Summary.Path) << ")</small></h2>\n";
  WriteFigures(out, m.Summary, context.Utc);
  // Stages is optional; a month without it gets no stage table.
  if (m.Summary.Stages) WriteStageFigures(out, *m.Summary.Stages, context.Unit, context.Utc);
  // The heat map comes first and spans the page in print; the other three share the two-column
  // grid.
  out << "<div class=\"charts\"><figure class=\"wide\">" << HeatMapSvg(m, scale, context)
      << "</figure>\n<figure>" << PeakDaySvg(m, context) << "</figure>\n<figure>"
      << DurationCurveSvg(m, context) << "</figure>\n<figure>" << DailyPeaksSvg(m, context)
      << "</figure></div>\n";
  WritePeakDayTable(out, m, context);
  out << "</section>\n";
}

void WriteMonthTable(std::ostream& out, const std::vector<TMonthSummary>& oldestFirst,
                     const TChartContext& context) {
  out << "<div class=\"scroll\"><table><tr>" << Th(Tr("month")) << Th(Tr("peak"))
      << Th(Tr("peak quarter hour ends")) << Th(Tr("mean of the last 12")) << "</tr>";
  // Tests i before lowering it, so the unsigned index can run down to 0: three months give 2, 1,
  // 0, and an empty list gives no row.
  for (std::size_t i = oldestFirst.size(); i-- > 0;) {
    const TChannelSummary& c = oldestFirst[i].Channels[0];
    // The copy ends with month i, so a row shows the mean as it stood after that month, and later
    // months do not alter an older row.
    const TPeakMean mean = MeanOfLastPeaks(
        std::vector<TMonthSummary>(oldestFirst.begin(), oldestFirst.begin() + i + 1));
    out << "<tr>" << Td(MonthText(oldestFirst[i].Month))
        << Td(c.Peak ? std::to_string(*c.Peak) + " " + c.Unit : "-")
        << (c.Peak ? TimeTd(c.PeakEnd, context.Utc) : Td("-"))
        << Td(mean.Months ? Decimal(mean.Mean, 1) + " " + context.Unit + " (" +
                                std::to_string(mean.Months) + ")"
                          : "-")
        << "</tr>";
  }
  out << "</table></div>\n";
}

void WriteWhatIf(std::ostream& out, const TWhatIf& table, const TChartContext& context) {
  const std::string& u = table.Unit;
  out << "<h3>" << XmlEscape(Tr("What another limit would have meant")) << "</h3><p class=\"note\">"
      << XmlEscape(Format(Tr("Each limit held against all %ld quarter hours of channel 1 in %d "
                             "months (the files do not say which quarter hours were VT and which "
                             "NT)."),
                          static_cast<long>(table.Quarters), table.Months))
      << "</p><div class=\"scroll\"><table class=\"whatif\"><tr>" << Th(Tr("limit"))
      << Th(Tr("quarter hours above")) << Th(Tr("months above")) << Th(Tr("most above"))
      << Th(Tr("energy above"));
  // The first row decides on the cost column, and *row.YearlyCost below relies on it: either the
  // rows have a cost throughout or none has.
  const bool cost = !table.Rows.empty() && table.Rows.front().YearlyCost;
  if (cost) out << Th(Tr("yearly cost of the capacity"));
  out << "</tr>";
  for (const TWhatIfRow& row : table.Rows) {
    std::string label = std::to_string(row.Limit) + " " + u;
    // Two separate tests, so one limit that serves both tariffs is labelled 300 kW (VT) (NT).
    if (context.LimitVt && *context.LimitVt == row.Limit) label += " (VT)";
    if (context.LimitNt && *context.LimitNt == row.Limit) label += " (NT)";
    out << "<tr" << (row.Given ? " class=\"given\"" : "") << ">" << Td(label)
        << Td(std::to_string(row.QuartersAbove)) << Td(std::to_string(row.MonthsAbove))
        << Td(std::to_string(row.MostAbove) + " " + u)
        << Td(Decimal(row.EnergyAbove, 2) + " " + u + "h");
    if (cost) out << Td(Decimal(*row.YearlyCost, 2) + " EUR");
    out << "</tr>";
  }
  out << "</table></div>\n";
}

void WriteOverview(std::ostream& out, const std::vector<TChartMonth>& months,
                   const TChartOptions& options, const TChartContext& context) {
  std::vector<TMonthSummary> summaries;
  // Copied in the order of months, oldest first, which the mean and the month table both count on.
  for (const TChartMonth& m : months) summaries.push_back(m.Summary);
  const TPeakMean mean = MeanOfLastPeaks(summaries);
  out << "<section class=\"overview\" id=\"overview\"><h2>"
      << XmlEscape(Tr("The months at a glance")) << "</h2>\n<p class=\"mean\">"
      << XmlEscape(PeakMeanLead(mean));
  // With no month to average, the lead text stands alone, without colon and figure.
  if (mean.Months > 0) {
    out << ": <strong id=\"peak-mean\">" << Decimal(mean.Mean, 1) << " " << context.Unit
        << "</strong>";
  }
  out << "</p>\n";
  out << "<figure>" << MonthlyPeaksSvg(summaries, context) << "</figure>\n";
  WriteMonthTable(out, summaries, context);
  // A price alone brings no table: it takes at least one of the two contracted limits. The list
  // keeps VT before NT.
  if (options.LimitVt || options.LimitNt) {
    std::vector<int32_t> given;
    for (const std::optional<int32_t>& limit : {options.LimitVt, options.LimitNt}) {
      if (limit) given.push_back(*limit);
    }
    WriteWhatIf(out, WhatIfOfMonths(months, given, options.Price), context);
  }
  out << "</section>\n";
}

}  // namespace

void WriteHtmlReport(std::ostream& out, const std::vector<TMonthFile>& files,
                     const TChartOptions& options, bool utc) {
  std::vector<TChartMonth> months;
  for (const TMonthFile& file : files) months.push_back(ChartMonthOf(file));
  // Stable, so two files of the same month keep the order they were given in. The title's range,
  // the unit, the means and the order of the sections all depend on this sort.
  std::stable_sort(months.begin(), months.end(), [](const TChartMonth& a, const TChartMonth& b) {
    return a.Summary.Month < b.Summary.Month;
  });
  TChartContext context;
  context.LimitVt = options.LimitVt;
  context.LimitNt = options.LimitNt;
  context.Utc = utc;
  // The newest month's unit labels the charts; the channel tables take theirs from their own
  // summaries.
  if (!months.empty()) context.Unit = months.back().Summary.Channels[0].Unit;
  double top = 0;
  // The highest peak of the whole report is the top of the scale, so a colour stands for the same
  // demand in one month as in another. Without a peak top stays 0, and TColourScale takes 1
  // instead.
  for (const TChartMonth& m : months)
    top = std::max<double>(top, m.Summary.Channels[0].Peak.value_or(0));
  const TColourScale scale(top);

  // front and back need at least one month, so an empty report gets a title of its own.
  const std::string title = months.empty() ? std::string(Tr("Maximum demand, no months"))
                                           : Format(Tr("Maximum demand, %s to %s"),
                                                    MonthText(months.front().Summary.Month).c_str(),
                                                    MonthText(months.back().Summary.Month).c_str());
  const unsigned long count = months.size();
  const std::string note =
      Format(TrN("%lu month, newest first below.", "%lu months, newest first below.", count),
             count) +
      " " +
      (utc ? Tr("Times are the ends of quarter hours, in UTC; the charts show channel 1 in the "
                "local calendar.")
           : Tr("Times are the ends of quarter hours, in local time; the charts show channel 1 "
                "in the local calendar."));
  out << "<!DOCTYPE html>\n<html lang=\"" << XmlEscape(ReportLanguageCode())
      << "\"><head><meta charset=\"utf-8\">"
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
         "<title>"
      << XmlEscape(title) << "</title><style>" << kPageStyle
      << "</style></head><body>\n<header><h1>" << XmlEscape(title) << "</h1><p class=\"note\">"
      << XmlEscape(note) << "</p></header>\n";
  WriteOverview(out, months, options, context);
  // Backwards through the sorted list, which makes good the note's promise of newest first.
  for (auto it = months.rbegin(); it != months.rend(); ++it) WriteMonth(out, *it, scale, context);
  out << "</body></html>\n";
}
