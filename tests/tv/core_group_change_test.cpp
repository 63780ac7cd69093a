// A group whose views are taken out or put in while an event is handed round.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core_fixture.h"

namespace tv {
namespace {

// Logs its name for every broadcast it hears and then runs its reaction once.
class ReactingView : public TView {
 public:
  ReactingView(std::string name, std::vector<std::string>& log)
      : TView(TRect(0, 0, 1, 1)), Name(std::move(name)), log_(log) {
    EventMask = 0xFFFF;
  }
  void HandleEvent(TEvent& event) override {
    if (event.What != evBroadcast || event.Message.Command != 3000) return;
    log_.push_back(Name);
    if (React) {
      auto react = std::move(React);
      React = nullptr;
      react();
    }
  }
  std::string Name;
  std::function<void()> React;

 private:
  std::vector<std::string>& log_;
};

class GroupChangeTest : public ::testing::Test {
 protected:
  // front, middle and back, in that order of delivery.
  GroupChangeTest() : group(TRect(0, 0, 40, 10)) {
    back = new ReactingView("back", log);
    middle = new ReactingView("middle", log);
    front = new ReactingView("front", log);
    group.Insert(back);
    group.Insert(middle);
    group.Insert(front);
  }
  void Broadcast() { message(&group, evBroadcast, 3000, nullptr); }

  std::vector<std::string> log;
  TGroup group;
  ReactingView* back;
  ReactingView* middle;
  ReactingView* front;
};

// The way a dialog replaces a label when a broadcast tells it to: the old one
// is destroyed, a new one is put in its place.
TEST_F(GroupChangeTest, AViewReplacedDuringABroadcastIsNotReachedAfterwards) {
  ReactingView* replacement = nullptr;
  front->React = [&] {
    delete middle;  // leaves the group on its way out
    replacement = new ReactingView("replacement", log);
    group.Insert(replacement);
  };
  Broadcast();
  EXPECT_EQ(log, (std::vector<std::string>{"front", "back"}));

  log.clear();
  Broadcast();
  EXPECT_EQ(log, (std::vector<std::string>{"replacement", "front", "back"}));
}

TEST_F(GroupChangeTest, AViewTakenOutButKeptHearsNothingMoreOfTheBroadcast) {
  front->React = [&] { group.Delete(back); };
  Broadcast();
  EXPECT_EQ(log, (std::vector<std::string>{"front", "middle"}));
  delete back;
}

TEST_F(GroupChangeTest, AViewThatDestroysItselfLetsTheOthersHearTheBroadcast) {
  middle->React = [&] { delete middle; };
  Broadcast();
  EXPECT_EQ(log, (std::vector<std::string>{"front", "middle", "back"}));
}

// A broadcast sent from inside another one walks the same group a second time.
TEST_F(GroupChangeTest, AViewRemovedInANestedBroadcastIsSkippedByTheOuterOne) {
  front->React = [&] {
    middle->React = [&] { delete back; };
    Broadcast();
  };
  Broadcast();
  EXPECT_EQ(log, (std::vector<std::string>{"front", "front", "middle", "middle"}));
}

}  // namespace
}  // namespace tv
