// The regulation stage of each day as a strip under the heat map, on the
// heat map's own x scale, so that a shed is seen beside the quarter hours it
// held down.

#include <algorithm>
#include <map>

#include "report/iso_time_writer.h"
#include "report/month_charts.h"
#include "report/report_format.h"
#include "report/report_language.h"
#include "store/quarter_clock.h"

namespace {

constexpr double kRowPitch = 8;  // as the heat map's rows
constexpr double kRowHeight = 6;
constexpr double kHead = 26;  // the strip's own title above its rows
constexpr double kFoot = 58;  // hour labels and the key below them

// Light blue for a regulator at rest, then warmer and darker with each stage
// deeper; none near the peak marker's red, so that the marker stays the only
// red of the picture.
constexpr const char* kStageColours[] = {"#c6dbef", "#fee6a0", "#fdc46a", "#f99d3e",
                                         "#e5761a", "#b85a0c", "#8a3f08", "#5c2a05"};
constexpr int kColourCount = sizeof kStageColours / sizeof kStageColours[0];

// The instant's place on the day's axis, in wall seconds from its midnight,
// as the heat map places a quarter hour.
double WallSecondsOfDay(const TChartMonth& month, int day, time_t instant) {
  return static_cast<double>(TQuarterClock::WallTimeAt(instant) -
                             TQuarterClock::WallMidnight(month.Summary.Month, day));
}

std::string StageName(int stage) {
  return stage == kNoEventValue ? std::string(Tr("not known")) : Format(Tr("stage %d"), stage);
}

struct TStrip {
  std::map<int, std::string> Paths;  // by stage, kNoEventValue for unknown
  std::string Titles;
};

void AddDay(TStrip& strip, const TChartMonth& month, int day, const TPlotArea& area, double top,
            const TChartContext& context) {
  const time_t from = DayStart(month, day);
  const time_t to = DayStart(month, day + 1);
  const double y = top + (day - 1) * kRowPitch;
  const double perSecond = (area.Right - area.Left) / 86400.0;
  std::string changes;
  for (const TStageSpan& span : month.Summary.Stages->Spans) {
    const time_t a = std::max(span.From, from);
    const time_t b = std::min(span.To, to);
    if (a >= b) continue;
    const double x1 = area.Left + WallSecondsOfDay(month, day, a) * perSecond;
    const double x2 = area.Left + WallSecondsOfDay(month, day, b) * perSecond;
    if (x2 > x1) {
      strip.Paths[span.Stage] += "M" + Coord(x1) + " " + Coord(y) + "H" + Coord(x2) + "v" +
                                 Coord(kRowHeight) + "H" + Coord(x1) + "z";
    }
    changes += (changes.empty() ? "" : ", ") + IsoTime(a, context.Utc).substr(11, 5) + " " +
               StageName(span.Stage);
  }
  if (changes.empty()) return;
  strip.Titles += "<rect class=\"strip-day\" x=\"" + Coord(area.Left) + "\" y=\"" + Coord(y) +
                  "\" width=\"" + Coord(area.Right - area.Left) + "\" height=\"" +
                  Coord(kRowHeight) + "\"><title>" +
                  XmlEscape(Format(Tr("%s, the regulation stage from: %s"),
                                   DayText(month.Summary.Month, day).c_str(), changes.c_str())) +
                  "</title></rect>";
}

std::string Key(const TStageFigures& stages, double left, double y) {
  std::string svg = "<g class=\"legend\">";
  double x = left;
  const auto swatch = [&](int stage) {
    const std::string fill = stage == kNoEventValue ? std::string("class=\"gap\"")
                                                    : "fill=\"" + StageColour(stage) + "\"";
    svg += "<rect " + fill + " x=\"" + Coord(x) + "\" y=\"" + Coord(y) +
           "\" width=\"14\" height=\"10\"/><text x=\"" + Coord(x + 18) + "\" y=\"" + Coord(y + 10) +
           "\">" + XmlEscape(StageName(stage)) + "</text>";
    x += 18 + 8.5 * static_cast<double>(Letters(StageName(stage))) + 12;
  };
  for (const auto& [stage, seconds] : stages.Seconds) swatch(stage);
  if (stages.UnknownSeconds > 0) swatch(kNoEventValue);
  return svg + "</g>";
}

}  // namespace

std::string StageColour(int stage) {
  return kStageColours[std::clamp(stage, 0, kColourCount - 1)];
}

double StageStripHeight(const TChartMonth& month) {
  return month.Summary.Stages ? kHead + month.Days * kRowPitch + kFoot : 0;
}

std::string StageStripSvg(const TChartMonth& month, const TPlotArea& area, double top,
                          const TChartContext& context) {
  if (!month.Summary.Stages) return "";
  const double rows = top + kHead;
  TStrip strip;
  for (int day = 1; day <= month.Days; ++day) AddDay(strip, month, day, area, rows, context);
  std::string svg = "<g class=\"stages\"><text class=\"axis-title\" x=\"" + Coord(area.Left) +
                    "\" y=\"" + Coord(top + 16) + "\">" +
                    XmlEscape(Tr("The regulation stage of each day, on the same time axis")) +
                    "</text>";
  for (const auto& [stage, path] : strip.Paths) {
    svg += "<path " +
           (stage == kNoEventValue ? std::string("class=\"gap\"")
                                   : "fill=\"" + StageColour(stage) + "\"") +
           " d=\"" + path + "\"/>";
  }
  svg += "<g fill=\"transparent\">" + strip.Titles + "</g>";
  const double bottom = rows + month.Days * kRowPitch;
  svg += "<g class=\"axis\">";
  for (int hour = 0; hour <= 24; hour += 3) {
    const double x = area.Left + hour * (area.Right - area.Left) / 24;
    svg += "<text x=\"" + Coord(x) + "\" y=\"" + Coord(bottom + 14) +
           "\" text-anchor=\"middle\" font-size=\"12\">" + (hour < 10 ? "0" : "") +
           std::to_string(hour) + ":00</text>";
  }
  for (int day : {1, 10, 20, 30}) {
    if (day > month.Days) continue;
    svg += "<text x=\"" + Coord(area.Left - 6) + "\" y=\"" +
           Coord(rows + (day - 1) * kRowPitch + kRowHeight) +
           "\" text-anchor=\"end\" font-size=\"10\">" + std::to_string(day) + "</text>";
  }
  svg += "</g>" + Key(*month.Summary.Stages, area.Left, bottom + 30) + "</g>";
  return svg;
}
