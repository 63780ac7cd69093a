#include "frame/monitor_app.h"

#include <unistd.h>

#include <algorithm>
#include <csignal>

#include "display/main_window.h"
#include "eval/evaluation.h"
#include "frame/file_notice.h"
#include "frame/link_status_line.h"
#include "frame/status_hint.h"
#include "info/device_info_dialog.h"
#include "info/device_records_dialog.h"
#include "link/live_texts.h"
#include "platform/clock.h"
#include "platform/ticks.h"
#include "toolkit/broadcast.h"
#include "toolkit/command_state.h"
#include "toolkit/commands.h"
#include "toolkit/critical_error.h"
#include "toolkit/message_boxes.h"
#include "tv/terminal/terminal_backend.h"

TMonitorApp::TMonitorApp(TSerialLine& line, const TStationSettings& settings)
    : TSaverApp(&TMonitorApp::InitStatusLine, &TMonitorApp::InitMenuBar, &TMonitorApp::InitDeskTop),
      TerminationProbe(&tv::TTerminalBackend::TerminationSignal),
      Station(line, *this, settings),
      Line(Station.Line),
      Cache(Station.Cache),
      Link(Station.Link),
      Feed(Station.Feed),
      lineFd_(FollowedByWait()),
      feedFd_(FollowedByWait()) {
  if (Station.TimerDescriptor() >= 0) WatchDescriptor(Station.TimerDescriptor());
  // A user who presses F8 in the moment a request goes out must not find
  // the key silently lost: the quit waits for the line instead.
  statusLine_ = dynamic_cast<TLinkStatusLine*>(StatusLine);
  if (statusLine_ != nullptr) {
    statusLine_->Watch(Station, [this] {
      if (!quitOffForLine_) return false;
      quitAsked_ = true;
      return true;
    });
  }
}

TMonitorApp::~TMonitorApp() {
  if (!Station.WritingBack()) WriteBackMonths(RescueNotes);
  lineFd_.Follow(-1);
  feedFd_.Follow(-1);
  if (Station.TimerDescriptor() >= 0) UnwatchDescriptor(Station.TimerDescriptor());
  if (statusLine_ != nullptr) statusLine_->Forget();
}

tv::TStatusLine* TMonitorApp::InitStatusLine(tv::TRect r) {
  r.A.Y = r.B.Y - 1;
  return new TLinkStatusLine(r, new tv::TStatusDef(0, 0xFFFF, StatusKeys()));
}

tv::TView* TMonitorApp::InitMenuBar(tv::TRect) {
  return nullptr;
}

tv::TDeskTop* TMonitorApp::InitDeskTop(tv::TRect r) {
  r.B.Y -= 1;
  return new tv::TDeskTop(r);
}

void TMonitorApp::BuildMainWindow() {
  // InitDeskTop already leaves the top row to the desktop; settling it here
  // too keeps the window's rows right whoever made the desktop.
  tv::TRect desk = DeskTop->GetBounds();
  desk.A = tv::TPoint{0, 0};
  DeskTop->Locate(desk);
  if (!Station.HasPort()) {
    PostCommand(cmEvaluation);
    return;
  }
  tv::TRect r = DeskTop->GetExtent();
  r.Grow(-1, -1);
  DeskTop->Insert(NewMainWindow(r, Cache));
  UpdateCommands();
}

void TMonitorApp::HandleEvent(tv::TEvent& event) {
  TSaverApp::HandleEvent(event);
  if (event.What != tv::evCommand) return;
  switch (event.Message.Command) {
    case cmInfo:
      ShowDeviceInfo();
      break;
    case cmEvaluation:
      RunEvaluation();
      break;
    case cmRecords:
      ShowDeviceRecords();
      break;
    default:
      return;
  }
  ClearEvent(event);
}

void TMonitorApp::ShowDeviceInfo() {
  RunDeviceInfoDialog(Station.Device);
  UpdateCommands();
}

void TMonitorApp::RunEvaluation() {
  ::RunEvaluation(
      Station, [this] { StateChanged(); }, PortFailure);
}

void TMonitorApp::ShowDeviceRecords() {
  RunDeviceRecordsDialog(Link.RecordRequest);
  UpdateCommands();
}

void TMonitorApp::Run() {
  running_ = true;
  TSaverApp::Run();
  running_ = false;
}

void TMonitorApp::Idle() {
  Station.ClearWakeTimer();
  TSaverApp::Idle();
  if (StatusLine != nullptr) StatusLine->DrawView();
  // The status line's clock turns with the wall clock's seconds.
  WakeWithin(TicksUntilNextSecond(GetTimeOfDayTicks()));
  const int32_t now = GetTicks();
  EndOnTermination();
  // Once the loop has ended only the months are written back.
  if (Station.WritingBack()) return;
  const char shown = Link.LinkStatusChar;
  Station.Step(now);
  // The loop may now sleep for a second or more; a character that changed in
  // this step must reach the screen before that, not after.
  if (Link.LinkStatusChar != shown && StatusLine != nullptr) StatusLine->DrawView();
  if (Station.HasPort()) QuitWhenLineFree();
  SettleWaits();
  Station.ApplyWritePolicy(now);
}

// Before the write policy, which may run a box's loop: that loop must
// already wake when the line, the feed or the timer needs it.
void TMonitorApp::SettleWaits() {
  const int32_t feedTicks = Station.TicksUntilFeedService();
  if (feedTicks >= 0) WakeWithin(feedTicks);
  feedFd_.Follow(Station.FeedDescriptor());
  if (!Station.HasPort()) return;
  const int32_t linkTicks = Station.TicksUntilLinkStep(GetTicks());
  if (linkTicks != INT32_MAX) WakeWithin(linkTicks);
  lineFd_.Follow(Station.LineDescriptor());
}

void TMonitorApp::FileProblems(MonthIndex month, uint16_t,
                               const std::vector<TFileProblem>& problems) {
  if (!problems.empty()) CentredErrorBox(8, FileNoticeBoxText(month, problems.front()));
}

uint16_t TMonitorApp::AskRetryWrite() {
  return QuestionBox("Chyba zapisu !", "Opakovat", "Zrusit", 20);
}

bool TMonitorApp::Terminating() const {
  return TerminationProbe && TerminationProbe() != 0;
}

void TMonitorApp::QuitWhenLineFree() {
  if (!quitAsked_ || !CommandEnabled(tv::cmQuit) || HasPendingEvent()) return;
  quitAsked_ = false;
  PostQuit();
}

void TMonitorApp::PostQuit() {
  tv::TEvent quit;
  quit.What = tv::evCommand;
  quit.Message.Command = tv::cmQuit;
  PutEvent(quit);
}

TFollowedDescriptor TMonitorApp::FollowedByWait() {
  return TFollowedDescriptor([this](int fd) { WatchDescriptor(fd); },
                             [this](int fd) { UnwatchDescriptor(fd); });
}

void TMonitorApp::LiveDecoded(const TDeviceState& device) {
  for (const TLiveValue& value : LiveTexts(device.DeviceConfig, device.DeviceLive))
    SendLiveText(value.Id, value.Text);
}

void TMonitorApp::MonthUpdated(uint16_t month) {
  BroadcastWord(cmMonthUpdated, month);
}

void TMonitorApp::MonthFull(uint16_t) {
  ::ErrorBox(30, 10, "Prekroceny rozsah suboru ...");
}

// The records dialog reads the record during the broadcast and never writes it.
void TMonitorApp::DeviceRecordDecoded(const TDeviceRecord& record) {
  BroadcastPtr(cmRecordFrame, const_cast<TDeviceRecord*>(&record));
}

// A termination signal ends the station as F8 would: open dialogs are
// cancelled one by one, then the main loop ends on cmQuit, but not while a
// request still drives the line. After the loop, a question about a month
// that could not be written is cancelled too: the month is then tried a few
// more times and rescued, so that the signal always ends the station.
void TMonitorApp::EndOnTermination() {
  if (!Terminating()) return;
  WakeWithin(1);
  tv::TView* innermost = nullptr;
  for (tv::TView* v = this; v != nullptr;) {
    auto* group = dynamic_cast<tv::TGroup*>(v);
    if (group == nullptr) break;
    v = group->Current;
    if (v != nullptr && v->GetState(tv::sfModal)) innermost = v;
  }
  if (innermost != nullptr) {
    innermost->EndModal(tv::cmCancel);
    return;
  }
  if (!running_ || !CommandEnabled(tv::cmQuit) || HasPendingEvent()) return;
  PostQuit();
}

void TMonitorApp::UpdateCommands() {
  const TMonthData* active = Cache.FindMonth(Station.Following.ActiveMonth());
  SetCommandState({cmMeasurement}, active != nullptr && active->Count >= 1);
  SetCommandState({cmInfo, cmRecords}, Link.RequestKind > 1);
  SetCommandState({cmShowRecord}, Link.RecordRequest == kNoRecord);
}

void TMonitorApp::SetQuitEnabled(bool enabled) {
  quitOffForLine_ = !enabled;
  SetCommandState({tv::cmQuit}, enabled);
}

bool TMonitorApp::FilesAllowed() {
  return ::FilesAllowed();
}

void TMonitorApp::SendLiveText(uint16_t id, const std::string& text) {
  ::SendLiveText(DeskTop, id, text);
}

void TMonitorApp::BroadcastWord(uint16_t command, uint16_t value) {
  ::BroadcastWord(DeskTop, command, value);
}

void TMonitorApp::BroadcastPtr(uint16_t command, void* value) {
  ::BroadcastPtr(DeskTop, command, value);
}
