/*
 * Writes the same month summaries in three forms. The table for people takes its words, numbers
 * and dates from the report language, while JSON and CSV keep fixed English names, decimal points
 * and ISO times, so that programs read them alike in every language. Each writer goes through the
 * months once or more and leaves a channel's fields to its own helper. Missing values show as an
 * empty optional, and a mean over zero months means that there is no mean.
 */
#include "report/summary_writer.h"

#include <cstdio>
#include <string>

#include "report/iso_time_writer.h"
#include "report/month_charts.h"
#include "report/record_writer.h"
#include "report/report_format.h"
#include "report/report_language.h"
#include "store/month_data.h"
#include "store/quarter_clock.h"

namespace {

// The widths 10, 2, 16, 18, 9 and 7 make 62 characters and must stay equal to those of channelHead
// in WriteSummaryTable, or the heads no longer stand over their columns.
std::string TableChannel(const TChannelSummary& c) {
  if (!c.Peak) return Tr("no readings");
  return Padded(std::to_string(*c.Peak) + " " + c.Unit, 10) + "  " +
         Padded(PeopleTime(c.PeakEnd, false), 16, false) +
         Padded(Decimal(c.Energy, 2) + " " + c.Unit + "h", 18) + Padded(Decimal(c.Average, 1), 9) +
         Padded(c.LoadFactor ? Decimal(*c.LoadFactor, 3) : std::string("-"), 7);
}

std::string JsonNumber(const std::optional<int32_t>& value) {
  return value ? std::to_string(*value) : std::string("null");
}

// Each value has its own condition for null: the peak and its time depend on Peak, the average on
// Readings, and the load factor on itself. The energy is a number even without readings.
std::string JsonChannel(const TChannelSummary& c, bool utc) {
  std::string json = "{\"unit\":\"" + c.Unit + "\",\"readings\":" + std::to_string(c.Readings) +
                     ",\"peak\":" + JsonNumber(c.Peak) + ",\"peak_end\":";
  json += c.Peak ? "\"" + IsoTime(c.PeakEnd, utc) + "\"" : std::string("null");
  json += ",\"energy\":" + Fixed(c.Energy, 2) +
          ",\"average\":" + (c.Readings ? Fixed(c.Average, 3) : std::string("null")) +
          ",\"load_factor\":" + (c.LoadFactor ? Fixed(*c.LoadFactor, 4) : std::string("null")) +
          "}";
  return json;
}

// Starts with a comma and ends without one, so that it can follow a finished field directly. It
// gives seven fields whatever is missing, in the order of the heads in WriteSummaryCsv.
std::string CsvChannel(const TChannelSummary& c, bool utc) {
  std::string row = "," + c.Unit + "," + std::to_string(c.Readings) + ",";
  // The lone comma stands between an empty peak and an empty peak_end; without it all later fields
  // would move one column to the left.
  row += c.Peak ? std::to_string(*c.Peak) + "," + IsoTime(c.PeakEnd, utc) : std::string(",");
  row += "," + Fixed(c.Energy, 2) + "," + (c.Readings ? Fixed(c.Average, 3) : std::string()) + ",";
  row += c.LoadFactor ? Fixed(*c.LoadFactor, 4) : std::string();
  return row;
}

std::string JsonStages(const TStageFigures& s, bool utc) {
  std::string json = "{\"seconds\":{";
  for (const auto& [stage, seconds] : s.Seconds) {
    // The text ends in an opening brace only before the first stage, so this test puts commas
    // between entries and none in front. The stage is quoted because JSON allows only strings as
    // keys.
    json += (json.back() == '{' ? "\"" : ",\"") + std::to_string(stage) +
            "\":" + std::to_string(seconds);
  }
  json += "},\"unknown_seconds\":" + std::to_string(s.UnknownSeconds) +
          ",\"sheds\":" + std::to_string(s.Sheds) + ",\"longest_shed\":";
  // A length of zero means that no shed was found, and then LongestShedStart is just its default
  // and must not be shown as a time.
  json += s.LongestShedSeconds > 0
              ? "{\"start\":\"" + IsoTime(s.LongestShedStart, utc) +
                    "\",\"seconds\":" + std::to_string(s.LongestShedSeconds) + "}"
              : std::string("null");
  json += ",\"warnings\":[";
  for (std::size_t i = 0; i < s.Warnings.size(); ++i) {
    const TStageWarning& w = s.Warnings[i];
    json += std::string(i ? "," : "") + "{\"time\":\"" + IsoTime(w.PcTime, utc) +
            "\",\"event\":\"" + EventKindName(w.Kind) + "\",\"level\":" + std::to_string(w.Level) +
            ",\"projected\":" + std::to_string(w.Projected) + "}";
  }
  return json + "]}";
}

}  // namespace

// Hours run on past a day instead of wrapping, as a stage can last for most of a month: 93909
// seconds give 26 hours, 5 minutes and 9 seconds. Only minutes and seconds are padded to two
// digits.
std::string DurationText(long seconds) {
  char text[48];
  std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", seconds / 3600, seconds / 60 % 60,
                seconds % 60);
  return text;
}

std::string StageTimesText(const TStageFigures& stages) {
  std::string text;
  // The map is ordered by stage, so the text runs from the lowest stage up, with the unknown time
  // last.
  for (const auto& [stage, seconds] : stages.Seconds) {
    text += (text.empty() ? "" : ", ") +
            Format(Tr("stage %d %s"), stage, DurationText(seconds).c_str());
  }
  if (stages.UnknownSeconds > 0) {
    text += (text.empty() ? "" : ", ") +
            Format(Tr("unknown %s"), DurationText(stages.UnknownSeconds).c_str());
  }
  return text;
}

// The two parts are independent: a month that begins in a stage above 0 carried over from the
// month before can have no shed of its own and still have a longest spell.
std::string ShedsText(const TStageFigures& stages, bool utc) {
  std::string text =
      Format(TrN("%ld shed", "%ld sheds", static_cast<unsigned long>(stages.Sheds)), stages.Sheds);
  if (stages.LongestShedSeconds > 0) {
    text += Format(Tr(", the longest %s from %s"), DurationText(stages.LongestShedSeconds).c_str(),
                   PeopleTime(stages.LongestShedStart, utc).c_str());
  }
  const unsigned long warnings = stages.Warnings.size();
  return text + "; " + Format(TrN("%lu warning", "%lu warnings", warnings), warnings);
}

std::string WarningText(const TStageWarning& w, const std::string& unit, bool utc) {
  const std::string when = PeopleTime(w.PcTime, utc);
  // Level means a different thing in each kind: here the highest peak of the month so far, below
  // the level that was set. Both are whole sentences, so that a translation can order the words
  // freely.
  if (w.Kind == TEventKind::WarningPeak) {
    return Format(Tr("%s: heading for %d %s, above the month's peak so far, %d %s"), when.c_str(),
                  w.Projected, unit.c_str(), w.Level, unit.c_str());
  }
  return Format(Tr("%s: heading for %d %s, above the level %d %s"), when.c_str(), w.Projected,
                unit.c_str(), w.Level, unit.c_str());
}

// Ends without a colon or the value, which the caller adds, and only when Months is above 0. First
// and Last are not used when there is no month.
std::string PeakMeanLead(const TPeakMean& mean) {
  if (mean.Months == 0) return Tr("No month has a peak on channel 1.");
  return Format(TrN("Mean of the monthly peaks of channel 1 over the last %d month with data "
                    "(%s to %s)",
                    "Mean of the monthly peaks of channel 1 over the last %d months with data "
                    "(%s to %s)",
                    static_cast<unsigned long>(mean.Months)),
                mean.Months, MonthText(mean.First).c_str(), MonthText(mean.Last).c_str());
}

void WriteSummaryTable(std::ostream& out, const std::vector<TMonthSummary>& months,
                       const TPeakMean& mean) {
  // TRANSLATORS: the summary's column heads are short: 10, 16, 18, 9 and 7 characters.
  const std::string channelHead = Padded(Tr("peak"), 10) + "  " +
                                  Padded(Tr("at (end)"), 16, false) + Padded(Tr("energy"), 18) +
                                  Padded(Tr("average"), 9) + Padded(Tr("load"), 7);
  // The 31 spaces span the month column and the three counts, 7 + 8 + 8 + 8. Padding the first
  // title to the length of channelHead puts the second one over its own channel.
  out << std::string(31, ' ') << " | " << Padded(Tr("channel 1"), Letters(channelHead), false)
      << " | " << Tr("channel 2") << "\n";
  out << Padded(Tr("month"), 7, false) << Padded(Tr("records"), 8) << Padded(Tr("fillers"), 8)
      << Padded(Tr("missing"), 8) << " | " << channelHead << " | " << channelHead << "\n";
  for (const TMonthSummary& m : months) {
    out << MonthFileName(m.Month) << Padded(std::to_string(m.Records), 8)
        << Padded(std::to_string(m.Fillers), 8) << Padded(std::to_string(m.Missing), 8) << " | "
        << TableChannel(m.Channels[0]) << " | " << TableChannel(m.Channels[1]) << "\n";
  }
  // A second pass, so that these notes come below the whole table and not between its rows.
  for (const TMonthSummary& m : months) {
    if (m.ToCome == 0) continue;
    out << "\n"
        << Format(TrN("%s: %ld quarter hour still to come", "%s: %ld quarter hours still to come",
                      static_cast<unsigned long>(m.ToCome)),
                  MonthFileName(m.Month).c_str(), m.ToCome);
  }
  // The notes above end without a line break, so this one closes the last of them; when there were
  // none it makes the blank line that sets the mean off from the table.
  out << "\n" << PeakMeanLead(mean);
  if (mean.Months > 0) out << ": " << Decimal(mean.Mean, 1);
  out << "\n";
  for (const TMonthSummary& m : months) {
    if (!m.Stages) continue;
    const std::string name = MonthFileName(m.Month);
    out << "\n"
        << name << ": " << Tr("time at each stage:") << " " << StageTimesText(*m.Stages) << "\n"
        << name << ": " << ShedsText(*m.Stages, false) << "\n";
    // The warnings' figures are given in the unit of channel 1.
    for (const TStageWarning& w : m.Stages->Warnings)
      out << "  " << WarningText(w, m.Channels[0].Unit, false) << "\n";
  }
}

void WriteSummaryJson(std::ostream& out, const std::vector<TMonthSummary>& months,
                      const TPeakMean& mean, bool utc) {
  out << "{\"months\":[";
  for (std::size_t i = 0; i < months.size(); ++i) {
    const TMonthSummary& m = months[i];
    // Month counts months from January of year 0, so 24324 gives year 2027 and month number 1.
    out << (i ? "," : "") << "\n{\"month\":\"" << MonthFileName(m.Month)
        << "\",\"year\":" << m.Month / 12 << ",\"month_number\":" << m.Month % 12 + 1
        << ",\"records\":" << m.Records << ",\"fillers\":" << m.Fillers
        << ",\"expected\":" << m.Expected << ",\"missing\":" << m.Missing
        << ",\"to_come\":" << m.ToCome << ",\"channel1\":" << JsonChannel(m.Channels[0], utc)
        << ",\"channel2\":" << JsonChannel(m.Channels[1], utc);
    // Without stage figures the key is left out altogether, not written as null.
    if (m.Stages) out << ",\"stages\":" << JsonStages(*m.Stages, utc);
    out << "}";
  }
  out << "],\n\"peak_mean\":";
  if (mean.Months == 0) {
    out << "null}\n";
    return;
  }
  // The first closing brace ends peak_mean and the second the whole document; the early return
  // above closes the document itself.
  out << "{\"months\":" << mean.Months << ",\"first\":\"" << MonthFileName(mean.First)
      << "\",\"last\":\"" << MonthFileName(mean.Last)
      << "\",\"channel1_mean_peak\":" << Fixed(mean.Mean, 3) << "}}\n";
}

void WriteSummaryCsv(std::ostream& out, const std::vector<TMonthSummary>& months,
                     const TPeakMean& mean, bool utc) {
  // These names must keep the order in which the rows below write their values: four counts, then
  // seven fields for each channel, 18 in all after the month. The quarter hours to come and the
  // stages have no column here.
  std::vector<std::string> columns = {"records", "fillers", "expected", "missing"};
  for (const char* c : {"channel1", "channel2"}) {
    for (const char* field :
         {"unit", "readings", "peak", "peak_end", "energy", "average", "load_factor"}) {
      columns.push_back(std::string(c) + "_" + field);
    }
  }
  out << "month";
  for (const std::string& column : columns) out << ',' << column;
  out << "\r\n";
  for (const TMonthSummary& m : months) {
    out << MonthFileName(m.Month) << ',' << m.Records << ',' << m.Fillers << ',' << m.Expected
        << ',' << m.Missing << CsvChannel(m.Channels[0], utc) << CsvChannel(m.Channels[1], utc)
        << "\r\n";
  }
  // In the row of the mean, seven commas after the label bring the value under channel1_peak, and
  // the 11 that follow fill the row up to the same 18 commas as the others. A column added before
  // channel1_peak changes both numbers.
  if (mean.Months == 0) return;
  // The capacity figure as a last row of its own, named so that a sheet can find it.
  out << CsvField("mean of channel 1 peaks, " + std::to_string(mean.Months) + " months " +
                  MonthFileName(mean.First) + " to " + MonthFileName(mean.Last))
      << ",,,,,,," << Fixed(mean.Mean, 3) << std::string(columns.size() - 7, ',') << "\r\n";
}
