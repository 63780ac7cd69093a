#pragma once
// The terminal front end: the saver application with the status line, the
// dispatch of the dialog commands and the rules that enable commands, over
// the station core it steps in Idle. It turns the core's events into the
// broadcasts, live texts and boxes of the screen.

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "frame/link_status_line.h"
#include "frame/saver_app.h"
#include "link/link.h"
#include "link/serial_line.h"
#include "station/followed_descriptor.h"
#include "station/station.h"
#include "station/station_events.h"
#include "station/station_feed.h"
#include "station/station_settings.h"
#include "store/month_cache.h"
#include "tv/core/desktop.h"
#include "tv/core/status_line.h"

class TMonitorApp : public TSaverApp, public TStationEvents {
 public:
  TMonitorApp(TSerialLine& line, const TStationSettings& settings);
  // Writes back what WriteBackMonths has not, while the desktop can still ask.
  ~TMonitorApp() override;

  // After the loop: the core writes every open month back, asking about a
  // failed write while nobody has asked the station to end, and rescuing
  // what still cannot be written (notes get a line each for stderr). True
  // when every month reached its own file.
  bool WriteBackMonths(std::vector<std::string>& notes) { return Station.WriteBackMonths(notes); }

  // TStationEvents: a user at the screen answers, in boxes.
  bool SomeoneCanAnswer() const override { return true; }
  bool Terminating() const override;
  uint16_t AskRetryWrite() override;
  // Names a month file that is not what its name says, or whose size is not
  // a header and whole records, in a box.
  void FileProblems(MonthIndex month, uint16_t count,
                    const std::vector<TFileProblem>& problems) override;
  // The lines of a write-back the destructor had to do itself.
  std::vector<std::string> RescueNotes;

  void HandleEvent(tv::TEvent& event) override;
  // The polling step, the timely saving of months and the end on a termination signal.
  void Idle() override;
  void Run() override;

  static tv::TStatusLine* InitStatusLine(tv::TRect r);
  static tv::TView* InitMenuBar(tv::TRect r);
  // Without a menu bar the desktop reaches up to the top row.
  static tv::TDeskTop* InitDeskTop(tv::TRect r);

  // The main window with a port; without one the evaluation is queued instead.
  void BuildMainWindow();

  // The dialogs behind F5, F6 and F7, each run modally.
  virtual void ShowDeviceInfo();
  virtual void RunEvaluation();
  virtual void ShowDeviceRecords();

  // TStationEvents: what happened, as the screen shows it.
  void LiveDecoded(const TDeviceState& device) override;
  void MonthUpdated(uint16_t month) override;
  // The screen shows stored records through MonthUpdated.
  void RecordsStored(const TMonthData&, uint16_t, uint16_t) override {}
  void MonthFull(uint16_t month) override;
  void DeviceRecordDecoded(const TDeviceRecord& record) override;
  void StateChanged() override { UpdateCommands(); }
  void LineBusy(bool busy) override { SetQuitEnabled(!busy); }
  bool FilesAllowed() override;

  // Recomputes which commands are enabled from the link's and the cache's state.
  void UpdateCommands();
  // cmQuit: off while a request drives the line.
  void SetQuitEnabled(bool enabled);
  // Publishes to the desktop's views; delivery is over when the call returns.
  void SendLiveText(uint16_t id, const std::string& text);
  void BroadcastWord(uint16_t command, uint16_t value);
  void BroadcastPtr(uint16_t command, void* value);

  // Why the port asked for could not be used; the evaluation shows it once
  // before it opens, so that a user who wanted the link knows why there is none.
  std::string PortFailure;

  // Which termination signal arrived (0: none); the terminal backend's by default.
  std::function<int()> TerminationProbe;

  TStation Station;
  // The core's parts, under the names the screen's code knows them by.
  TSerialLine& Line;
  TMonthCache& Cache;
  TLink& Link;
  // Where the decoded values go beyond the screen; none unless asked for.
  TStationFeed*& Feed;

 private:
  void SettleWaits();
  TFollowedDescriptor FollowedByWait();
  void EndOnTermination();
  void QuitWhenLineFree();
  void PostQuit();

  // The status line this application made, which shows its station.
  TLinkStatusLine* statusLine_ = nullptr;
  TFollowedDescriptor lineFd_;
  TFollowedDescriptor feedFd_;
  bool running_ = false;
  // cmQuit is off only because a request drives the line.
  bool quitOffForLine_ = false;
  // F8 was chosen meanwhile; the quit follows once the request has left.
  bool quitAsked_ = false;
};
