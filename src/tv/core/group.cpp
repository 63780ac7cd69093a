/*
 * Manages a singly linked list of subviews, front-most first, and shares out drawing, events,
 * state and data among them. The group owns the views in the list and frees them on destruction,
 * while Delete hands one back to the caller. Current is the subview that gets focused events and
 * is changed through SetCurrent, which keeps the selected and focused flags in step. Execute runs
 * a modal loop on top of this until EndModal supplies a command that the subviews accept.
 */
#include "tv/core/group.h"

#include <vector>

namespace tv {

TGroup::TGroup(const TRect& bounds) : TView(bounds) {
  Options |= ofSelectable | ofBuffered;
  // Accepts every event class, since the group must pass on events it has no use for itself.
  EventMask = 0xFFFF;
}

TGroup::~TGroup() { DeleteAll(); }

void TGroup::DeleteAll() {
  while (first_) {
    TView* p = first_;
    // Shutdown runs while the view is still linked and has its owner; only then is it taken out
    // and freed.
    p->Shutdown();
    RemoveView(p);
    if (Current == p) Current = nullptr;
    p->Owner = nullptr;
    delete p;
  }
  Current = nullptr;
}

// ---------------------------------------------------------------- the list of subviews

void TGroup::InsertView(TView* p, TView* target) {
  p->Owner = this;
  // Inserting before the first view, or into an empty list, makes p the new front. With a null
  // target the walk below ends at the last view, so p goes to the back.
  if (target == first_ || !first_) {
    p->Next = first_;
    first_ = p;
    return;
  }
  TView* before = first_;
  while (before->Next && before->Next != target) before = before->Next;
  p->Next = before->Next;
  before->Next = p;
}

void TGroup::RemoveView(TView* p) {
  if (first_ == p) {
    first_ = p->Next;
  } else {
    TView* v = first_;
    while (v && v->Next != p) v = v->Next;
    if (v) v->Next = p->Next;
  }
  p->Next = nullptr;
  // A walk under way must not reach a view that has left; it may be freed already.
  for (std::vector<TView*>* walk : walks_) {
    for (TView*& w : *walk) {
      if (w == p) w = nullptr;
    }
  }
}

// The newest view goes in front of the others.
void TGroup::Insert(TView* p) { InsertBefore(p, first_); }

void TGroup::InsertBefore(TView* p, TView* target) {
  // A view that already has an owner is refused, as is a target from another group.
  if (!p || p->Owner || (target && target->Owner != this)) return;
  if (p->Options & ofCenterX) p->Origin.X = (Size.X - p->Size.X) / 2;
  if (p->Options & ofCenterY) p->Origin.Y = (Size.Y - p->Size.Y) / 2;
  bool visible = p->State & sfVisible;
  // The flag is taken off while linking, so that SetState below turns it on with the owner already
  // in place.
  p->State &= static_cast<uint16_t>(~sfVisible);
  InsertView(p, target);
  if (visible) p->SetState(sfVisible, true);
  if (State & sfActive) p->SetState(sfActive, true);
}

// Unlinks the view without freeing it; the caller is responsible for it from here on.
void TGroup::Delete(TView* p) {
  if (!p || p->Owner != this) return;
  bool visible = p->State & sfVisible;
  p->Hide();
  RemoveView(p);
  if (Current == p) SetCurrent(nullptr);
  p->Owner = nullptr;
  // Hide cleared the flag; setting it again lets a later Insert show the view.
  if (visible) p->State |= sfVisible;
}

TView* TGroup::Last() const {
  TView* v = first_;
  while (v && v->Next) v = v->Next;
  return v;
}

void TGroup::ForEach(const std::function<void(TView*)>& action) {
  // Copied first, so that an action may take views out or put new ones in:
  // the walk covers the views that were there when it began and are still
  // there. Views put in meanwhile wait for the next event.
  std::vector<TView*> views;
  for (TView* v = first_; v; v = v->Next) views.push_back(v);
  walks_.push_back(&views);
  for (TView* v : views) {
    if (v) action(v);
  }
  walks_.pop_back();
}

TView* TGroup::FirstThat(const std::function<bool(TView*)>& test) {
  // Walks the live list, so the test must not remove or free the view it is given.
  for (TView* v = first_; v; v = v->Next) {
    if (test(v)) return v;
  }
  return nullptr;
}

TView* TGroup::FirstMatch(uint16_t state, uint16_t options) {
  // All the bits asked for must be set; a zero mask asks for nothing.
  return FirstThat([&](TView* v) { return (v->State & state) == state && (v->Options & options) == options; });
}

TView* TGroup::At(int index) const {
  TView* v = first_;
  while (v && index-- > 0) v = v->Next;
  return v;
}

// ---------------------------------------------------------------- drawing

void TGroup::Draw() {
  // The list links only from front to back, so a copy is needed to walk it the other way.
  std::vector<TView*> views;
  for (TView* v = first_; v; v = v->Next) views.push_back(v);
  // Back to front; each cell only lands where no view in front covers it.
  for (auto it = views.rbegin(); it != views.rend(); ++it) {
    if ((*it)->State & sfVisible) (*it)->Draw();
  }
}

void TGroup::Redraw() { DrawView(); }

// ---------------------------------------------------------------- events

void TGroup::DeliverEvent(TView* p, TEvent& event) {
  // A handler that clears the event thereby ends its delivery to the remaining views.
  if (!p || event.What == evNothing) return;
  if ((p->State & sfDisabled) && (event.What & (PositionalEvents | FocusedEvents))) return;
  bool wanted = false;
  switch (Phase) {
    case phFocused: wanted = true; break;
    case phPreProcess: wanted = p->Options & ofPreProcess; break;
    case phPostProcess: wanted = p->Options & ofPostProcess; break;
  }
  if (wanted && (event.What & p->EventMask)) p->HandleEvent(event);
}

void TGroup::HandleEvent(TEvent& event) {
  TView::HandleEvent(event);
  if (event.What == evNothing) return;
  if (event.What & FocusedEvents) {
    // Focused events make three passes: views that want them early, then Current, then views that
    // want what is left over. Phase tells DeliverEvent which option bit to check.
    Phase = phPreProcess;
    ForEach([&](TView* v) { DeliverEvent(v, event); });
    Phase = phFocused;
    DeliverEvent(Current, event);
    Phase = phPostProcess;
    ForEach([&](TView* v) { DeliverEvent(v, event); });
    Phase = phFocused;
  } else if (event.What & PositionalEvents) {
    Phase = phFocused;
    // The search starts at the front, so where views overlap the upper one gets the event. Without
    // a hit the null result is ignored.
    DeliverEvent(FirstThat([&](TView* v) { return v->ContainsMouse(event); }), event);
  } else {
    Phase = phFocused;
    ForEach([&](TView* v) { DeliverEvent(v, event); });
  }
}

// ---------------------------------------------------------------- geometry and state

void TGroup::ChangeBounds(const TRect& bounds) {
  // Taken before SetBounds replaces Size: growing from 80 by 25 to 100 by 30 gives (20, 5). A mere
  // move gives (0, 0) and leaves the subviews' bounds alone.
  TPoint delta = (bounds.B - bounds.A) - Size;
  SetBounds(bounds);
  if (delta.X != 0 || delta.Y != 0) {
    ForEach([&](TView* v) {
      TRect r;
      v->CalcBounds(r, delta);
      v->ChangeBounds(r);
    });
  }
  DrawView();
}

void TGroup::SetState(uint16_t state, bool enable) {
  TView::SetState(state, enable);
  if (state == sfActive || state == sfDragging) {
    ForEach([&](TView* v) { v->SetState(state, enable); });
  } else if (state == sfFocused) {
    // Only one subview may hold the focus, so this flag goes to Current alone.
    if (Current) Current->SetState(sfFocused, enable);
  }
}

void TGroup::SetCurrent(TView* p) {
  if (Current == p) return;
  TView* old = Current;
  // The old view gives up focus and selection before the new one gains them, so the two are never
  // focused together.
  if (old && (State & sfFocused)) old->SetState(sfFocused, false);
  if (old) old->SetState(sfSelected, false);
  Current = p;
  if (p) p->SetState(sfSelected, true);
  if (p && (State & sfFocused)) p->SetState(sfFocused, true);
}

void TGroup::ResetCurrent() { SetCurrent(FirstMatch(sfVisible, ofSelectable)); }

TView* TGroup::FindNext(bool forwards) {
  if (!Current) return nullptr;
  TView* p = Current;
  // NextView and PrevView have to wrap around, since the loop ends only at a suitable view or back
  // at Current.
  do {
    p = forwards ? p->NextView() : p->PrevView();
  } while (p != Current &&
           !((p->State & sfVisible) && !(p->State & sfDisabled) && (p->Options & ofSelectable)));
  return p == Current ? nullptr : p;
}

bool TGroup::FocusNext(bool forwards) {
  TView* p = FindNext(forwards);
  // Having nowhere to move counts as success.
  return p ? p->Focus() : true;
}

void TGroup::SelectNext(bool forwards) {
  TView* p = FindNext(forwards);
  if (p) p->Select();
}

// ---------------------------------------------------------------- modal execution

bool TGroup::Valid(uint16_t command) {
  // Leaving the group concerns only the current view; other commands need the consent of every
  // subview.
  if (command == cmReleasedFocus) return !Current || !(Current->Options & ofSelectable) || Current->Valid(command);
  return FirstThat([&](TView* v) { return !v->Valid(command); }) == nullptr;
}

uint16_t TGroup::Execute() {
  do {
    // Zero means "keep running", so a command of 0 cannot end the loop. If Valid refuses the
    // result, the loop starts afresh.
    EndState = 0;
    do {
      TEvent event;
      GetEvent(event);
      HandleEvent(event);
      if (event.What != evNothing) EventError(event);
    } while (EndState == 0);
  } while (!Valid(EndState));
  return EndState;
}

void TGroup::EndModal(uint16_t command) {
  if (State & sfModal) {
    EndState = command;
  } else {
    // A group that is not modal passes the request on, so that it can reach the modal view around
    // it.
    TView::EndModal(command);
  }
}

void TGroup::EventError(TEvent& event) {
  // Unhandled events climb the owners; a group without one drops them here.
  if (Owner) Owner->EventError(event);
}

uint16_t TGroup::ExecView(TView* p) {
  if (!p) return cmCancel;
  uint16_t saveOptions = p->Options;
  TGroup* saveOwner = p->Owner;
  TView* saveCurrent = Current;
  p->Options |= ofSelectable;
  // Set before Execute, because EndModal stores its command only in a group that has this flag.
  p->SetState(sfModal, true);
  if (!saveOwner) Insert(p);
  SetCurrent(p);
  uint16_t result = p->Execute();
  // A view inserted just for this run is taken out again but not freed, so the caller can still
  // read its data.
  if (!saveOwner) Delete(p);
  if (saveCurrent && saveCurrent->Owner == this) SetCurrent(saveCurrent);
  p->SetState(sfModal, false);
  p->Options = saveOptions;
  return result;
}

// ---------------------------------------------------------------- data

std::size_t TGroup::DataSize() {
  std::size_t size = 0;
  for (TView* v = first_; v; v = v->Next) size += v->DataSize();
  return size;
}

// The record holds the subviews' data in insertion order, the earliest first.
void TGroup::GetData(void* rec) {
  std::vector<TView*> views;
  for (TView* v = first_; v; v = v->Next) views.push_back(v);
  auto* out = static_cast<unsigned char*>(rec);
  for (auto it = views.rbegin(); it != views.rend(); ++it) {
    (*it)->GetData(out);
    // Each subview must write exactly DataSize bytes, or the fields after it shift.
    out += (*it)->DataSize();
  }
}

// Must walk in the same order as GetData, so that each subview gets back its own part of the
// record.
void TGroup::SetData(const void* rec) {
  std::vector<TView*> views;
  for (TView* v = first_; v; v = v->Next) views.push_back(v);
  const auto* in = static_cast<const unsigned char*>(rec);
  for (auto it = views.rbegin(); it != views.rend(); ++it) {
    (*it)->SetData(in);
    in += (*it)->DataSize();
  }
}

uint16_t TGroup::GetHelpCtx() {
  // The current view's context wins; the group's own is used when there is none.
  uint16_t h = Current ? Current->GetHelpCtx() : hcNoContext;
  return h == hcNoContext ? TView::GetHelpCtx() : h;
}

}  // namespace tv
