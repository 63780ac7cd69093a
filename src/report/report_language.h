#pragma once
// The language of the reports people read: the texts come from the
// "mdreport" gettext catalogue, and the number and date forms with them, so
// that a Slovak page has Slovak words, a decimal comma and Slovak dates
// together. CSV and JSON never go through here.
//
// Without ChooseReportLanguage every text stays English.

#include <ctime>
#include <string>

// Reads the user's choice from LC_ALL, LC_MESSAGES and LANG (and gettext's
// LANGUAGE) and binds the catalogue found under localeDir.
void ChooseReportLanguage(const std::string& localeDir);

// Where the catalogue is: beside the program in a build tree
// (build/locale), else installedDir.
std::string ReportLocaleDir(const std::string& installedDir);

// The translation of msgid; context tells apart a msgid of two meanings.
const char* Tr(const char* msgid) __attribute__((format_arg(1)));
const char* TrC(const char* context, const char* msgid) __attribute__((format_arg(2)));
// The form for n of a text with a plural.
const char* TrN(const char* one, const char* many, unsigned long n) __attribute__((format_arg(1)))
__attribute__((format_arg(2)));

// printf into a string; translated formats may order their arguments ("%2$s").
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The language of the catalogue in use, for the page's lang attribute ("en", "sk").
std::string ReportLanguageCode();

// A number written with "." (Fixed, Coord) in the language's form.
std::string ForPeople(std::string number);
// A day and a moment as people of the language write them ("2. 12. 2026",
// "2. 12. 2026 8:00"); in UTC with --utc, said so.
std::string PeopleDate(int year, int month, int day);
std::string PeopleTime(time_t instant, bool utc);
