/*
 * Builds one chart as SVG text. SetX and SetY, or ValueAxis for the vertical scale, fix how values
 * map to the plot area; the axes and limit lines then turn values into coordinates at once and
 * append them to axes_ and body_. The scale must therefore be set before anything is drawn on it,
 * as a later change does not move what is already written. Finish joins the pieces and adds a key
 * row when there are limit lines.
 */
#include "report/svg_chart.h"

#include <cmath>
#include <cstdio>

#include "report/report_language.h"

// Fits element text and attributes in double quotes; an apostrophe passes unchanged, so attributes
// in single quotes are not covered. Text must be escaped just once, since a second pass would
// escape the ampersands of the first.
std::string XmlEscape(const std::string& text) {
  std::string escaped;
  escaped.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&':
        escaped += "&amp;";
        break;
      case '<':
        escaped += "&lt;";
        break;
      case '>':
        escaped += "&gt;";
        break;
      case '"':
        escaped += "&quot;";
        break;
      default:
        escaped += c;
    }
  }
  return escaped;
}

std::string Coord(double value) {
  char text[32];
  std::snprintf(text, sizeof(text), "%.1f", value);
  std::string s = text;
  // Whole numbers lose their decimal to keep the SVG short: 12.0 becomes 12, while 12.34 becomes
  // 12.3.
  if (s.size() > 2 && s.compare(s.size() - 2, 2, ".0") == 0) s.resize(s.size() - 2);
  // A small negative such as -0.04 is rounded to -0.0 and cut to -0 by the line above, so this
  // test has to come after it.
  if (s == "-0") s = "0";
  return s;
}

// Picks a step of 1, 2, 5 or 10 times a power of ten, so that at most "most" steps reach the top.
// For 430 and 5, rough is 86 and power 10; 10, 20 and 50 are too small, so the step is 100 and the
// ticks run from 0 to 500.
std::vector<double> NiceTicks(double top, int most) {
  // The logarithm below needs a number above zero.
  if (top <= 0) return {0};
  const double rough = top / most;
  const double power = std::pow(10.0, std::floor(std::log10(rough)));
  double step = power;
  for (double factor : {1.0, 2.0, 5.0, 10.0}) {
    step = factor * power;
    if (step >= rough) break;
  }
  // The small subtraction keeps a rounding error in the division from adding a tick when top is
  // already a multiple of step.
  const int steps = static_cast<int>(std::ceil(top / step - 1e-9));
  std::vector<double> ticks;
  for (int i = 0; i <= steps; ++i) ticks.push_back(i * step);
  return ticks;
}

TSvgChart::TSvgChart(const std::string& id, const std::string& title, int width, int height,
                     const TPlotArea& area)
    : id_(id), title_(title), width_(width), height_(height), area_(area) {}

void TSvgChart::SetX(double from, double to) {
  xFrom_ = from;
  // An empty or reversed range becomes one unit wide, so that X never divides by zero; SetY does
  // the same for Y.
  xTo_ = to > from ? to : from + 1;
}

void TSvgChart::SetY(double from, double to) {
  yFrom_ = from;
  yTo_ = to > from ? to : from + 1;
}

double TSvgChart::X(double value) const {
  return area_.Left + (value - xFrom_) / (xTo_ - xFrom_) * (area_.Right - area_.Left);
}

// SVG counts y downwards, so the value is taken off the bottom edge. With Top 40, Bottom 240 and a
// scale of 0 to 500, 250 lands on 140. Values outside the scale are not clipped and fall outside
// the area.
double TSvgChart::Y(double value) const {
  return area_.Bottom - (value - yFrom_) / (yTo_ - yFrom_) * (area_.Bottom - area_.Top);
}

void TSvgChart::XAxis(const std::vector<std::pair<double, std::string>>& ticks,
                      const std::string& title) {
  const std::string bottom = Coord(area_.Bottom);
  axes_ += "<g class=\"axis x\"><line x1=\"" + Coord(area_.Left) + "\" y1=\"" + bottom +
           "\" x2=\"" + Coord(area_.Right) + "\" y2=\"" + bottom + "\"/>";
  for (const auto& [value, label] : ticks) {
    const std::string x = Coord(X(value));
    axes_ += "<line x1=\"" + x + "\" y1=\"" + bottom + "\" x2=\"" + x + "\" y2=\"" +
             Coord(area_.Bottom + 5) + "\"/><text x=\"" + x + "\" y=\"" + Coord(area_.Bottom + 19) +
             "\" text-anchor=\"middle\">" + XmlEscape(label) + "</text>";
  }
  axes_ += "<text class=\"axis-title\" x=\"" + Coord((area_.Left + area_.Right) / 2) + "\" y=\"" +
           Coord(area_.Bottom + 38) + "\" text-anchor=\"middle\">" + XmlEscape(title) +
           "</text></g>";
}

void TSvgChart::YAxis(const std::vector<std::pair<double, std::string>>& ticks,
                      const std::string& title, bool grid) {
  const std::string left = Coord(area_.Left);
  axes_ += "<g class=\"axis y\"><line x1=\"" + left + "\" y1=\"" + Coord(area_.Top) + "\" x2=\"" +
           left + "\" y2=\"" + Coord(area_.Bottom) + "\"/>";
  for (const auto& [value, label] : ticks) {
    const std::string y = Coord(Y(value));
    if (grid) {
      axes_ += "<line class=\"grid\" x1=\"" + left + "\" y1=\"" + y + "\" x2=\"" +
               Coord(area_.Right) + "\" y2=\"" + y + "\"/>";
    }
    // Text is placed by its baseline, so 4.5 units down centres the label on its tick; anchoring
    // at the end lines the labels up on the right.
    axes_ += "<text x=\"" + Coord(area_.Left - 6) + "\" y=\"" + Coord(Y(value) + 4.5) +
             "\" text-anchor=\"end\">" + XmlEscape(label) + "</text>";
  }
  const std::string middle = Coord((area_.Top + area_.Bottom) / 2);
  // Turned around its own anchor point, so the title stays at x 14 and reads upwards.
  axes_ += "<text class=\"axis-title\" x=\"14\" y=\"" + middle + "\" transform=\"rotate(-90 14 " +
           middle + ")\" text-anchor=\"middle\">" + XmlEscape(title) + "</text></g>";
}

void TSvgChart::ValueAxis(double top, const std::string& title) {
  const std::vector<double> values = NiceTicks(top);
  // The scale ends at the last tick, not at top, so the highest value stays inside the area. For
  // an empty chart the only tick is 0, and SetY widens the scale to 0 to 1.
  SetY(0, values.back());
  std::vector<std::pair<double, std::string>> ticks;
  // Only the label takes the language's decimal sign; coordinates in SVG need a point.
  for (double v : values) ticks.emplace_back(v, ForPeople(Coord(v)));
  YAxis(ticks, title);
}

// Does not widen the scale, so the limit has to be counted in when the axis is chosen. On the line
// itself the label is only a tooltip; the visible text comes from Key through keys_.
void TSvgChart::LimitLine(double value, const std::string& label, const std::string& cssClass) {
  const std::string y = Coord(Y(value));
  body_ += "<g class=\"" + cssClass + "\"><title>" + XmlEscape(label) + "</title><line x1=\"" +
           Coord(area_.Left) + "\" y1=\"" + y + "\" x2=\"" + Coord(area_.Right) + "\" y2=\"" + y +
           "\"/></g>";
  keys_.emplace_back(label, cssClass);
}

namespace {

// Each chart carries its own look, so that it stays readable when it is
// taken out of the page; the rules are alike in every chart.
constexpr const char* kChartStyle =
    "<style>.chart{font-family:system-ui,sans-serif;font-size:15px}"
    ".chart text{fill:#222;paint-order:stroke;stroke:#fff;stroke-width:3px;stroke-linejoin:round}"
    ".chart .axis text,.chart .legend text,.chart .limit-key text{stroke:none}.chart "
    ".chart-title{font-size:16px;font-weight:600}"
    ".chart .axis line{stroke:#555;stroke-width:1}.chart .axis .grid{stroke:#ddd}"
    ".chart .axis-title{font-size:13.5px;fill:#444}"
    ".chart .bar{fill:#4c78a8}.chart .peak{fill:#d62728;stroke:#d62728}"
    ".chart .curve{fill:none;stroke:#1f4e79;stroke-width:1.6}"
    ".chart .mean{fill:none;stroke:#111;stroke-width:2}.chart .mean circle{fill:#111}"
    ".chart .vt line{stroke:#e8710a;stroke-width:1.5;stroke-dasharray:6 4}"
    ".chart .nt line{stroke:#7b3294;stroke-width:1.5;stroke-dasharray:2 3}"
    ".chart .vt text{fill:#a34f00}.chart .nt text{fill:#7b3294}"
    ".chart .marker{fill:none;stroke:#d62728;stroke-width:2}.chart .gap{fill:#d4d4d4}"
    "</style>";

}  // namespace

// The limits' key: a stretch of each line and its label, side by side in a
// row of its own below the axis title.
std::string TSvgChart::Key() const {
  std::string svg = "<g class=\"limit-key\">";
  double x = area_.Left;
  // height_ is the chart's height without the key, so the row starts right below it.
  const std::string y = Coord(height_ + kKeyRow / 2);
  for (const auto& [label, cssClass] : keys_) {
    svg += "<g class=\"" + cssClass + "\"><line x1=\"" + Coord(x) + "\" y1=\"" + y + "\" x2=\"" +
           Coord(x + 24) + "\" y2=\"" + y + "\"/><text x=\"" + Coord(x + 30) + "\" y=\"" +
           Coord(height_ + kKeyRow / 2 + 5) + "\">" + XmlEscape(label) + "</text></g>";
    // Each entry has 240 units: 24 for the line, 6 for the gap and 210 for the label.
    x += 240;
  }
  return svg + "</g>";
}

std::string TSvgChart::Finish() const {
  // The picture grows only when there are keys, and the plot area stays where it was.
  const int height = keys_.empty() ? height_ : height_ + static_cast<int>(kKeyRow);
  const std::string size = std::to_string(width_) + " " + std::to_string(height);
  // The title's id is derived from id_, so id_ must be unique within a page that holds several
  // charts. SVG paints in document order, so body_ comes after axes_ to lie over the grid.
  return "<svg xmlns=\"http://www.w3.org/2000/svg\" id=\"" + XmlEscape(id_) +
         "\" class=\"chart\" viewBox=\"0 0 " + size + "\" aria-labelledby=\"" +
         XmlEscape(id_) + "-title\"><title id=\"" + XmlEscape(id_) + "-title\">" +
         XmlEscape(title_) + "</title>" + kChartStyle +
         "<text class=\"chart-title\" x=\"8\" y=\"22\">" + XmlEscape(title_) + "</text>" + axes_ +
         body_ + (keys_.empty() ? "" : Key()) + "</svg>";
}
