#pragma once
// The station on the test backend with the user's answers scripted box by
// box: each step runs once the loop waits for input with a box on the
// screen, may read the screen, then types its keys.

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "display/list_fixture.h"
#include "tv/testing/test_backend.h"

struct TStep {
  std::string Text;                      // typed first
  std::vector<uint16_t> Keys;            // then these
  std::function<void()> Look = nullptr;  // before typing
};

inline void Answer(tv::TTestBackend& backend, std::vector<TStep> steps) {
  backend.WhenEmpty = [&backend, steps = std::move(steps), next = std::size_t(0)]() mutable {
    if (next >= steps.size()) return;
    TStep& step = steps[next++];
    if (step.Look) step.Look();
    backend.PushText(step.Text);
    for (uint16_t key : step.Keys) backend.PushKey(key);
  };
}

// Whether some row of the screen holds text.
inline bool OnScreen(const tv::TTestBackend& backend, const std::string& text) {
  for (int y = 0; y < backend.Size().Y; ++y) {
    if (backend.Row(y).find(text) != std::string::npos) return true;
  }
  return false;
}

class EvalTest : public ListTest {
 protected:
  void Answer(std::vector<TStep> steps) { ::Answer(backend, std::move(steps)); }
  bool OnScreen(const std::string& text) const { return ::OnScreen(backend, text); }
};
