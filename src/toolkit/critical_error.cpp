/*
 * Turns an error code and a drive number into a question for the user and the answer into 0 or 1.
 * Once installed as the toolkit's hook, CriticalErrorBox gets its text by way of LookupText from a
 * table built out of kMessages. It shares boxOpen with FilesAllowed, through which other code
 * learns that the question is still open.
 */
#include "toolkit/critical_error.h"

#include <utility>
#include <vector>

#include "text/format.h"
#include "toolkit/message_boxes.h"
#include "tv/core/event.h"
#include "tv/core/program.h"

namespace {

// Indexed by the toolkit's error code; the table keys them one higher because
// the id 0 ends a text table.
const char* const kMessages[] = {
    "Disk ` chraneny proti zapisu",
    "Neznama jednotka `",
    "Disk ` nepripraveny",
    "Neznamy povel pre disk `",
    "Chyba CRC na disku `",
    "Chyba struktury pre pristup na disk `",
    "Chyba hladania na disku `",
    "Neznamy typ disku `",
    "Nenajdeny sektor na disku `",
    "Tlaciaren nema papier",
    "Chyba zapisu na disk `",
    "Chyba citania z disku `",
    "Technicka zavada disku `",
    "Chybna kopi FAT disku `",
    "Chyba pristupu na zariadenie `",
    "Vloz disketu do mechaniky `",
};

std::vector<uint8_t> BuildTable() {
  std::vector<uint8_t> table;
  uint16_t code = 1;
  for (const char* text : kMessages) {
    table.push_back(static_cast<uint8_t>(code & 0xFF));
    table.push_back(static_cast<uint8_t>(code >> 8));
    for (const char* p = text; *p != '\0'; ++p) table.push_back(static_cast<uint8_t>(*p));
    table.push_back(0);
    ++code;
  }
  // These two bytes are the id 0 that stops LookupText; without them it would read past the end of
  // the table.
  table.push_back(0);
  table.push_back(0);
  return table;
}

bool boxOpen = false;

}  // namespace

const uint8_t* CriticalErrorTable() {
  // Built at the first call and kept until the program ends, so the pointer stays valid.
  static const std::vector<uint8_t> table = BuildTable();
  return table.data();
}

std::string DriveText(uint8_t drive) {
  if (drive < 26) return std::string(1, static_cast<char>('A' + drive)) + ":";
  return "PRN";
}

std::string CriticalErrorMessage(int16_t errorCode, uint8_t drive) {
  std::string message;
  // Code 2 looks up id 3, and drive 0 makes the text "Disk A: nepripraveny". Code -1 becomes id 0
  // and leaves the message empty.
  LookupText(static_cast<uint16_t>(errorCode + 1), CriticalErrorTable(), message);
  ReplaceFirst(message, "`", DriveText(drive));
  return message;
}

bool FilesAllowed() {
  return !boxOpen;
}

uint16_t CriticalErrorBox(int16_t errorCode, uint8_t drive) {
  // The question runs a modal loop whose idle work must keep off the files
  // until the user has answered.
  const bool wasOpen = boxOpen;
  boxOpen = true;
  const uint16_t answer =
      QuestionBox(CriticalErrorMessage(errorCode, drive), "~O~pakovat", "~Z~rusit", 12);
  // Putting back the earlier value instead of false keeps files barred when this question was
  // opened inside another.
  boxOpen = wasOpen;
  return answer == tv::cmYes ? 0 : 1;
}

void InstallCriticalErrorHandler() {
  tv::TProgram::SysErrorFunc = &CriticalErrorBox;
}
