#include "info/record_list.h"

#include <algorithm>
#include <cstring>

#include "platform/melody.h"
#include "platform/ticks.h"
#include "text/format.h"
#include "toolkit/command_state.h"
#include "toolkit/commands.h"
#include "tv/controls/radio_buttons.h"
#include "tv/controls/static_text.h"
#include "tv/core/group.h"

namespace {

constexpr int kColumns = 3;
constexpr uint8_t kSelectors = 4;
constexpr int kStampColumns = 16;
constexpr int kStampGap = 3;
constexpr uint16_t kMinutesPerEntry = 15;

}  // namespace

TRecordList::TRecordList(const tv::TRect& bounds, tv::TScrollBar* scrollBar,
                         tv::TRadioButtons* intervals, uint8_t& recordRequest)
    : tv::TListViewer(bounds, kColumns, nullptr, scrollBar),
      Intervals(intervals),
      RecordRequest(recordRequest) {
  // The show command comes from a button while another control may have the focus.
  Options |= tv::ofPostProcess;
}

void TRecordList::Shutdown() {
  tv::TListViewer::Shutdown();
  Intervals = nullptr;
  StampLabel = nullptr;
}

void TRecordList::HandleEvent(tv::TEvent& event) {
  tv::TListViewer::HandleEvent(event);
  if (event.What == tv::evCommand && event.Message.Command == cmShowRecord) {
    RequestRecords();
    ClearEvent(event);
  } else if (event.What == tv::evBroadcast && event.Message.Command == cmRecordFrame) {
    ShowRecords(static_cast<const TDeviceRecord*>(event.Message.InfoPtr));
    ClearEvent(event);
  }
}

void TRecordList::RequestRecords() {
  if (Intervals == nullptr) return;
  RecordRequest = static_cast<uint8_t>(Intervals->Value);
  // Off until the link has taken the request over, so that a second press
  // cannot replace a request that is still waiting to go out.
  SetCommandState({cmShowRecord}, false);
  PlaceStamp(kWaiting);
}

void TRecordList::ShowRecords(const TDeviceRecord* record) {
  if (record == nullptr) return;
  const uint8_t selector = record->Selector;
  // An answer without a stamp keeps what the list showed.
  if (record->HasStamp) {
    EntryCount = record->EntryCount;
    Stamp = record->Stamp;
    std::memcpy(Entries, record->Entries, sizeof Entries);
    PlaceStamp(selector);
  }
  SetRange(EntryCount);
  // The running quarter hour is read for its latest entry; a complete one from its start.
  const int item = selector == 0 && EntryCount > 0 ? EntryCount - 1 : 0;
  Select();
  FocusItem(item);
  DrawView();
  PlayMelody(0, kDeviceRecordMelody, kMelodyNoteMs);
}

void TRecordList::PlaceStamp(uint8_t selector) {
  if (StampLabel != nullptr) {
    delete StampLabel;
    StampLabel = nullptr;
  }
  if (Intervals == nullptr || Owner == nullptr) return;
  const tv::TRect intervals = Intervals->GetBounds();
  const int x = intervals.A.X + Intervals->Size.X + kStampGap;
  int row = Intervals->Value;
  std::string text = CharStr('?', kStampColumns);
  if (selector < kSelectors) {
    row = selector;
    text = StampText(Stamp);
  }
  const int y = intervals.A.Y + row;
  StampLabel = new tv::TStaticText(tv::TRect(x, y, x + kStampColumns, y + 1), text);
  Owner->Insert(StampLabel);
}

std::string TRecordList::GetText(int item, int) {
  if (item < 0 || item >= std::min<int>(EntryCount, kMaxEntries)) return std::string();
  const uint8_t consumption = Entries[item][0];
  const uint8_t stage = Entries[item][1];
  return MinSecText(static_cast<uint16_t>((item + 1) * kMinutesPerEntry), ':') + Spaces(3) +
         IfStr(CharStr('*', 3), NumStr(consumption, 3), consumption < kNoValue) + " %   # " +
         ZeroPad(stage, 2);
}
