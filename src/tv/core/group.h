#pragma once
// A view made of views. Its subviews are kept front to back: First() is the
// topmost, and each view's Next is the one behind it.

#include <functional>
#include <vector>

#include "tv/core/view.h"

namespace tv {

class TScreenBuffer;

enum TPhase { phFocused, phPreProcess, phPostProcess };

class TGroup : public TView {
 public:
  explicit TGroup(const TRect& bounds);
  ~TGroup() override;

  TView* Current = nullptr;  // the selected subview
  TPhase Phase = phFocused;  // the phase of the focused event now being delivered
  uint16_t EndState = 0;     // the command that ends the modal loop of Execute
  // Where drawing lands when this group has no owner (the application's screen).
  TScreenBuffer* Buffer = nullptr;

  // Puts p in front of all subviews; a selectable view becomes the current one.
  void Insert(TView* p);
  // Puts p just in front of target (nullptr: behind all).
  void InsertBefore(TView* p, TView* target);
  // Takes p out; it is not freed.
  void Delete(TView* p);
  // Deletes and frees every subview.
  void DeleteAll();

  TView* First() const { return first_; }
  TView* Last() const;
  void ForEach(const std::function<void(TView*)>& action);
  TView* FirstThat(const std::function<bool(TView*)>& test);
  // The topmost visible subview with all bits of state and options set.
  TView* FirstMatch(uint16_t state, uint16_t options);
  TView* At(int index) const;

  void Draw() override;
  void Redraw();
  void HandleEvent(TEvent& event) override;
  void ChangeBounds(const TRect& bounds) override;
  void SetState(uint16_t state, bool enable) override;
  bool Valid(uint16_t command) override;
  uint16_t Execute() override;
  void EndModal(uint16_t command) override;
  // Runs p modally: inserts it if it has no owner, loops until it ends, takes it out again.
  uint16_t ExecView(TView* p);
  // Moves the focus to the next (forwards) or previous selectable view; the
  // previous one is the view inserted after the current one, as Tab goes.
  void SelectNext(bool forwards);
  bool FocusNext(bool forwards);
  TView* FindNext(bool forwards);
  void SetCurrent(TView* p);
  // Selects the topmost selectable view.
  void ResetCurrent();
  std::size_t DataSize() override;
  void GetData(void* rec) override;
  void SetData(const void* rec) override;
  uint16_t GetHelpCtx() override;
  // Called for an event nobody took in the modal loop.
  virtual void EventError(TEvent& event);

  // Links p in front of target (nullptr: at the back) or out again, nothing else.
  void InsertView(TView* p, TView* target);
  void RemoveView(TView* p);

 private:
  void DeliverEvent(TView* p, TEvent& event);
  TView* first_ = nullptr;
  // The snapshots of the ForEach walks under way, innermost last.
  std::vector<std::vector<TView*>*> walks_;
};

}  // namespace tv
