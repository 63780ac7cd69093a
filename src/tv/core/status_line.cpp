/*
 * Shows the keys that apply in the current help context and turns them, or clicks on their
 * entries, into commands. The definitions form a linked list, each with a range of contexts and
 * its own list of items; FindItems picks the one in force, and drawing, clicks and keys work on
 * its items. Update, called from the program's idle pass, switches the definition when the context
 * changes. The lists are heap objects owned from the front: freeing the first frees the rest.
 */
#include "tv/core/status_line.h"

#include "tv/core/group.h"
#include "tv/core/heap_string.h"
#include "tv/core/program.h"
#include "tv/core/util.h"

namespace tv {

namespace {
// Roles: normal text, disabled text, shortcut, and the same three selected.
TPalette StatusLinePalette(std::string_view("\x02\x03\x04\x05\x06\x07", 6));
constexpr char HintSeparator = '\xB3';

// One blank on either side: "~Alt-X~ Exit" counts 10 characters and takes 12 columns. Text must
// not be nullptr, so callers skip such items first.
int ItemWidth(const TStatusItem& item) { return static_cast<int>(CStrLen(*item.Text)) + 2; }
}  // namespace

TStatusItem::TStatusItem(std::string_view text, uint16_t keyCode, uint16_t command, TStatusItem* next)
    : Next(next), Text(NewStr(text)), KeyCode(keyCode), Command(command) {}

TStatusItem::~TStatusItem() {
  DisposeStr(Text);
  // Frees the rest of the chain as well, so an item may belong to only one chain and must come
  // from new.
  delete Next;
}

TStatusDef::TStatusDef(uint16_t min, uint16_t max, TStatusItem* items, TStatusDef* next)
    : Next(next), Min(min), Max(max), Items(items) {}

TStatusDef::~TStatusDef() {
  delete Items;
  delete Next;
}

TStatusItem& operator+(TStatusItem& first, TStatusItem& item) {
  TStatusItem* last = &first;
  while (last->Next) last = last->Next;
  // Links the object itself, not a copy; it may bring a chain of its own.
  last->Next = &item;
  return first;
}

TStatusDef& operator+(TStatusDef& def, TStatusItem& item) {
  // The item goes to the last definition of the chain, not to def itself when others follow it.
  TStatusDef* last = &def;
  while (last->Next) last = last->Next;
  if (last->Items) {
    *last->Items + item;
  } else {
    last->Items = &item;
  }
  return def;
}

TStatusLine::TStatusLine(const TRect& bounds, TStatusDef* defs) : TView(bounds), Defs(defs) {
  Options |= ofPreProcess;
  EventMask |= evBroadcast;
  // Both vertical edges follow the owner's bottom, which keeps the height, and the right edge
  // follows its width.
  GrowMode = gfGrowLoY | gfGrowHiX | gfGrowHiY;
  FindItems();
}

TStatusLine::~TStatusLine() { delete Defs; }

TPalette* TStatusLine::GetPalette() const { return &StatusLinePalette; }

// Both ends of a range count, and the first match wins where ranges overlap. Without a match there
// are no items.
void TStatusLine::FindItems() {
  Items = nullptr;
  for (TStatusDef* d = Defs; d; d = d->Next) {
    if (HelpCtx >= d->Min && HelpCtx <= d->Max) {
      Items = d->Items;
      return;
    }
  }
}

void TStatusLine::Draw() {
  uint16_t normal = GetColor(0x0301);
  // Both bytes name the same index, so a disabled entry does not set off its shortcut.
  uint16_t disabled = GetColor(0x0202);
  TDrawBuffer b;
  b.MoveChar(0, ' ', static_cast<uint8_t>(normal), Size.X);
  int x = 0;
  for (TStatusItem* item = Items; item; item = item->Next) {
    if (!item->Text) continue;
    int width = ItemWidth(*item);
    // An entry that does not fit whole ends the row; later, shorter ones are not tried.
    if (x + width > Size.X) break;
    uint16_t colors = TView::CommandEnabled(item->Command) ? normal : disabled;
    b.MoveChar(x, ' ', static_cast<uint8_t>(colors), 1);
    b.MoveCStr(x + 1, *item->Text, colors);
    b.MoveChar(x + width - 1, ' ', static_cast<uint8_t>(colors), 1);
    x += width;
  }
  // The hint starts two columns after x, so at least one column must be left there.
  if (x < Size.X - 2) {
    std::string hint = Hint(HelpCtx);
    if (!hint.empty()) {
      b.MoveChar(x, HintSeparator, static_cast<uint8_t>(normal), 1);
      b.MoveStr(x + 2, hint, static_cast<uint8_t>(normal));
    }
  }
  WriteLine(0, 0, Size.X, 1, b);
}

// Repeats the layout of Draw and must stay in step with it, or clicks would hit the wrong entry.
// With widths 12 and 8, column 12 belongs to the second entry.
TStatusItem* TStatusLine::ItemAt(int x) const {
  int left = 0;
  for (TStatusItem* item = Items; item; item = item->Next) {
    if (!item->Text) continue;
    int width = ItemWidth(*item);
    if (left + width > Size.X) return nullptr;
    if (x >= left && x < left + width) return item;
    left += width;
  }
  return nullptr;
}

void TStatusLine::HandleEvent(TEvent& event) {
  TView::HandleEvent(event);
  switch (event.What) {
    case evMouseDown: {
      TStatusItem* item = ItemAt(MakeLocal(event.Mouse.Where).X);
      if (item && TView::CommandEnabled(item->Command)) {
        event.What = evCommand;
        event.Message.Command = item->Command;
        event.Message.InfoPtr = nullptr;
      } else {
        // A click beside the entries or on a disabled one is used up here.
        ClearEvent(event);
      }
      break;
    }
    case evKeyDown:
      for (TStatusItem* item = Items; item; item = item->Next) {
        // A disabled item does not end the search, so a later item with the same key can still
        // answer. An unmatched key stays as it is.
        if (item->KeyCode == event.KeyDown.KeyCode && TView::CommandEnabled(item->Command)) {
          event.What = evCommand;
          event.Message.Command = item->Command;
          event.Message.InfoPtr = nullptr;
          break;
        }
      }
      break;
    case evBroadcast:
      if (event.Message.Command == cmCommandSetChanged) DrawView();
      break;
    default:
      break;
  }
}

std::string TStatusLine::Hint(uint16_t) { return std::string(); }

void TStatusLine::Update() {
  uint16_t h = TProgram::Application ? TProgram::Application->GetHelpCtx() : hcNoContext;
  // The stored context starts at 0xFFFF, so the first call with another context draws the line;
  // after that only a change does.
  if (h == shownHelpCtx_) return;
  shownHelpCtx_ = h;
  HelpCtx = h;
  FindItems();
  DrawView();
}

}  // namespace tv
