#include "report/report_language.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <sstream>
#include <string>

#include "report/report_format.h"
#include "report/what_if_writer.h"
#include "scoped_time_zone.h"

namespace {

// The reports' language chosen from the given environment; English again
// afterwards, so that the other tests of this program read English.
class ReportLanguage : public ::testing::Test {
 protected:
  void Choose(const char* lang) {
    unsetenv("LC_ALL");
    unsetenv("LC_MESSAGES");
    unsetenv("LANGUAGE");
    setenv("LANG", lang, 1);
    // The catalogue as the build tree holds it (build/locale beside the test).
    ChooseReportLanguage(ReportLocaleDir("/nonexistent"));
  }
  void TearDown() override { Choose("C"); }
};

TEST_F(ReportLanguage, SlovakWordsNumbersAndDatesWithoutAGeneratedLocale) {
  Choose("sk_SK.UTF-8");
  if (ReportLanguageCode() != "sk")
    GTEST_SKIP() << "no catalogue in the build tree (msgfmt missing)";
  const ScopedTimeZone zone("Europe/Bratislava");
  EXPECT_STREQ(Tr("peak"), "maximum");
  EXPECT_EQ(Decimal(1234.5, 2), "1234,50");
  EXPECT_EQ(PeopleTime(1796194800 /* 2026-12-02 07:00 UTC */, false), "2. 12. 2026 8:00");
  EXPECT_EQ(PeopleTime(1796194800, true), "2. 12. 2026 7:00 UTC");
  EXPECT_EQ(PeopleDate(2027, 3, 5), "5. 3. 2027");
  // Slovak's three plural forms.
  EXPECT_STREQ(TrN("%ld quarter hour", "%ld quarter hours", 3), "%ld štvrťhodiny");
  EXPECT_STREQ(TrN("%ld quarter hour", "%ld quarter hours", 5), "%ld štvrťhodín");
  // The C library's own numbers stay those of CSV and JSON.
  EXPECT_EQ(Fixed(0.5, 1), "0.5");
}

TEST_F(ReportLanguage, EnglishWhereNothingElseIsAskedOrFound) {
  for (const char* lang : {"C", "POSIX", "en_GB.UTF-8", "xx_YY.UTF-8"}) {
    SCOPED_TRACE(lang);
    Choose(lang);
    EXPECT_EQ(ReportLanguageCode(), "en");
    EXPECT_EQ(Decimal(2.25, 2), "2.25");
  }
}

TEST(ReportFormat, PaddingCountsLettersNotBytes) {
  EXPECT_EQ(Padded("čas", 5), "  čas");
  EXPECT_EQ(Padded("ťa", 3, false), "ťa ");
  EXPECT_EQ(Letters("štvrťhodín"), 10u);
}

// The what-if table marks the limits asked for with a star and explains the
// star only where one stands.
TEST(WhatIfTable, TheStarIsExplainedOnlyWhereALimitWasAskedFor) {
  const struct {
    bool Given;
    bool Explained;
  } cases[] = {{true, true}, {false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Given);
    TWhatIf table;
    table.Months = 1;
    table.Quarters = 96;
    table.Rows = {{300, c.Given, 2, 1, 20, 7.5, std::nullopt},
                  {280, false, 5, 1, 40, 20, std::nullopt}};
    std::ostringstream out;
    WriteWhatIfTable(out, table);
    const std::string text = out.str();
    EXPECT_EQ(text.find("300 kW *") != std::string::npos, c.Given) << text;
    EXPECT_EQ(text.find("* a limit asked for") != std::string::npos, c.Explained) << text;
    EXPECT_NE(text.find("between 70 % and 100 % of the highest monthly peak"), std::string::npos);
  }
}

}  // namespace
