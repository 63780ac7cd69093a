// mdstation: the monitoring station's main routine.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "build_config.h"
#if MD_HAVE_MQTT
#include "mdstation/feed_from_command_line.h"
#endif
#include "frame/monitor_app.h"
#include "frame/port_failure.h"
#include "headless/headless_station.h"
#include "link/port_line.h"
#include "link/serial_port.h"
#include "mdstation/command_line.h"
#include "platform/alsa_tones.h"
#include "platform/atomic_file.h"
#include "platform/directory_lock.h"
#include "platform/sound_choice.h"
#include "station/station_feed.h"
#include "station/station_settings.h"
#include "store/journal_dump.h"
#include "text/journal_line.h"
#include "text/one_line.h"
#include "toolkit/critical_error.h"

namespace {

// The month files from a journal's dumps, written beside nothing they could replace.
int RestoreFromJournal(const std::string& file) {
  if (file.empty() || file == "-") return RestoreJournal(std::cin, std::cout, std::cerr);
  std::ifstream in(file);
  if (!in) {
    std::cerr << "mdstation: cannot read " << file << ": " << std::strerror(errno) << "\n";
    return 1;
  }
  return RestoreJournal(in, std::cout, std::cerr);
}

}  // namespace

int main(int argc, char** argv) {
  InstallCriticalErrorHandler();

  // A program started with an empty argument vector has no arguments either.
  const std::vector<std::string> args =
      argc > 1 ? std::vector<std::string>(argv + 1, argv + argc) : std::vector<std::string>();
  const TCommandLine line = ParseCommandLine(args);
  const std::string programName = argc > 0 && argv[0] != nullptr ? argv[0] : "mdstation";
  if (!line.UnknownOption.empty()) {
    std::cerr << "mdstation: unknown option " << line.UnknownOption << "\n"
              << UsageText(programName);
    return 2;
  }
  if (!line.BadValue.empty()) {
    std::cerr << "mdstation: " << line.BadValue << "\n" << UsageText(programName);
    return 2;
  }
  if (line.ShowHelp) {
    std::cout << UsageText(programName);
    return 0;
  }
  if (line.ShowVersion) {
    std::cout << "mdstation " << MDSTATION_VERSION << "\n";
    return 0;
  }
  if (line.RestoreJournal) return RestoreFromJournal(line.RestoreJournalFile);
  // The month files are in the current directory, as they always were.
  TStationSettings settings{TDataDirectory{"."}, line.Port, line.KavMode, line.Warnings};
  if (line.Headless && settings.Port == 0) {
    std::cerr << "mdstation: --headless needs a port; the offline evaluator needs a screen\n";
    return 2;
  }
  // Without a terminal every event goes to stderr as it happens, stamped
  // unless the service manager's journal stamps it itself.
  const bool journalStamps = std::getenv("JOURNAL_STREAM") != nullptr;
  TStationJournal journal([journalStamps](const std::string& text) {
    std::fprintf(stderr, "%s\n", JournalLine("mdstation", text, !journalStamps).c_str());
  });
  // On the screen, the feed's last words wait for the screen to be given
  // back, like the port's; the few last are enough to tell what became of it.
  std::vector<std::string> feedLog;
  std::string feedError;
  std::string feedWarning;
#if MD_HAVE_MQTT
  constexpr std::size_t kFeedLinesKept = 5;
  std::unique_ptr<TStationFeed> feed = MakeFeed(
      line,
      [&](const std::string& text) {
        if (line.Headless) return journal.Line(text);
        if (feedLog.size() == kFeedLinesKept) feedLog.erase(feedLog.begin());
        feedLog.push_back("mdstation: " + OneLine(text));
      },
      feedError, feedWarning);
#else
  std::unique_ptr<TStationFeed> feed;
  if (!line.FeedUrl.empty() || !line.FeedAuthFile.empty() || !line.FeedCaFile.empty()) {
    feedError = "this build has no MQTT feed (it was built without libmosquitto)";
  }
#endif
  if (!feedError.empty()) {
    std::cerr << "mdstation: " << feedError << "\n";
    return 2;
  }
  // Before the screen is taken, so that it stays above it once it is given back.
  if (!feedWarning.empty()) {
    if (line.Headless) {
      journal.Line(feedWarning);
    } else {
      std::fprintf(stderr, "mdstation: %s\n", OneLine(feedWarning).c_str());
    }
  }
  platform::RemoveStaleTemporaries(settings.Directory.Path);
  if (!line.DevicePath.empty()) SetPortDevice(1, line.DevicePath);

  // Why the port could not be used: on the screen before the evaluation
  // opens, and on stderr once the screen is given back.
  std::string portFailure;
  std::string portFailureOnScreen;
  if (settings.Port != 0 && !OpenPort(settings.Port, 1200, 'N', 8, 1)) {
    portFailure = PortFailure(settings.Port);
    portFailureOnScreen = PortFailureOnScreen(settings.Port);
    // Without a screen there is no evaluator to fall back on.
    if (line.Headless) {
      journal.Line(portFailure);
      return 1;
    }
    settings.Port = 0;
  }
  // Only one linked station may record into a directory, and one that cannot
  // lock it could not keep a second one out; the offline evaluator only reads
  // and runs beside it.
  platform::DirectoryLock dataLock;
  if (settings.Port != 0) {
    if (const int error = dataLock.Acquire(settings.Directory.Path); error != 0) {
      std::fprintf(stderr, "mdstation: %s\n", platform::DirectoryLock::Failure(error).c_str());
      ClosePort(settings.Port);
      return 1;
    }
  }
  if (settings.KavMode) {
    SetPortRestsWithRts(settings.Port, true);
    RtsOn(settings.Port);
  }

  TPortLine portLine;
  if (line.Headless) {
    const int code = RunHeadlessStation(
        portLine, feed.get(),
        "COM" + std::to_string(settings.Port) + " (" + PortDevice(settings.Port) + ")", journal,
        settings);
    feed.reset();
    if (settings.KavMode) RtsOff(settings.Port);
    return code;
  }
  // Outlives the application, so that the months are written before the
  // sound device is let go, whatever that device does.
  std::unique_ptr<platform::TToneBackend> tones;
  bool allWritten = true;
  std::vector<std::string> notes;
  {
    TMonitorApp app(portLine, settings);
    tv::TBackend& screen = app.Backend();
    tones = platform::ChooseToneBackend(
        std::getenv("MDSTATION_SOUND"), [] { return platform::OpenAlsaTones("default"); },
        [&screen] { screen.Bell(); });
    platform::InstallToneBackend(tones.get());
    app.Feed = feed.get();
    app.SetSaverTimeout(line.SaverSeconds);
    app.PortFailure = portFailureOnScreen;
    app.BuildMainWindow();
    app.Run();
    allWritten = app.WriteBackMonths(notes);
    platform::InstallToneBackend(nullptr);
    app.Feed = nullptr;
    feed.reset();
  }
  if (settings.KavMode) RtsOff(settings.Port);

  for (const std::string& text : feedLog) std::fprintf(stderr, "%s\n", text.c_str());
  if (!portFailure.empty()) {
    std::fprintf(stderr, "mdstation: %s - ran as offline evaluator\n", portFailure.c_str());
  }
  for (const std::string& note : notes) std::fprintf(stderr, "%s\n", note.c_str());
  return allWritten ? 0 : 1;
}
