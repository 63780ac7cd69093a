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
#include "link/device_state.h"
#include "link/live_texts.h"
#include "link/settings.h"
#include "platform/clock.h"
#include "platform/ticks.h"
#include "toolkit/broadcast.h"
#include "toolkit/command_state.h"
#include "toolkit/commands.h"
#include "toolkit/critical_error.h"
#include "toolkit/message_boxes.h"
#include "tv/terminal/terminal_backend.h"

TMonitorApp* App = nullptr;

TMonitorApp::TMonitorApp(TSerialLine& line)
    : TSaverApp(&TMonitorApp::InitStatusLine, &TMonitorApp::InitMenuBar, &TMonitorApp::InitDeskTop),
      TerminationProbe(&tv::TTerminalBackend::TerminationSignal),
      Line(line),
      Cache([] { return QuestionBox("Chyba zapisu !", "Opakovat", "Zrusit", 20); }),
      Link(line, Cache, *this) {
  App = this;
  SetStationCache(&Cache);
  if (wakeTimer_.Descriptor() >= 0) WatchDescriptor(wakeTimer_.Descriptor());
  TLinkStatusLine::CtsProbe = [this] { return Line.CtsActive(Port); };
  TLinkStatusLine::FeedDownProbe = [this] { return Feed != nullptr && !Feed->Up(); };
  // A user who presses F8 in the moment a request goes out must not find
  // the key silently lost: the quit waits for the line instead.
  TLinkStatusLine::QuitWhileOff = [this] {
    if (!quitOffForLine_) return false;
    quitAsked_ = true;
    return true;
  };
}

TMonitorApp::~TMonitorApp() {
  if (!shuttingDown_) WriteBackMonths(RescueNotes);
  if (watchedFd_ >= 0) UnwatchDescriptor(watchedFd_);
  if (feedFd_ >= 0) UnwatchDescriptor(feedFd_);
  if (wakeTimer_.Descriptor() >= 0) UnwatchDescriptor(wakeTimer_.Descriptor());
  TLinkStatusLine::CtsProbe = nullptr;
  TLinkStatusLine::QuitWhileOff = nullptr;
  TLinkStatusLine::FeedDownProbe = nullptr;
  if (App == this) App = nullptr;
  if (StationCache() == &Cache) SetStationCache(nullptr);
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
  if (Port == 0) {
    PostCommand(cmEvaluation);
    return;
  }
  tv::TRect r = DeskTop->GetExtent();
  r.Grow(-1, -1);
  DeskTop->Insert(NewMainWindow(r));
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
  RunDeviceInfoDialog();
  UpdateCommands();
}

void TMonitorApp::RunEvaluation() {
  ::RunEvaluation(Cache, Link, *this, PortFailure);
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
  wakeTimer_.Clear();
  TSaverApp::Idle();
  if (StatusLine != nullptr) StatusLine->DrawView();
  int32_t now = GetTicks();
  WakeWithin(TicksUntilNextSecond(now));
  EndOnTermination();
  // Once the loop has ended only the months are written back.
  if (shuttingDown_) return;
  if (::FilesAllowed()) Cache.SaveDueMonths(now);
  ServiceFeed();
  if (Port != 0) {
    const char shown = LinkStatusChar;
    Link.Step(now);
    // The loop may now sleep for a second or more; a character that changed in
    // this step must reach the screen before that, not after.
    if (LinkStatusChar != shown && StatusLine != nullptr) StatusLine->DrawView();
    QuitWhenLineFree();
    WakeForLink(GetTicks());
    FollowLineDescriptor();
  }
  NameLoadedFiles();
  AskAboutFailedWrites(now);
}

// A month is loaded inside the decoding, where a box would stop the link:
// its file is named from here instead, while the link goes on. A box that
// is open already lets the next file wait for it.
void TMonitorApp::NameLoadedFiles() {
  if (namingFile_ || Link.LinkState == lsDecoding || !::FilesAllowed()) return;
  TMonthCache::TFileNotice notice;
  while (Cache.TakeFileNotice(notice)) {
    const std::vector<TFileProblem> named = ProblemsToName(notice.Problems);
    if (named.empty() || !namedFiles_.insert(notice.Month).second) continue;
    namingFile_ = true;
    NameFileProblems(notice.Month, notice.Count, named);
    namingFile_ = false;
  }
}

void TMonitorApp::NameFileProblems(MonthIndex month, uint16_t,
                                   const std::vector<TFileProblem>& problems) {
  if (!problems.empty()) CentredErrorBox(8, FileNoticeBoxText(month, problems.front()));
}

// The question about a failed write is a modal box, and its loop calls Idle
// again: asked from here, and not from inside the decoding, it leaves the
// link polling, fetching and publishing while it waits for the user. A
// termination that is under way asks nothing: nobody may be there to answer.
void TMonitorApp::AskAboutFailedWrites(int32_t now) {
  if (!SomeoneCanAnswer() || Terminating() || Cache.Asking() || !::FilesAllowed()) return;
  if (Link.LinkState == lsDecoding) return;
  Cache.AskAboutFailedWrites(now);
}

bool TMonitorApp::Terminating() const {
  return TerminationProbe && TerminationProbe() != 0;
}

bool TMonitorApp::WriteBackMonths(std::vector<std::string>& notes) {
  shuttingDown_ = true;
  return Cache.WriteBackAll([this] { return SomeoneCanAnswer() && !Terminating(); }, notes);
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

// The request in ticks is the one the loop honours everywhere; the timer
// adds the precision a tick lacks, where the system gives one.
void TMonitorApp::WakeForLink(int32_t now) {
  const int32_t ms = Link.MillisecondsUntilNextStep(now);
  if (ms < 0) return;
  WakeWithin(Link.TicksUntilNextStep(now));
  if (ms > 0) wakeTimer_.Arm(ms);
}

// Only an answer being received is worth waking for. Bytes that nobody reads
// yet (the rest of a refused answer, the echo of our own request) would keep
// the wait returning at once and the loop spinning.
void TMonitorApp::FollowLineDescriptor() {
  FollowDescriptor(watchedFd_, Link.LinkState == lsReceiving ? Link.Descriptor() : -1);
}

void TMonitorApp::FollowDescriptor(int& watched, int fd) {
  if (fd == watched) return;
  if (watched >= 0) UnwatchDescriptor(watched);
  if (fd >= 0) WatchDescriptor(fd);
  watched = fd;
}

// The feed's wake-ups are kept to a tick at the finest: a socket that cannot
// take more bytes for a while must not turn the loop into a spin.
void TMonitorApp::ServiceFeed() {
  if (Feed == nullptr) return;
  Feed->Service();
  FollowDescriptor(feedFd_, Feed->Descriptor());
  const int ms = Feed->MillisecondsUntilService();
  if (ms < 0) return;
  const int64_t ticks = (ms * platform::kTickRateNumerator + platform::kTickRateDenominator * 1000 - 1) /
                        (platform::kTickRateDenominator * 1000);
  WakeWithin(static_cast<int32_t>(std::max<int64_t>(1, ticks)));
}

void TMonitorApp::LiveDecoded() {
  for (const TLiveValue& value : LiveTexts(DeviceConfig, DeviceLive)) SendLiveText(value.Id, value.Text);
  if (Feed != nullptr) Feed->LiveDecoded();
}

void TMonitorApp::MonthUpdated(uint16_t month) {
  BroadcastWord(cmMonthUpdated, month);
}

void TMonitorApp::RecordsStored(const TMonthData& month, uint16_t first, uint16_t count) {
  if (Feed != nullptr) Feed->RecordsStored(month, first, count);
}

void TMonitorApp::MonthFull(uint16_t) {
  ::ErrorBox(30, 10, "Prekroceny rozsah suboru ...");
}

// The records dialog reads the frame during the broadcast and never writes it.
void TMonitorApp::DeviceRecordDecoded(std::span<const uint8_t> frame) {
  BroadcastPtr(cmRecordFrame, const_cast<uint8_t*>(frame.data()));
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
  const TMonthData* active = Cache.FindMonth(Link.ActiveMonth());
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

