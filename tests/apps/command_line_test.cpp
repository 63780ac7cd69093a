/*
 * Pins down how ParseCommandLine turns the words of a command line into settings. Two tables drive
 * most of it: one for the plain words (port, saver, KAV, device path), one for the warning options
 * and their values; each row becomes a test of its own. Single tests cover the options with two
 * dashes, the journal's optional file and the usage text. Words are read from left to right, so
 * the order within a row often matters as much as the words.
 */
#include "mdstation/command_line.h"

#include <gtest/gtest.h>

namespace {

// The last three fields are what is expected after Args; with no words they are port 1, 600
// seconds and no KAV mode.
struct CommandLineCase {
  const char* Name;
  std::vector<std::string> Args;
  uint8_t Port;
  uint16_t SaverSeconds;
  bool KavMode;
};

// GoogleTest finds this by argument-dependent lookup, so it must stand in the namespace of the
// type. A failure then shows the row's name instead of its raw bytes.
void PrintTo(const CommandLineCase& c, std::ostream* os) {
  *os << c.Name;
}

class CommandLineTest : public ::testing::TestWithParam<CommandLineCase> {};

TEST_P(CommandLineTest, AdjustsSettingsWithLastWordWinning) {
  const CommandLineCase& c = GetParam();
  const TCommandLine line = ParseCommandLine(c.Args);
  EXPECT_EQ(line.Port, c.Port);
  EXPECT_EQ(line.SaverSeconds, c.SaverSeconds);
  EXPECT_EQ(line.KavMode, c.KavMode);
}

// A port word outside the known ones, such as 5 or 12, leaves port 1. A device path puts the port
// back to 1, so 4 before the path is lost while 4 after it counts. The odd words show that
// matching is exact: "**" does not turn the saver off, and " 2" with its space sets no port.
INSTANTIATE_TEST_SUITE_P(
    Words, CommandLineTest,
    ::testing::Values(CommandLineCase{"NoWords", {}, 1, 600, false},
                      CommandLineCase{"Port3", {"3"}, 3, 600, false},
                      CommandLineCase{"TwoThenZero", {"2", "0"}, 0, 600, false},
                      CommandLineCase{"ZeroThenTwo", {"0", "2"}, 2, 600, false},
                      CommandLineCase{"Port5", {"5"}, 1, 600, false},
                      CommandLineCase{"Port12", {"12"}, 1, 600, false},
                      CommandLineCase{"LowerCaseKav", {"kav"}, 1, 600, false},
                      CommandLineCase{"Kav", {"KAV"}, 1, 600, true},
                      CommandLineCase{"KavAndPortZero", {"KAV", "0"}, 0, 600, true},
                      CommandLineCase{"SaverOff", {"*"}, 1, 0, false},
                      CommandLineCase{"OddWords", {"**", " 2", "", "-1"}, 1, 600, false},
                      CommandLineCase{"Port4BeforePath", {"4", "/dev/ttyUSB0"}, 1, 600, false},
                      CommandLineCase{"Port4AfterPath", {"/dev/ttyUSB0", "4"}, 4, 600, false},
                      CommandLineCase{"Port0BeforePath", {"0", "/dev/pts/3"}, 1, 600, false}),
    [](const auto& info) { return std::string(info.param.Name); });

// The 2 between the paths is undone by the second path, hence port 1. Without a path, DevicePath
// stays empty.
TEST(CommandLine, RemembersTheLastDevicePath) {
  TCommandLine line = ParseCommandLine({"/dev/a", "2", "/dev/b"});
  EXPECT_EQ(line.DevicePath, "/dev/b");
  EXPECT_EQ(line.Port, 1);
  EXPECT_TRUE(ParseCommandLine({"2", "0"}).DevicePath.empty());
}

TEST(CommandLine, HelpAndVersionAreNoticedAndChangeNoSetting) {
  TCommandLine help = ParseCommandLine({"--help"});
  EXPECT_TRUE(help.ShowHelp);
  EXPECT_FALSE(help.ShowVersion);
  TCommandLine version = ParseCommandLine({"--version"});
  EXPECT_TRUE(version.ShowVersion);
  EXPECT_FALSE(version.ShowHelp);
  // Neither a short form, nor capitals, nor the bare word asks for help.
  EXPECT_FALSE(ParseCommandLine({"-h", "--HELP", "help"}).ShowHelp);
  EXPECT_EQ(help.Port, 1);
  EXPECT_EQ(help.SaverSeconds, 600);
  EXPECT_EQ(ParseCommandLine({"2", "--version"}).Port, 2);
}

// The first unknown option is the one kept, and "--" alone counts as one. A single dash, or dashes
// further inside a word as in "/dev/--x", is not reported.
TEST(CommandLine, AWordWithTwoDashesThatIsNoOptionIsReported) {
  EXPECT_EQ(ParseCommandLine({"2", "--hlep", "--other"}).UnknownOption, "--hlep");
  EXPECT_EQ(ParseCommandLine({"--"}).UnknownOption, "--");
  EXPECT_EQ(ParseCommandLine({"--help", "--version", "-x", "*", "KAV", "/dev/--x"}).UnknownOption,
            "");
}

// The word leaves the port's words alone, wherever it stands.
TEST(CommandLine, HeadlessIsAWordOfItsOwn) {
  TCommandLine line = ParseCommandLine({"3", "--headless", "KAV"});
  EXPECT_TRUE(line.Headless);
  EXPECT_EQ(line.UnknownOption, "");
  EXPECT_EQ(line.Port, 3);
  EXPECT_TRUE(line.KavMode);
  // A shortened spelling does not switch it on.
  EXPECT_FALSE(ParseCommandLine({"--headles", "2"}).Headless);
}

// The journal's text comes from a file when one follows, else from stdin.
TEST(CommandLine, RestoreJournalTakesAFileIfOneFollows) {
  struct Case {
    std::vector<std::string> args;
    std::string file;
    bool headless;
  };
  // The file may follow as a word or after an equals sign. In the last row the next word begins
  // with two dashes, so it is read as an option and not as the file's name.
  const Case cases[] = {
      {{"--restore-journal"}, "", false},
      {{"--restore-journal", "journal.txt"}, "journal.txt", false},
      {{"--restore-journal=journal.txt"}, "journal.txt", false},
      {{"--restore-journal", "--headless"}, "", true},
  };
  for (const auto& c : cases) {
    TCommandLine line = ParseCommandLine(c.args);
    EXPECT_TRUE(line.RestoreJournal) << c.args.size();
    EXPECT_EQ(line.RestoreJournalFile, c.file);
    EXPECT_EQ(line.Headless, c.headless);
    EXPECT_EQ(line.UnknownOption, "");
  }
  EXPECT_FALSE(ParseCommandLine({"2"}).RestoreJournal);
}

// Searches for plain substrings, so the wording around them may change freely; a short word such
// as "1" may be found inside other text.
TEST(CommandLine, UsageNamesEveryWordAndTheDevicePath) {
  std::string usage = UsageText("mdstation");
  for (const char* word : {"1", "4", "0", "KAV", "*", "/dev/", "--version", "mdstation 2 KAV",
                           "--headless", "--restore-journal [FILE]"}) {
    EXPECT_NE(usage.find(word), std::string::npos) << word;
  }
}

}  // namespace

namespace {

// Above, NewPeak and TimeLeft are the settings expected afterwards, also when a value is refused.
struct WarnCase {
  const char* Name;
  std::vector<std::string> Args;
  std::vector<TWarnLevel> Above;
  bool NewPeak;
  int TimeLeft;
  // The start of the message for a value that cannot be taken; empty: none.
  std::string Bad;
};

void PrintTo(const WarnCase& c, std::ostream* os) {
  *os << c.Name;
}

class WarnOptionTest : public ::testing::TestWithParam<WarnCase> {};

TEST_P(WarnOptionTest, TakesTheLevelsOrSaysWhyNot) {
  const WarnCase& c = GetParam();
  const TCommandLine line = ParseCommandLine(c.Args);
  EXPECT_EQ(line.UnknownOption, "");
  // Only the start of the message is compared. For an empty Bad this compares two empty strings
  // and holds whatever BadValue is, so the next line is needed to catch an unexpected message.
  EXPECT_EQ(line.BadValue.substr(0, c.Bad.size()), c.Bad);
  EXPECT_EQ(line.BadValue.empty(), c.Bad.empty()) << line.BadValue;
  EXPECT_EQ(line.Warnings.Above, c.Above);
  EXPECT_EQ(line.Warnings.NewPeak, c.NewPeak);
  EXPECT_EQ(line.Warnings.TimeLeftSeconds, c.TimeLeft);
}

// Repeated levels add up in the order given: a bare number carries kNoEventValue, VT= gives 0 and
// NT= gives 1. A refused value leaves no level behind and the time left at its default of 180.
// Zero is refused as a level but taken as a time left. "6OO" is written with two letters O, and
// 65536 and 901 are refused as too large.
INSTANTIATE_TEST_SUITE_P(
    Warnings, WarnOptionTest,
    ::testing::Values(
        WarnCase{"None", {"2"}, {}, false, 180, ""},
        WarnCase{"Repeated",
                 {"--warn-above", "600", "--warn-above=VT=550", "--warn-above", "NT=300"},
                 {{600, kNoEventValue}, {550, 0}, {300, 1}},
                 false,
                 180,
                 ""},
        WarnCase{
            "PeakAndTimeLeft", {"--warn-new-peak", "--warn-time-left", "240"}, {}, true, 240, ""},
        WarnCase{"NoTimeLeftNeeded", {"--warn-time-left=0"}, {}, false, 0, ""},
        WarnCase{"NotANumber", {"--warn-above", "6OO"}, {}, false, 180, "--warn-above takes"},
        WarnCase{"Zero", {"--warn-above", "0"}, {}, false, 180, "--warn-above takes"},
        WarnCase{"TooMuch", {"--warn-above", "65536"}, {}, false, 180, "--warn-above takes"},
        WarnCase{"NoSuchTariff", {"--warn-above", "XT=5"}, {}, false, 180, "--warn-above takes"},
        WarnCase{"LowerCaseTariff", {"--warn-above", "vt=5"}, {}, false, 180, "--warn-above takes"},
        WarnCase{"Negative", {"--warn-above=-5"}, {}, false, 180, "--warn-above takes"},
        WarnCase{"TimeLeftPastTheQuarterHour",
                 {"--warn-time-left", "901"},
                 {},
                 false,
                 180,
                 "--warn-time-left takes"},
        WarnCase{"TimeLeftEmpty", {"--warn-time-left="}, {}, false, 180, "--warn-time-left takes"}),
    [](const auto& info) { return std::string(info.param.Name); });

// As the last word the option has no value to take. With "2" after it, the 2 is used up as the
// level, so the port stays 1.
TEST(CommandLine, AWarningOptionWithoutItsValueIsReported) {
  EXPECT_EQ(ParseCommandLine({"--warn-above"}).UnknownOption, "--warn-above (without its value)");
  // The value is never taken for a word of the station's.
  EXPECT_EQ(ParseCommandLine({"--warn-above", "2"}).Port, 1);
}

}  // namespace
