/*
 * Picks the problems worth naming and puts foreign headers first.
 */
#include "station/file_problems.h"

#include <algorithm>
#include <iterator>

namespace {

bool Named(TFileProblemKind kind) {
  return kind != TFileProblemKind::DayOutOfMonth;
}

}  // namespace

std::vector<TFileProblem> ProblemsToName(const std::vector<TFileProblem>& problems) {
  std::vector<TFileProblem> named;
  std::copy_if(problems.begin(), problems.end(), std::back_inserter(named),
               [](const TFileProblem& p) { return Named(p.Kind); });
  // The partition is stable, so within the foreign headers and within the rest the problems keep
  // the order they came in.
  std::stable_partition(named.begin(), named.end(), [](const TFileProblem& p) {
    return p.Kind == TFileProblemKind::ForeignHeader;
  });
  return named;
}
