#include "eval/export_text.h"

#include "eval/export_content.h"
#include "eval/export_file.h"
#include "platform/melody.h"
#include "store/month_cache.h"
#include "text/format.h"
#include "toolkit/message_boxes.h"
#include "tv/core/event.h"

namespace {

const TMonthData* ShownMonth(const TMonthCache& months, MonthIndex month) {
  return months.FindMonth(month);
}

// Asks until the user gives a name that may be written, or gives up.
bool AskName(std::string& name) {
  for (;;) {
    if (!InputBox("Subor :", name, 14, "~Z~rusit")) return false;
    if (IsMonthFile(name)) {
      // The text would take the place of recorded data, or be read as data later.
      ErrorBox(20, 10, "Do mesacneho suboru nemozno exportovat !");
      continue;
    }
    if (!FileExists(name)) return true;
    if (QuestionBox("Subor " + name + " existuje !", "~P~repisat", "~Z~rusit", 12) == tv::cmYes) {
      return true;
    }
  }
}

}  // namespace

void ExportText(const TMonthCache& months, MonthIndex month, const std::string& header,
                const TRowText& rowText) {
  if (ShownMonth(months, month) == nullptr) return;
  std::string name = MonthFileName(month) + ".TXT";
  if (!AskName(name)) return;
  // Looked up again: the questions ran the event loop, and a month the view
  // no longer holds is not exported.
  const TMonthData* data = ShownMonth(months, month);
  if (data == nullptr) return;
  const std::string content =
      ExportContent(*data, header, [&](uint16_t i) { return rowText(*data, i); });
  const int outcome = WriteExportFile(name, content);
  PlayMelody(0, kExportDoneMelody, kMelodyNoteMs);
  if (outcome != 0) {
    ErrorBox(20, 10, "Chyba pri zapise :" + NumStr(static_cast<uint16_t>(outcome), 6));
  }
}
