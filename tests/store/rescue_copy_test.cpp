#include "store/rescue_copy.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <utility>

#include "scoped_env.h"
#include "scoped_time_zone.h"
#include "scripted_file_ops.h"
#include "store/journal_dump.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;

constexpr MonthIndex kMar = 2024 * 12 + 2;
// The second in which the stations end: 2024-03-21 05:46:40 UTC.
constexpr std::time_t kShutdown = 1711000000;
const std::string kBase = "MAR2024.DAT.rescued-20240321-054640";

std::unique_ptr<TMonthData> March(std::initializer_list<TQuarterRec> recs) {
  auto month = std::make_unique<TMonthData>(kMar, Here());
  for (const TQuarterRec& rec : recs) month->Append(rec);
  return month;
}

std::vector<uint8_t> Image(const TMonthData& month) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(month.Recs);
  return std::vector<uint8_t>(bytes, bytes + month.ImageBytes());
}

fs::perms Mode(const std::string& path) {
  return fs::symlink_status(path).permissions();
}

class RescueCopyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directory("rescue");
    rescue_ = (dir_.Path() / "rescue").string();
    env_.Set("MDSTATION_RESCUE_DIR", rescue_);
    // The places after it are missing: a copy lands in the first or nowhere.
    env_.Set("HOME", (dir_.Path() / "no-home").string());
    env_.Set("TMPDIR", (dir_.Path() / "no-tmp").string());
    env_.Unset("INVOCATION_ID");
  }

  std::string InRescue(const std::string& name) const { return rescue_ + "/" + name; }

  TempDir dir_;
  ScopedTimeZone zone_{"UTC"};
  ScopedEnv env_;
  std::string rescue_;
};

// While one station publishes its copy, another one ending in the same
// second has made its own (a third's copy of that second was already there):
// no copy takes the place of another, and each note names its own.
TEST_F(RescueCopyTest, TwoStationsEndingInTheSameSecondKeepBothCopies) {
  WriteBytes(InRescue(kBase), {1, 2, 3, 4, 5, 6});
  auto first = March({{1440 + 15, 11, 12}, {1440 + 30, 13, 14}});
  auto second = March({{1440 + 15, 21, 22}});
  platform::TNewFile secondCopy;
  struct Race : ScriptedFileOps {
    int Rename(const char* from, const char* to) override {
      Meanwhile();
      return ScriptedFileOps::Rename(from, to);
    }
    int RenameNoReplace(const char* from, const char* to) override {
      Meanwhile();
      return ScriptedFileOps::RenameNoReplace(from, to);
    }
    void Meanwhile() {
      if (std::exchange(raced, true)) return;
      other();
    }
    bool raced = false;
    std::function<void()> other;
  } ops;
  ops.other = [&] { secondCopy = WriteRescueCopy(*second, kShutdown); };
  platform::ScopedFileOps scoped(ops);

  const platform::TNewFile firstCopy = WriteRescueCopy(*first, kShutdown);
  ASSERT_FALSE(firstCopy.Path.empty());
  ASSERT_FALSE(secondCopy.Path.empty());
  EXPECT_NE(firstCopy.Path, secondCopy.Path);
  EXPECT_EQ(ReadBytes(firstCopy.Path), Image(*first));
  EXPECT_EQ(ReadBytes(secondCopy.Path), Image(*second));
  EXPECT_EQ(ReadBytes(InRescue(kBase)), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6}));
  for (const auto& path : {firstCopy.Path, secondCopy.Path}) {
    EXPECT_EQ(path.rfind(InRescue(kBase + "-"), 0), 0u) << path;
    EXPECT_EQ(Mode(path), fs::perms(0600)) << path;
  }
  const std::vector<std::string> notes = RescueNotes(*first, firstCopy);
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_NE(notes[0].find("its 2 records are saved in " + firstCopy.Path + ","), std::string::npos)
      << notes[0];
}

// Another user of a shared temporary directory plants links under the names
// a copy would take: none is followed or replaced; the copy takes the next
// name in the same place, readable by its owner alone.
TEST_F(RescueCopyTest, PlantedLinksArePassedOverNeverFollowed) {
  WriteBytes("victim", {9, 9, 9, 9, 9, 9});
  ASSERT_EQ(::symlink("/nonexistent-dir/x", InRescue(kBase).c_str()), 0);
  ASSERT_EQ(::symlink((dir_.Path() / "victim").c_str(), InRescue(kBase + "-2").c_str()), 0);
  ASSERT_EQ(::symlink("made-by-the-link", InRescue(kBase + "-3").c_str()), 0);
  auto month = March({{1440 + 15, 1, 2}});
  const mode_t old = ::umask(0);
  const platform::TNewFile copy = WriteRescueCopy(*month, kShutdown);
  ::umask(old);
  EXPECT_EQ(copy.Path, InRescue(kBase + "-4"));
  EXPECT_EQ(ReadBytes(copy.Path), Image(*month));
  EXPECT_EQ(Mode(copy.Path), fs::perms(0600));
  EXPECT_EQ(ReadBytes("victim"), (std::vector<uint8_t>{9, 9, 9, 9, 9, 9}));
  for (const char* suffix : {"", "-2", "-3"}) {
    EXPECT_TRUE(fs::is_symlink(InRescue(kBase + suffix))) << suffix;
  }
  EXPECT_FALSE(fs::exists(InRescue("made-by-the-link")));
}

// Under a service manager the places it removes at the stop (PrivateTmp's
// /tmp and /var/tmp, the runtime directory) or may empty at any time (the
// cache directory) take no copy, however they are reached.
TEST_F(RescueCopyTest, ThePlacesAServiceManagerThrowsAwayAreLeftOut) {
  const std::string cache = (dir_.Path() / "cache").string();
  struct Case {
    const char* what;
    std::vector<std::pair<const char*, std::string>> env;  // "" unsets
    std::vector<std::string> places;
  };
  const Case cases[] = {
      {"at a terminal", {{"TMPDIR", ""}}, {"/r", "/h", "/tmp"}},
      {"at a terminal, a cache directory is no matter",
       {{"TMPDIR", "/t"}, {"CACHE_DIRECTORY", "/r"}},
       {"/r", "/h", "/t"}},
      {"a service", {{"INVOCATION_ID", "1"}, {"TMPDIR", ""}}, {"/r", "/h"}},
      {"a service with TMPDIR", {{"INVOCATION_ID", "1"}, {"TMPDIR", "/t"}}, {"/r", "/h"}},
      {"a rescue directory in /tmp",
       {{"INVOCATION_ID", "1"}, {"MDSTATION_RESCUE_DIR", "/tmp/sub/../r"}},
       {"/h"}},
      {"a rescue directory in /var/tmp",
       {{"INVOCATION_ID", "1"}, {"MDSTATION_RESCUE_DIR", "/var/tmp/r"}},
       {"/h"}},
      {"in the cache directory",
       {{"INVOCATION_ID", "1"}, {"CACHE_DIRECTORY", "/c"}, {"MDSTATION_RESCUE_DIR", "/c/sub"}},
       {"/h"}},
      {"home in one of the runtime directories",
       {{"INVOCATION_ID", "1"}, {"RUNTIME_DIRECTORY", "/run/a:/run/h"}, {"HOME", "/run/h"}},
       {"/r"}},
      {"a name that only begins like /tmp",
       {{"INVOCATION_ID", "1"}, {"MDSTATION_RESCUE_DIR", "/tmpfoo"}},
       {"/tmpfoo", "/h"}},
  };
  for (const auto& c : cases) {
    ScopedEnv env;
    env.Set("MDSTATION_RESCUE_DIR", "/r");
    env.Set("HOME", "/h");
    env.Unset("INVOCATION_ID");
    env.Unset("CACHE_DIRECTORY");
    env.Unset("RUNTIME_DIRECTORY");
    for (const auto& [name, value] : c.env) {
      if (value.empty()) {
        env.Unset(name);
      } else {
        env.Set(name, value);
      }
    }
    EXPECT_EQ(RescuePlaces(), c.places) << c.what;
  }
  // Reached through a link into the cache directory, it is still the cache directory.
  fs::create_directory(cache);
  fs::create_directory_symlink(cache, "to-cache");
  env_.Set("INVOCATION_ID", "1");
  env_.Set("CACHE_DIRECTORY", cache);
  env_.Set("MDSTATION_RESCUE_DIR", (dir_.Path() / "to-cache").string());
  env_.Set("HOME", "/h");
  EXPECT_EQ(RescuePlaces(), std::vector<std::string>{"/h"});
}

// The last resort: no place takes a copy (or the only one that would is
// the service's own /tmp). Nothing is said to be saved; the records follow
// as text, and that text makes the month file again.
TEST_F(RescueCopyTest, WhenNoPlaceTakesACopyTheRecordsFollowAsText) {
  struct Case {
    const char* what;
    bool service;
  };
  for (const Case& c : {Case{"nowhere to write", false}, Case{"only PrivateTmp's /tmp", true}}) {
    TempDir dir;
    ScopedEnv env;
    env.Set("MDSTATION_RESCUE_DIR", (dir.Path() / "missing").string());
    env.Set("TMPDIR", (dir.Path() / "tmp").string());
    // The service's /tmp would take the copy, were it kept.
    if (c.service) {
      fs::create_directory("tmp");
      env.Set("INVOCATION_ID", "1");
    }
    auto month = March({{1440 + 15, 1, 2}, {1440 + 30, 3, 4}});
    const platform::TNewFile copy = WriteRescueCopy(*month, kShutdown);
    EXPECT_TRUE(copy.Path.empty()) << c.what;
    if (c.service) {
      EXPECT_TRUE(fs::is_empty("tmp"));
    }
    const std::vector<std::string> notes = RescueNotes(*month, copy);
    ASSERT_GT(notes.size(), 3u) << c.what;
    EXPECT_NE(notes[0].find("nor a copy of it anywhere: its 2 records follow as text"),
              std::string::npos)
        << notes[0];
    EXPECT_NE(notes[0].find("mdstation --restore-journal"), std::string::npos) << notes[0];
    EXPECT_EQ(notes[0].find("saved"), std::string::npos) << notes[0];
    std::stringstream journal, out, err;
    for (const std::string& note : notes)
      journal << "Mar 21 05:46:41 host mdstation[77]: " << note << "\n";
    EXPECT_EQ(RestoreJournal(journal, out, err), 0) << err.str();
    EXPECT_EQ(ReadBytes("MAR2024.DAT"), Image(*month)) << c.what;
  }
}

}  // namespace
