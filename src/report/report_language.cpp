#include "report/report_language.h"

#include <libintl.h>

#include <clocale>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "report/iso_time_writer.h"

namespace {

constexpr const char* kDomain = "mdreport";

// The locale the user asked for by name, as setlocale reads the environment.
std::string AskedLocale() {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return value;
  }
  return "";
}

bool IsPlainC(const std::string& name) {
  return name.empty() || name == "C" || name == "POSIX";
}

}  // namespace

void ChooseReportLanguage(const std::string& localeDir) {
  // Only the messages follow the locale: the C library's own number forms
  // stay those of "C", which CSV and JSON are written in.
  const char* set = std::setlocale(LC_MESSAGES, "");
  const std::string asked = AskedLocale();
  if ((set == nullptr || IsPlainC(set)) && !IsPlainC(asked)) {
    // The locale asked for is not generated on this machine (no locale-gen
    // for sk_SK.UTF-8). gettext looks a catalogue up by LANGUAGE too once
    // the messages' locale is not "C", so the name still finds it; the
    // catalogue carries the number and date forms, not the system.
    std::setlocale(LC_MESSAGES, "C.UTF-8");
    const char* language = std::getenv("LANGUAGE");
    if (language == nullptr || *language == '\0') setenv("LANGUAGE", asked.c_str(), 1);
  }
  bindtextdomain(kDomain, localeDir.c_str());
  // The pages and tables are UTF-8 whatever the terminal's character set.
  bind_textdomain_codeset(kDomain, "UTF-8");
}

std::string ReportLocaleDir(const std::string& installedDir) {
  std::error_code ec;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec) {
    const std::filesystem::path beside = self.parent_path() / "locale";
    if (std::filesystem::is_directory(beside, ec)) return beside.string();
  }
  return installedDir;
}

const char* Tr(const char* msgid) {
  return dgettext(kDomain, msgid);
}

const char* TrC(const char* context, const char* msgid) {
  // gettext's way of a context: both in one key, split by EOT.
  const std::string key = std::string(context) + '\004' + msgid;
  const char* found = dgettext(kDomain, key.c_str());
  return found == key.c_str() ? msgid : found;
}

const char* TrN(const char* one, const char* many, unsigned long n) {
  return dngettext(kDomain, one, many, n);
}

std::string Format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  const int length = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  std::string text(length > 0 ? static_cast<std::size_t>(length) : 0, '\0');
  if (length > 0) std::vsnprintf(text.data(), text.size() + 1, format, again);
  va_end(again);
  return text;
}

std::string ReportLanguageCode() {
  // TRANSLATORS: the code of this catalogue's language, for the HTML lang attribute.
  return TrC("language code", "en");
}

std::string ForPeople(std::string number) {
  // TRANSLATORS: the decimal separator of numbers in the reports.
  const std::string separator = TrC("decimal separator", ".");
  const std::size_t point = number.find('.');
  if (point != std::string::npos) number.replace(point, 1, separator);
  return number;
}

std::string PeopleDate(int year, int month, int day) {
  // TRANSLATORS: a date: the year, the month, the day.
  return Format(TrC("date", "%04d-%02d-%02d"), year, month, day);
}

std::string PeopleTime(time_t instant, bool utc) {
  const std::tm tm = BrokenDownTime(instant, utc);
  const std::string text =
      // TRANSLATORS: a date and time of day; year, month, day, hour, minute.
      Format(TrC("date and time", "%04d-%02d-%02d %02d:%02d"), tm.tm_year + 1900, tm.tm_mon + 1,
             tm.tm_mday, tm.tm_hour, tm.tm_min);
  return utc ? text + " UTC" : text;
}
