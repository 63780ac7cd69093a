/*
 * Checks that SetCommandState switches just the commands it is given, and only while an
 * application exists.
 */
#include "toolkit/command_state.h"

#include <gtest/gtest.h>

#include "toolkit/commands.h"
#include "toolkit_app.h"
#include "tv/core/view.h"

namespace {

TEST(CommandState, DoesNothingBeforeTheApplicationExists) {
  // Enabled directly through the view class, which works without an application, so that any
  // effect of the call below would show.
  tv::TView::EnableCommands({cmInfo, cmRecords});
  SetCommandState({cmInfo, cmRecords}, false);
  EXPECT_TRUE(tv::TView::CommandEnabled(cmInfo));
  EXPECT_TRUE(tv::TView::CommandEnabled(cmRecords));
}

using CommandStateTest = ToolkitAppTest;

TEST_F(CommandStateTest, SwitchesTheWholeSetAndNothingElse) {
  tv::TView::EnableCommands({cmInfo, cmEvaluation, cmRecords});
  SetCommandState({cmInfo, cmRecords}, false);
  EXPECT_FALSE(tv::TView::CommandEnabled(cmInfo));
  EXPECT_FALSE(tv::TView::CommandEnabled(cmRecords));
  // Left out of the set on purpose, to catch a call that disables more than it was given.
  EXPECT_TRUE(tv::TView::CommandEnabled(cmEvaluation));
  SetCommandState({cmInfo, cmRecords}, true);
  EXPECT_TRUE(tv::TView::CommandEnabled(cmInfo));
  EXPECT_TRUE(tv::TView::CommandEnabled(cmRecords));
}

}  // namespace
