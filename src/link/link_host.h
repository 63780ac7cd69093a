#pragma once
// What the link needs from the application: the desktop to publish to, the
// boxes, the command set and whether files may be touched at the moment.
// The link knows no views; the application implements this.

#include <cstdint>
#include <string>

class TMonthData;

class TLinkHost {
 public:
  // Broadcast commands the link sends to the desktop.
  static constexpr uint16_t cmMonthUpdated = 1000;
  static constexpr uint16_t cmRecordFrame = 1001;

  virtual ~TLinkHost() = default;

  // Publishes a live value to the desktop's views under its live id.
  virtual void SendLiveText(uint16_t id, const std::string& text) = 0;
  // Broadcasts a word (a MonthIndex) or an address to the desktop; delivery is
  // over when the call returns, so the address may point into the link.
  virtual void BroadcastWord(uint16_t command, uint16_t value) = 0;
  virtual void BroadcastPtr(uint16_t command, void* value) = 0;
  // A modal error box at desktop column x, row y, closed with OK.
  virtual void ErrorBox(int16_t x, int16_t y, const std::string& text) = 0;
  // Recomputes which commands are enabled from the link's and the cache's state.
  virtual void UpdateCommands() = 0;
  // cmQuit: off while a request drives the line.
  virtual void SetQuitEnabled(bool enabled) = 0;
  // False while the critical-error box is open: no month file may be touched.
  virtual bool FilesAllowed() = 0;

  // The decoded values for whoever passes them on beyond the screen: after
  // each live answer, and after records count records from index first were
  // stored in month.
  virtual void LiveDecoded() {}
  virtual void RecordsStored(const TMonthData& month, uint16_t first, uint16_t count) {
    (void)month, (void)first, (void)count;
  }
};
