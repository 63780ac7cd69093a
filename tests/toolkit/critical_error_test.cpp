/*
 * Checks the wording of the critical error messages and the drive names inside them. The message
 * cases form a parameterized suite, so each one runs and is reported as a test of its own, under a
 * name that CaseName builds from code and drive.
 */
#include "toolkit/critical_error.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Drive counts from 0 for A:, and codes outside 0 to 15 expect an empty text.
struct MessageCase {
  int16_t ErrorCode;
  uint8_t Drive;
  const char* Text;
};

// GoogleTest finds this function through the namespace of MessageCase, so the two have to stay
// together; without it a failing case would be printed as raw bytes.
void PrintTo(const MessageCase& c, std::ostream* os) {
  *os << "code " << c.ErrorCode << ", drive " << int(c.Drive);
}

// "Code5Drive25", "CodeMinus1Drive0": a name may hold letters, digits and '_' only.
std::string CaseName(const ::testing::TestParamInfo<MessageCase>& info) {
  // Widened to int, so that negating even the lowest int16_t cannot overflow.
  const int code = info.param.ErrorCode;
  return "Code" + std::string(code < 0 ? "Minus" : "") + std::to_string(code < 0 ? -code : code) +
         "Drive" + std::to_string(info.param.Drive);
}

class CriticalErrorMessageTest : public ::testing::TestWithParam<MessageCase> {};

TEST_P(CriticalErrorMessageTest, NamesTheSituationAndTheDrive) {
  const MessageCase& c = GetParam();
  EXPECT_EQ(CriticalErrorMessage(c.ErrorCode, c.Drive), c.Text);
}

INSTANTIATE_TEST_SUITE_P(
    Codes, CriticalErrorMessageTest,
    ::testing::Values(MessageCase{0, 0, "Disk A: chraneny proti zapisu"},
                      MessageCase{2, 2, "Disk C: nepripraveny"},
                      MessageCase{5, 25, "Chyba struktury pre pristup na disk Z:"},
                      MessageCase{9, 255, "Tlaciaren nema papier"},
                      MessageCase{12, 1, "Technicka zavada disku B:"},
                      MessageCase{14, 255, "Chyba pristupu na zariadenie PRN"},
                      MessageCase{15, 0, "Vloz disketu do mechaniky A:"}, MessageCase{16, 0, ""},
                      MessageCase{-1, 0, ""}, MessageCase{-2, 0, ""}, MessageCase{32767, 0, ""}),
    CaseName);

TEST(CriticalErrorMessage, LongestMessageIsThirtyEightCharacters) {
  size_t longest = 0;
  // These are the codes that have a text; drive 3 adds the two characters "D:" where a message
  // names the drive.
  for (int16_t code = 0; code < 16; ++code) {
    longest = std::max(longest, CriticalErrorMessage(code, 3).size());
  }
  EXPECT_EQ(longest, 38u);
  EXPECT_EQ(CriticalErrorMessage(5, 3).size(), 38u);
}

// 25 and 26 lie on both sides of the step from letters to PRN.
TEST(DriveText, LettersForTwentySixDrivesAndPrnBeyond) {
  EXPECT_EQ(DriveText(0), "A:");
  EXPECT_EQ(DriveText(25), "Z:");
  EXPECT_EQ(DriveText(26), "PRN");
  EXPECT_EQ(DriveText(255), "PRN");
}

}  // namespace
