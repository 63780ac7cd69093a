/*
 * Builds the one-line Slovak notice for a problem found in a month file, choosing the sentence by
 * the problem's kind and naming the file by its month.
 */
#include "frame/file_notice.h"

namespace {

std::string FileOf(MonthIndex month) {
  return MonthFileName(month) + ".DAT";
}

}  // namespace

std::string FileNoticeBoxText(MonthIndex month, const TFileProblem& problem) {
  const std::string file = "Subor " + FileOf(month);
  switch (problem.Kind) {
    case TFileProblemKind::NoHeader:
      return file + " nema hlavicku ! Mesiac zacne prazdny.";
    case TFileProblemKind::OverCapacity:
      return file + " ma viac ako " + std::to_string(kMaxQuarterRecs) +
             " zaznamov ! Zvysok sa vynecha.";
    case TFileProblemKind::PartialRecord:
      return file + " ma neuplny posledny zaznam ! Vynecha sa.";
    case TFileProblemKind::ForeignHeader:
      return file + " patri mesiacu " + MonthFileName(static_cast<MonthIndex>(problem.Value)) +
             " ! Pouzije sa ako " + MonthFileName(month) + ".";
    // Has no sentence of its own: it leaves the switch for the general "damaged" text below.
    case TFileProblemKind::DayOutOfMonth:
      break;
  }
  return file + " je poskodeny !";
}
