/*
 * Answers the critical error question with scripted keys and checks the result, 0 for retry and 1
 * for failure. The keys are queued before the call, because the box returns only once it is
 * answered; WhenShown also runs a callback while it is open. The last tests go through the handler
 * installed for the toolkit.
 */
#include <gtest/gtest.h>

#include "toolkit/critical_error.h"
#include "toolkit_app.h"
#include "tv/core/program.h"

namespace {

using CriticalErrorBoxTest = ToolkitAppTest;

TEST_F(CriticalErrorBoxTest, AsksInSlovakAndKeepsFilesShutMeanwhile) {
  std::string screen;
  // Starts as the value that fails the check below, so a callback that never ran cannot pass
  // unnoticed.
  bool filesAllowedMeanwhile = true;
  WhenShown(
      [&] {
        for (int y = 0; y < 25; ++y) screen += backend.Row(y) + "\n";
        filesAllowedMeanwhile = FilesAllowed();
      },
      {tv::kbEnter});
  EXPECT_EQ(CriticalErrorBox(0, 0), 0);
  EXPECT_NE(screen.find("Disk A: chraneny proti zapisu"), std::string::npos) << screen;
  EXPECT_NE(screen.find("Opakovat"), std::string::npos);
  EXPECT_NE(screen.find("Zrusit"), std::string::npos);
  EXPECT_FALSE(filesAllowedMeanwhile);
  EXPECT_TRUE(FilesAllowed());
}

TEST_F(CriticalErrorBoxTest, AnythingButRetryLetsTheOperationFail) {
  // Alt-Z picks Zrusit and Alt-O picks Opakovat; Esc counts as a refusal too.
  backend.PushKey(tv::AltKeyCode('z'));
  EXPECT_EQ(CriticalErrorBox(9, 255), 1);
  backend.PushKey(tv::kbEsc);
  EXPECT_EQ(CriticalErrorBox(2, 2), 1);
  backend.PushKey(tv::AltKeyCode('o'));
  EXPECT_EQ(CriticalErrorBox(2, 2), 0);
}

TEST_F(CriticalErrorBoxTest, UnknownCodeStillAsks) {
  std::string buttons;
  WhenShown(
      [&] {
        for (int y = 0; y < 25; ++y) buttons += backend.Row(y);
      },
      {tv::kbEsc});
  EXPECT_EQ(CriticalErrorBox(40, 0), 1);
  EXPECT_NE(buttons.find("Opakovat"), std::string::npos);
}

TEST_F(CriticalErrorBoxTest, InstalledHandlerAsksWhenTheToolkitReportsAnError) {
  InstallCriticalErrorHandler();
  EXPECT_EQ(tv::TProgram::SysErrorFunc, &CriticalErrorBox);
  // The toolkit's own handler always fails; only the question can say "retry".
  backend.PushKey(tv::kbEnter);
  EXPECT_EQ(tv::TProgram::SysErrorFunc(2, 0), 0);
  // An empty script shows that a box used up the key, so the 0 came from the question.
  EXPECT_TRUE(backend.ScriptEmpty());
}

TEST(CriticalErrorHandler, WithoutADesktopTheOperationFails) {
  InstallCriticalErrorHandler();
  EXPECT_EQ(tv::TProgram::SysErrorFunc(0, 0), 1);
}

}  // namespace
