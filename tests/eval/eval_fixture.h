#pragma once
// The station on the test backend with the user's answers scripted box by
// box: each step runs once the loop waits for input with the box on the
// screen, may read the screen, then types its keys.

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "display/list_fixture.h"

struct TStep {
  std::string Text;                      // typed first
  std::vector<uint16_t> Keys;            // then these
  std::function<void()> Look = nullptr;  // before typing
};

class EvalTest : public ListTest {
 protected:
  void Answer(std::vector<TStep> steps) {
    backend.WhenEmpty = [this, steps = std::move(steps), next = std::size_t(0)]() mutable {
      if (next >= steps.size()) return;
      TStep& step = steps[next++];
      if (step.Look) step.Look();
      backend.PushText(step.Text);
      for (uint16_t key : step.Keys) backend.PushKey(key);
    };
  }
  // Whether some row of the screen holds text.
  bool OnScreen(const std::string& text) const {
    for (int y = 0; y < 25; ++y) {
      if (backend.Row(y).find(text) != std::string::npos) return true;
    }
    return false;
  }
  // Rows of the screen as they are now.
  std::vector<std::string> Screen() const {
    std::vector<std::string> rows;
    for (int y = 0; y < 25; ++y) rows.push_back(backend.Row(y));
    return rows;
  }
};
