#pragma once
// The options of the reports that weigh demand against limits: the
// contracted limits and the price of capacity.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct TChartOptions {
  std::optional<int32_t> LimitVt;  // html: drawn in the charts, tried in the what-if table
  std::optional<int32_t> LimitNt;
  std::vector<int32_t> Limits;  // whatif: the limits asked for
  std::optional<double> Price;  // EUR per kW and year
  bool Any() const { return LimitVt || LimitNt || !Limits.empty() || Price; }
};

// Takes the option at args[i] with its value ("--limit 300" or "--limit=300";
// --limit also takes "300,350"), moving i past what it used. False when
// args[i] is no such option; error is set when its value is not understood.
bool TakeChartOption(const std::vector<std::string>& args, std::size_t& i, TChartOptions& options,
                     std::string& error);
