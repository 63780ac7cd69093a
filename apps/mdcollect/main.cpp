// mdcollect: many stations' feeds, through the site's broker, into PostgreSQL.

#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <iostream>

#include "build_config.h"
#include "collect/collect_command.h"
#include "collect/journal_line.h"
#include "collect/month_import.h"

namespace {

// Of type volatile sig_atomic_t because a handler writes it while ordinary code reads it. Nothing
// here clears it again, so a stop once asked for stays asked for.
volatile std::sig_atomic_t stopRequested = 0;
// The pipe's write end, or -1 until Serve has made the pipe. It is global because a signal handler
// is given no context of its own.
int wakeWrite = -1;

// Sets the flag before writing the byte, so whoever the pipe wakes finds the stop already
// recorded. write is among the few calls a handler may make.
void OnSignal(int) {
  stopRequested = 1;
  const char byte = 1;
  // A failed write needs no answer: when the pipe is full, unread bytes are there already and its
  // read end is readable anyway.
  if (write(wakeWrite, &byte, 1) < 0) {
  }
}

int Serve(const TCollectCommand& command) {
  int wake[2];
  // Non-blocking, so that a burst of signals can't hang the handler on a full pipe; close-on-exec,
  // so that no program started from here inherits the ends.
  if (pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) return 1;
  // Must come before the sigaction calls, or an early signal would write to descriptor -1 and wake
  // nobody.
  wakeWrite = wake[1];
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGHUP, &action, nullptr);
  // With SIGPIPE ignored, writing to a connection the other side has closed returns an error
  // instead of ending the process.
  std::signal(SIGPIPE, SIG_IGN);
  std::string prefixes;
  for (const std::string& p : command.Serve.Prefixes)
    prefixes += (prefixes.empty() ? "" : ", ") + p;
  WriteCollectJournal(std::string("started: prefixes ") + prefixes + ", version " +
                      MDSTATION_VERSION);
  TCollectDatabase database;
  TCollector collector(command.Serve, database, WriteCollectJournal);
  return collector.Run(stopRequested, wake[0]);
}

int Init() {
  TCollectDatabase database;
  // Init is tried only after Connect has succeeded, and either failure ends in the same message
  // and exit status 1.
  if (!database.Connect() || !database.Init()) {
    std::cerr << "mdcollect: " << database.Error() << "\n";
    return 1;
  }
  std::cout << "mdcollect: the schema is in place\n";
  return 0;
}

int Import(const TCollectCommand& command) {
  TCollectDatabase database;
  if (!database.Connect() || !database.HasSchema()) {
    std::cerr << "mdcollect: " << database.Error() << "\n";
    return 1;
  }
  TImportResult result;
  const bool ok = ImportMonthFiles(
      database, command.Station, command.Paths,
      [](const std::string& line) { std::cerr << "mdcollect: " << line << "\n"; }, result,
      command.RegulatorClock);
  // The counts are printed even when the import failed, so the user sees how far it came; only the
  // exit status tells the two apart.
  std::cout << "mdcollect: " << command.Station << ": " << result.Files << " month files, "
            << result.Records << " records, " << result.Added << " new";
  if (result.RecordsRefused() > 0) std::cout << ", " << result.RecordsRefused() << " refused";
  std::cout << "\n";
  return ok ? 0 : 1;
}

// md_gap as lines: station, the ends of the first and last quarter hour missing, how many.
int Gaps() {
  TCollectDatabase database;
  PGresult* result = nullptr;
  if (!database.Connect() || !database.HasSchema() ||
      !database.Exec("SELECT station, from_end, to_end, quarters FROM md_gap "
                     "ORDER BY station, from_end",
                     0, nullptr, &result)) {
    std::cerr << "mdcollect: " << database.Error() << "\n";
    return 1;
  }
  for (int row = 0; row < PQntuples(result); ++row) {
    std::cout << PQgetvalue(result, row, 0) << "\t" << PQgetvalue(result, row, 1) << "\t"
              << PQgetvalue(result, row, 2) << "\t" << PQgetvalue(result, row, 3) << "\n";
  }
  // Counted before PQclear, which frees the result together with the strings PQgetvalue pointed
  // to.
  const int gaps = PQntuples(result);
  PQclear(result);
  // The total goes to stderr, so stdout holds nothing but the tab-separated rows and can be piped
  // on.
  std::cerr << "mdcollect: " << gaps << (gaps == 1 ? " gap\n" : " gaps\n");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  TCollectCommand command;
  std::string error;
  if (!ParseCollectCommand(std::vector<std::string>(argv + 1, argv + argc), command, error)) {
    std::cerr << "mdcollect: " << error << "\n" << CollectUsage();
    return 2;
  }
  if (!command.Warning.empty()) WriteCollectJournal(command.Warning);
  switch (command.Type) {
    case TCollectCommand::Kind::Help:
      std::cout << CollectUsage();
      return 0;
    case TCollectCommand::Kind::Version:
      std::cout << "mdcollect " << MDSTATION_VERSION << "\n";
      return 0;
    case TCollectCommand::Kind::Init:
      return Init();
    case TCollectCommand::Kind::EndSession:
      return EndBrokerSession(command.Serve.Broker, command.Serve.ClientId, WriteCollectJournal)
                 ? 0
                 : 1;
    case TCollectCommand::Kind::Import:
      return Import(command);
    case TCollectCommand::Kind::Gaps:
      return Gaps();
    case TCollectCommand::Kind::Serve:
      return Serve(command);
  }
  // Reached only if Type holds none of the kinds above, since each case returns.
  return 2;
}
