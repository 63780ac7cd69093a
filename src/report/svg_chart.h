#pragma once
// A chart drawn as inline SVG: a title, a plot area with linear axes that
// carry their ticks and units, and the marks the caller adds inside it. The
// SVG stands on its own (well-formed XML, no script, no outside reference),
// so the same text is good for a browser, a printer and an XML parser.

#include <string>
#include <utility>
#include <vector>

// Text for XML character data and attribute values.
std::string XmlEscape(const std::string& text);
// A coordinate: at most one decimal, no trailing ".0".
std::string Coord(double value);
// Round steps (1, 2 or 5 times a power of ten) from 0 covering top.
std::vector<double> NiceTicks(double top, int most = 6);

struct TPlotArea {
  double Left = 60;
  double Top = 40;
  double Right = 540;
  double Bottom = 240;
};

class TSvgChart {
 public:
  // id names the chart in the document; width and height are its viewBox.
  TSvgChart(const std::string& id, const std::string& title, int width, int height,
            const TPlotArea& area);

  // The value range each axis maps onto the plot area.
  void SetX(double from, double to);
  void SetY(double from, double to);
  double X(double value) const;
  double Y(double value) const;
  const TPlotArea& Area() const { return area_; }

  // ticks: value and label; the unit goes into the axis title.
  void XAxis(const std::vector<std::pair<double, std::string>>& ticks, const std::string& title);
  void YAxis(const std::vector<std::pair<double, std::string>>& ticks, const std::string& title,
             bool grid = true);
  // A value axis from 0 with round ticks up to top.
  void ValueAxis(double top, const std::string& title);
  // A dashed horizontal line at value across the plot. Its label goes into
  // a key under the chart, where it covers no bar, curve or point.
  void LimitLine(double value, const std::string& label, const std::string& cssClass);

  // Raw SVG inside the chart, drawn in order.
  void Add(const std::string& svg) { body_ += svg; }
  std::string& Body() { return body_; }

  std::string Finish() const;

 private:
  static constexpr double kKeyRow = 28;
  std::string Key() const;

  std::string id_;
  std::string title_;
  int width_;
  int height_;
  TPlotArea area_;
  double xFrom_ = 0, xTo_ = 1, yFrom_ = 0, yTo_ = 1;
  std::string axes_;
  std::string body_;
  std::vector<std::pair<std::string, std::string>> keys_;  // label and class of each limit
};
