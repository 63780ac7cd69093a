/*
 * Alternates two modal dialogs over one EvalChoice: the selection fills it, the month view shows
 * it, and the loop goes back to the selection until a dialog ends with cancel. The choice outlives
 * each pass, so the next selection opens with what the last one left. The month is acquired from
 * the cache before the view is built and released after it is deleted, because the view's list
 * only looks the month up there. The evaluation command stays disabled meanwhile, since the
 * dialogs run the event loop and could otherwise start a second evaluation.
 */
#include "eval/evaluation.h"

#include <algorithm>
#include <bit>
#include <string>

#include "display/no_focus_button.h"
#include "eval/eval_quarter_list.h"
#include "eval/month_picker.h"
#include "eval/month_view_layout.h"
#include "platform/date.h"
#include "station/station.h"
#include "store/month_cache.h"
#include "text/format.h"
#include "toolkit/broadcast.h"
#include "toolkit/commands.h"
#include "toolkit/flag_boxes.h"
#include "toolkit/message_boxes.h"
#include "toolkit/pick_list.h"
#include "tv/controls/dialog.h"
#include "tv/controls/label.h"
#include "tv/controls/scroll_bar.h"
#include "tv/controls/static_text.h"
#include "tv/core/desktop.h"
#include "tv/core/program.h"

namespace {

constexpr int16_t kFirstYear = 1900;
constexpr int16_t kLastYear = 2999;

// Two values stand for no month; dividing either by 12 would preselect a meaningless year.
bool IsMonth(MonthIndex month) {
  return month != kNoMonth && month != kNoMonthAlt;
}

// Today's month is the fallback when no month is active. A MonthIndex counts months from year 0:
// 24000 gives year 24000 / 12 = 2000 and month 24000 % 12 + 1 = 1.
EvalChoice Preselection(MonthIndex active) {
  EvalChoice choice;
  const platform::TDate today = platform::Today();
  choice.Year = static_cast<uint16_t>(today.Year);
  choice.MonthNo = static_cast<uint16_t>(today.Month);
  if (IsMonth(active)) {
    choice.Year = active / 12;
    choice.MonthNo = active % 12 + 1;
  }
  choice.Channels = 0x0001;
  return choice;
}

// The years, months and channels must be inserted in the order of EvalChoice's fields, because
// SetData and GetData hand the record to the controls in turn.
tv::TDialog* NewSelectionDialog(const TMonthCache& cache) {
  auto* dialog = new tv::TDialog(tv::TRect(4, 4, 40, 16), "");
  dialog->Flags = tv::wfMove;
  auto* yearBar = new tv::TScrollBar(tv::TRect());
  dialog->Insert(yearBar);
  auto* years = new TPickList(4, 3, 7, yearBar);
  // The limits are set before the month picker is built, since its constructor already reads the
  // year list's value.
  years->SetLimits(kFirstYear, kLastYear, 1);
  dialog->Insert(years);
  auto* monthBar = new tv::TScrollBar(tv::TRect());
  dialog->Insert(monthBar);
  auto* months = new TMonthPicker(4, 6, 11, monthBar, years, cache);
  dialog->Insert(months);
  auto* channels = new TFlagBoxes(tv::TRect(24, 3, 33, 7), {"~1~", "~2~", "1~-~2"}, 0);
  dialog->Insert(channels);
  dialog->Insert(new tv::TLabel(tv::TRect(24, 2, 32, 3), "Merani~e~", channels));
  dialog->Insert(new tv::TLabel(tv::TRect(3, 2, 11, 3), "~R~ok", years));
  dialog->Insert(new tv::TLabel(tv::TRect(3, 5, 11, 6), "~M~esiac", months));
  dialog->Insert(
      new TNoFocusButton(tv::TRect(2, 9, 18, 11), "~V~yhodnotenie", tv::cmOK, tv::bfDefault));
  dialog->Insert(
      new TNoFocusButton(tv::TRect(18, 9, 34, 11), "~K~oniec", tv::cmCancel, tv::bfNormal));
  return dialog;
}

// Shows the selection until the user leaves or chooses a month.
uint16_t RunSelection(const TMonthCache& cache, EvalChoice& choice) {
  tv::TDialog* dialog = NewSelectionDialog(cache);
  dialog->SelectNext(false);
  dialog->SetData(&choice);
  uint16_t command = tv::cmCancel;
  do {
    if (tv::TProgram::DeskTop == nullptr) break;
    command = tv::TProgram::DeskTop->ExecView(dialog);
    // Read back after every run, because the loop tests MonthNo: a year without data gives 0, and
    // anything but cancel then brings the same dialog up again.
    dialog->GetData(&choice);
  } while (command != tv::cmCancel && choice.MonthNo == 0);
  delete dialog;
  return command;
}

// The desktop must exist and the month must already be acquired: the list counts its records once,
// while it is built.
tv::TDialog* NewMonthView(MonthIndex month, uint16_t channels, const TMonthCache& cache) {
  tv::TRect bounds = tv::TProgram::DeskTop->GetExtent();
  bounds.Grow(-1, -1);
  auto* view = new tv::TDialog(bounds, "");
  view->Flags = 0;
  view->State &= static_cast<uint16_t>(~tv::sfShadow);
  // The number of set bits decides the column width: mask 5 has two, so a column takes 12 * 2 + 12
  // = 36, and a dialog 78 wide holds 76 / 36 = 2 of them.
  const TMonthViewLayout layout = MonthViewLayout(
      bounds.Width(), bounds.Height(), std::popcount(static_cast<unsigned>(channels & 7)));
  auto* bar = new tv::TScrollBar(layout.ScrollBar);
  view->Insert(bar);
  auto* list = new TEvalQuarterList(layout.List, layout.Cols, bar, month, channels, cache);
  view->Insert(list);
  for (const tv::TRect& heading : layout.Headings) {
    view->Insert(new tv::TStaticText(heading, list->HeaderText()));
  }
  const int row = layout.ButtonRow;
  view->Insert(new tv::TStaticText(tv::TRect(3, row, 18, row + 1), MonthTitle(month)));
  struct Button {
    int From, To;
    const char* Title;
    uint16_t Command;
    uint8_t Flags;
  };
  // The first button's cmOK leads back to the selection, as RunEvaluation stops only on cmCancel;
  // the day and export commands are for the list and leave the view open.
  const Button buttons[] = {{20, 31, "~S~ubor", tv::cmOK, tv::bfDefault},
                            {31, 42, "~-~Den", cmPrevDay, tv::bfNormal},
                            {42, 53, "~+~Den", cmNextDay, tv::bfNormal},
                            {53, 64, "~E~xport", cmExport, tv::bfNormal},
                            {64, 75, "~K~oniec", tv::cmCancel, tv::bfNormal}};
  for (const Button& b : buttons) {
    view->Insert(
        new TNoFocusButton(tv::TRect(b.From, row, b.To, row + 2), b.Title, b.Command, b.Flags));
  }
  return view;
}

uint16_t RunMonthView(MonthIndex month, uint16_t channels, const TMonthCache& cache) {
  tv::TDialog* view = NewMonthView(month, channels, cache);
  const uint16_t command = tv::TProgram::DeskTop->ExecView(view);
  // The list goes with the view, before RunPass releases the month it reads.
  delete view;
  return command;
}

// One pass: the selection and, for a chosen month, its view. Returns the
// command that ended the last dialog shown.
uint16_t RunPass(TMonthCache& cache, const TMonthFollowing& following, EvalChoice& choice) {
  uint16_t command = RunSelection(cache, choice);
  if (command != tv::cmOK) return command;
  // The inverse of Preselection: year 2000 and month 1 give 2000 * 12 + 1 - 1 = 24000. MonthNo is
  // at least 1 here, as RunSelection does not return cmOK with 0.
  const auto month = static_cast<MonthIndex>(choice.Year * 12 + choice.MonthNo - 1);
  cache.AcquireMonth(month);
  if (const TMonthData* data = cache.FindMonth(month)) {
    // Written back to choice, so the next selection shows the reduced channels. If none is left,
    // or the month is not found, no view opens and the selection's cmOK starts another pass.
    choice.Channels = ShownChannels(*data, choice.Channels);
    if ((choice.Channels & 7) != 0 && tv::TProgram::DeskTop != nullptr) {
      command = RunMonthView(month, choice.Channels, cache);
    }
  }
  // Matches the acquire on every path, with or without a view.
  cache.ReleaseMonth(month);
  // While the view was open its list took the link's broadcasts; this one
  // brings the main window's list up to date.
  BroadcastWord(tv::TProgram::DeskTop, cmMonthUpdated, following.ActiveMonth());
  return command;
}

void ShowPortFailure(const std::string& text) {
  if (!text.empty()) CentredErrorBox(8, text);
}

}  // namespace

// With a reactive channel mask 7 becomes 3, and 4 alone becomes 0.
uint16_t ShownChannels(const TMonthData& data, uint16_t channels) {
  if (data.IsReactive(1) || data.IsReactive(2)) channels &= ~kDifferenceChannel;
  return channels;
}

void RunEvaluation(TStation& station, const std::function<void()>& commandsChanged,
                   std::string& portFailure) {
  ShowPortFailure(portFailure);
  // Emptied once shown, so that the next evaluation does not report the same failure again.
  portFailure.clear();
  tv::TView::DisableCommand(cmEvaluation);
  EvalChoice choice = Preselection(station.Following.ActiveMonth());
  while (RunPass(station.Cache, station.Following, choice) != tv::cmCancel) {
  }
  tv::TView::EnableCommand(cmEvaluation);
  // Called after the command is enabled, so that its recomputed states have the last word.
  commandsChanged();
  if (!station.HasPort()) PostCommand(tv::cmQuit);
}
