#pragma once
// The list of the device-record dialog: it asks the link for the record
// chosen in the radio buttons, takes the answer when the link broadcasts it,
// and shows one row per quarter hour (consumption in percent and stage),
// three columns side by side. The time stamp of the listed record stands
// next to the caption of the record it belongs to.

#include <cstdint>
#include <string>

#include "protocol/answers.h"
#include "tv/controls/list_viewer.h"

namespace tv {
class TRadioButtons;
class TScrollBar;
class TStaticText;
}  // namespace tv

class TRecordList : public tv::TListViewer {
 public:
  static constexpr int kMaxEntries = kMaxDeviceRecordEntries;
  // Consumption byte of an entry without a value.
  static constexpr uint8_t kNoValue = 255;
  // The label that stands in for a stamp while a record is on its way.
  static constexpr uint8_t kWaiting = 255;

  // recordRequest is where the link looks for a record to fetch; it must
  // outlive the list.
  TRecordList(const tv::TRect& bounds, tv::TScrollBar* scrollBar, tv::TRadioButtons* intervals,
              uint8_t& recordRequest);

  void HandleEvent(tv::TEvent& event) override;
  std::string GetText(int item, int maxLen) override;
  void Shutdown() override;

  // Hands the selector of the radio buttons to the link and marks the wait.
  void RequestRecords();
  // Takes a device record as the link decoded it.
  void ShowRecords(const TDeviceRecord* record);
  // Puts the stamp label on the row of selector's caption; a selector of 4
  // or more puts question marks on the row of the chosen caption instead.
  void PlaceStamp(uint8_t selector);

  tv::TRadioButtons* Intervals;
  tv::TStaticText* StampLabel = nullptr;
  uint8_t EntryCount = 0;
  uint32_t Stamp = 0;
  uint8_t Entries[kMaxEntries][2] = {};

 private:
  uint8_t& RecordRequest;
};
