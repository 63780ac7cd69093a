// The link and the store killed at random moments while they fetch records
// from the simulated regulator, then started again in the same directory.
// Every month file must be a whole image at every kill, hold every record
// whose answer had been taken, and in the end hold the regulator's records,
// each once and in its place.

#include <fcntl.h>
#include <poll.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <regex>
#include <thread>

#include "link_fakes.h"
#include "platform/atomic_file.h"
#include "sim/regulator.h"
#include "sim/regulator_link.h"
#include "sim_line.h"
#include "store/month_data.h"

namespace {

// A few days into March: the regulator has let go of February, and there
// are hundreds of records to fetch at the first start.
const int64_t kStart = sim::MonthStartSeconds(sim::MonthNumberOf(2024, 3)) + 5 * 86400 + 6 * 3600;
const MonthIndex kMarch = sim::MonthNumberOf(2024, 3);
// The regulator's clock runs this many times the line's: a new record every
// three seconds of line time, so that the station is always fetching.
constexpr double kRate = 300.0;
// Line time runs this many times real time (when the machine keeps up), so
// that a kill after a random real delay lands at a random point of the work.
constexpr int kLinePace = 200;
// Each restart finds the regulator an hour on.
constexpr int64_t kRoundSeconds = 3600;

int Kills() {
  const char* wanted = std::getenv("MD_LINK_KILLS");
  return wanted != nullptr && std::atoi(wanted) > 0 ? std::atoi(wanted) : 50;
}

// One station's link and store against the regulator, whose clock goes on
// from where it stands, stepped a millisecond of line time at a time.
class Station {
 public:
  explicit Station(const sim::Regulator& regulator)
      : regulator_(regulator),
        far_(regulator_, sim::SimClock{regulator.Now(), kRate}, sim::LinkTiming{}, {}),
        wire_(far_, nowMicros_),
        cache_(TDataDirectory{"."}, [] { return uint16_t{13}; }),
        link_(wire_, host_, TLinkSettings{}) {
    host_.Follow(cache_);
  }

  void Step() {
    nowMicros_ += 1000;
    clock_->Set(static_cast<int32_t>(1000 + nowMicros_ * 1193180 / 65536 / 1'000'000));
    link_.Step(clock_->Ticks());
    cache_.SaveDueMonths(clock_->Ticks());
  }
  // Records of March taken from answers so far, on disk or not.
  int Taken() {
    TMonthData* march = cache_.FindMonth(kMarch);
    return march != nullptr ? march->Count : 0;
  }
  bool CaughtUp() {
    TMonthData* march = cache_.FindMonth(kMarch);
    return march != nullptr && !march->Dirty && regulator_.Current().Month == kMarch &&
           march->Count == regulator_.Current().Count();
  }
  void Release() { cache_.ReleaseAll(); }

 private:
  platform::ScopedFakeClock clock_{1000};
  int64_t nowMicros_ = 0;
  sim::Regulator regulator_;
  sim::RegulatorLink far_;
  SimLine wire_;
  FakeLinkHost host_;
  TMonthCache cache_;
  TLink link_;
};

// The child: reports on fd each count of records it has taken, as it takes
// them; runs until killed, or with toTheEnd until it holds all the
// regulator's records.
[[noreturn]] void RunStation(const sim::Regulator& regulator, int fd, bool toTheEnd) {
  platform::RemoveStaleTemporaries();
  Station station(regulator);
  int reported = 0;
  const auto begin = std::chrono::steady_clock::now();
  for (int64_t steps = 1;; ++steps) {
    if (steps % kLinePace == 0) {
      std::this_thread::sleep_until(begin + std::chrono::microseconds(steps * 1000 / kLinePace));
    }
    station.Step();
    if (station.Taken() > reported) {
      reported = station.Taken();
      if (::write(fd, &reported, sizeof reported) != sizeof reported) ::_exit(3);
    }
    if (toTheEnd && station.CaughtUp()) {
      station.Release();
      ::_exit(0);
    }
  }
}

// Waits for the child's first report; the time it took, or -1 when none came.
std::chrono::microseconds TimeToFirstReport(int fd, std::chrono::steady_clock::time_point started) {
  pollfd p{fd, POLLIN, 0};
  if (::poll(&p, 1, 60000) != 1) return std::chrono::microseconds(-1);
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started);
}

// The largest count the child reported before it died.
int LastReport(int fd) {
  int last = 0, count = 0;
  while (::read(fd, &count, sizeof count) == sizeof count) last = count;
  return last;
}

// A month file is a header and whole records; each record is the
// regulator's record of that position, or a filler where the regulator no
// longer held it. Returns the count of records, -1 after a failure.
int CheckMonthFile(const std::string& name, const std::vector<const sim::HeldMonth*>& reference) {
  std::vector<uint8_t> bytes;
  {
    std::FILE* f = std::fopen(name.c_str(), "rb");
    if (f == nullptr) {
      ADD_FAILURE() << name << " cannot be read";
      return -1;
    }
    uint8_t buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) bytes.insert(bytes.end(), buffer, buffer + n);
    std::fclose(f);
  }
  auto word = [&](size_t i) { return uint16_t(bytes[2 * i] | bytes[2 * i + 1] << 8); };
  if (bytes.size() < 6 || bytes.size() % 6 != 0) {
    ADD_FAILURE() << name << " has " << bytes.size() << " bytes";
    return -1;
  }
  const MonthIndex month = word(0);
  if (MonthFileName(month) + ".DAT" != name || word(1) != 0 || word(2) != 0) {
    ADD_FAILURE() << name << " has the header " << word(0) << " " << word(1) << " " << word(2);
    return -1;
  }
  const sim::HeldMonth* held = nullptr;
  for (const sim::HeldMonth* h : reference) held = h->Month == month ? h : held;
  if (held == nullptr) {
    ADD_FAILURE() << name << " is no month the regulator had";
    return -1;
  }
  const int count = int(bytes.size() / 6) - 1;
  for (int k = 0; k < count; ++k) {
    const TQuarterRec rec{word(3 * (k + 1)), word(3 * (k + 1) + 1), word(3 * (k + 1) + 2)};
    const int at = k - held->First;
    const bool right = at < 0 ? rec.Minute == kFillerRec.Minute && rec.Value1 == kFillerRec.Value1 &&
                                    rec.Value2 == kFillerRec.Value2
                              : at < held->Count() && rec.Minute == held->Recs[at].Minute &&
                                    rec.Value1 == held->Recs[at].Value1 && rec.Value2 == held->Recs[at].Value2;
    if (!right) {
      ADD_FAILURE() << name << ": record " << k << " of " << count << " is not the regulator's";
      return -1;
    }
  }
  return count;
}

class LinkKillTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/md_link_kill_XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
    old_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
  }
  void TearDown() override {
    std::filesystem::current_path(old_);
    std::filesystem::remove_all(dir_);
  }

  // Runs a station in a child; returns its pid and the read end of its reports.
  // The regulator is made once and handed down: building one from the start
  // of its month takes longer than a station lives here.
  pid_t Spawn(const sim::Regulator& regulator, bool toTheEnd, int& reports) {
    int fds[2];
    EXPECT_EQ(::pipe(fds), 0);
    pid_t child = ::fork();
    if (child == 0) {
      ::close(fds[0]);
      RunStation(regulator, fds[1], toTheEnd);
    }
    ::close(fds[1]);
    reports = fds[0];
    return child;
  }

  std::filesystem::path dir_, old_;
};

TEST_F(LinkKillTest, KilledStationsNeitherDamageNorLoseNorRepeatRecords) {
  const int kills = Kills();
  const int64_t end = kStart + kills * kRoundSeconds;
  ASSERT_EQ(sim::MonthNumberAt(end + 86400), kMarch) << "the restarts must stay within March";
  // Records depend on the time alone: a regulator started after the last
  // restart holds every record of March any of the stations could have
  // fetched, and the first one what was left of February.
  const sim::Regulator later(sim::RegulatorSettings{}, end + 86400);
  sim::Regulator regulator(sim::RegulatorSettings{}, kStart);
  const sim::HeldMonth february = regulator.Previous();
  ASSERT_EQ(later.Current().First, 0);
  const std::vector<const sim::HeldMonth*> reference{&later.Current(), &february};
  const std::regex monthName("[A-Z]{3}[0-9]{4}\\.DAT");
  std::mt19937 random(20240306);
  // The kills fall anywhere from the start of a station to some while after
  // its first records, on however fast this machine runs it: the first
  // station's start-up is the measure.
  std::chrono::microseconds startUp{0};
  int taken = 0;  // the most records any station reported taken
  int onDisk = 0;
  int caughtFetching = 0;
  for (int round = 0; round < kills; ++round) {
    regulator.AdvanceTo(kStart + round * kRoundSeconds);
    int reports = -1;
    pid_t child = Spawn(regulator, false, reports);
    ASSERT_GT(child, 0);
    const auto spawned = std::chrono::steady_clock::now();
    if (round == 0) {
      startUp = TimeToFirstReport(reports, spawned);
      ASSERT_GT(startUp.count(), 0) << "the first station took no records";
    }
    std::uniform_int_distribution<int64_t> delay(0, 3 * startUp.count());
    std::this_thread::sleep_until(spawned + std::chrono::microseconds(delay(random)));
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the station stopped by itself: " << status;
    const int reported = LastReport(reports);
    ::close(reports);

    taken = std::max(taken, reported);
    if (reported > onDisk) ++caughtFetching;

    for (const auto& entry : std::filesystem::directory_iterator(".")) {
      const std::string name = entry.path().filename().string();
      if (platform::IsTemporaryName(name)) continue;  // the next start removes it
      ASSERT_TRUE(std::regex_match(name, monthName)) << name;
      const int count = CheckMonthFile(name, reference);
      ASSERT_GE(count, 0) << "after kill " << round;
      if (name == MonthFileName(kMarch) + ".DAT") onDisk = count;
    }
    ASSERT_GE(onDisk, taken) << "records taken from answers were lost at kill " << round;
  }
  // The kills must have come while records were being fetched, not only
  // before the first answer.
  EXPECT_GT(caughtFetching, kills / 4);

  regulator.AdvanceTo(end);
  int reports = -1;
  pid_t last = Spawn(regulator, true, reports);
  int status = 0;
  ASSERT_EQ(::waitpid(last, &status, 0), last);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  const int final = LastReport(reports);
  ::close(reports);
  const int count = CheckMonthFile(MonthFileName(kMarch) + ".DAT", reference);
  EXPECT_EQ(count, final);
  // The last station stopped once it held what its regulator held: every
  // quarter hour of March up to then, each once.
  EXPECT_GE(count, regulator.Current().Count());
  std::printf("%d kills, %d of them after records had come in; %d records in the end\n", kills,
              caughtFetching, count);
}

}  // namespace
