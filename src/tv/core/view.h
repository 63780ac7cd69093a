#pragma once
// The base of everything on the screen: a rectangle in its owner that draws
// itself, takes events and maps its colours through its owners' palettes.

#include <cstdint>
#include <string>
#include <string_view>

#include "tv/core/command_set.h"
#include "tv/core/draw_buffer.h"
#include "tv/core/event.h"
#include "tv/core/geometry.h"
#include "tv/core/palette.h"

namespace tv {

class TGroup;

// State flags (TView::State).
inline constexpr uint16_t sfVisible = 0x001;
inline constexpr uint16_t sfCursorVis = 0x002;
inline constexpr uint16_t sfCursorIns = 0x004;
inline constexpr uint16_t sfShadow = 0x008;
inline constexpr uint16_t sfActive = 0x010;
inline constexpr uint16_t sfSelected = 0x020;
inline constexpr uint16_t sfFocused = 0x040;
inline constexpr uint16_t sfDragging = 0x080;
inline constexpr uint16_t sfDisabled = 0x100;
inline constexpr uint16_t sfModal = 0x200;
inline constexpr uint16_t sfDefault = 0x400;
inline constexpr uint16_t sfExposed = 0x800;

// Options (TView::Options).
inline constexpr uint16_t ofSelectable = 0x001;
inline constexpr uint16_t ofTopSelect = 0x002;
inline constexpr uint16_t ofFirstClick = 0x004;
inline constexpr uint16_t ofFramed = 0x008;
inline constexpr uint16_t ofPreProcess = 0x010;
inline constexpr uint16_t ofPostProcess = 0x020;
inline constexpr uint16_t ofBuffered = 0x040;
inline constexpr uint16_t ofTileable = 0x080;
inline constexpr uint16_t ofCenterX = 0x100;
inline constexpr uint16_t ofCenterY = 0x200;
inline constexpr uint16_t ofCentered = 0x300;

// Grow modes (TView::GrowMode): which edges follow the owner's lower right corner.
inline constexpr uint8_t gfGrowLoX = 0x01;
inline constexpr uint8_t gfGrowLoY = 0x02;
inline constexpr uint8_t gfGrowHiX = 0x04;
inline constexpr uint8_t gfGrowHiY = 0x08;
inline constexpr uint8_t gfGrowAll = 0x0F;
inline constexpr uint8_t gfGrowRel = 0x10;

// Drag modes (TView::DragMode).
inline constexpr uint8_t dmDragMove = 0x01;
inline constexpr uint8_t dmDragGrow = 0x02;
inline constexpr uint8_t dmLimitLoX = 0x10;
inline constexpr uint8_t dmLimitLoY = 0x20;
inline constexpr uint8_t dmLimitHiX = 0x40;
inline constexpr uint8_t dmLimitHiY = 0x80;
inline constexpr uint8_t dmLimitAll = 0xF0;

// Help contexts.
inline constexpr uint16_t hcNoContext = 0;

// The attribute of a colour index that no palette maps: bright white on red,
// loud enough to be noticed in a test or on the screen.
inline constexpr uint8_t ErrorAttr = 0xCF;

// Events that go to the view under the mouse, and those that go to the focused view.
inline constexpr uint16_t PositionalEvents = evMouse;
inline constexpr uint16_t FocusedEvents = evKeyboard | evCommand;

class TView {
 public:
  explicit TView(const TRect& bounds);
  virtual ~TView();
  TView(const TView&) = delete;
  TView& operator=(const TView&) = delete;

  TGroup* Owner = nullptr;
  TView* Next = nullptr;  // the view behind this one in the owner (nullptr: the last)
  TPoint Origin;
  TPoint Size;
  TPoint Cursor;
  uint8_t GrowMode = 0;
  uint8_t DragMode = dmLimitLoY;
  uint16_t HelpCtx = hcNoContext;
  uint16_t State = sfVisible;
  uint16_t Options = 0;
  uint16_t EventMask = evMouseDown | evKeyDown | evCommand;

  // Drawing.
  virtual void Draw();
  void DrawView();
  // True when the view and all its owners are shown on a screen.
  bool Exposed() const;
  // True when the cell at local reaches the screen: inside every owner and under no view in front.
  bool IsVisibleAt(TPoint local) const;
  virtual TPalette* GetPalette() const;
  // Maps the low byte and the high byte of color through the palettes, each on its own.
  uint16_t GetColor(uint16_t color);
  uint8_t MapColor(uint8_t color);
  // Writes w cells from b on each of h rows; the rows of a TDrawBuffer are one line.
  void WriteBuf(int x, int y, int w, int h, const TDrawBuffer& b);
  void WriteBuf(int x, int y, int w, int h, const TScreenCell* cells);
  void WriteLine(int x, int y, int w, int h, const TDrawBuffer& b);
  void WriteStr(int x, int y, std::string_view text, uint8_t color);

  // Events.
  virtual void HandleEvent(TEvent& event);
  void ClearEvent(TEvent& event);
  virtual void GetEvent(TEvent& event);
  virtual void PutEvent(TEvent& event);
  // Reads events until one in mask or a mouse release comes; true unless it was the release.
  bool MouseEvent(TEvent& event, uint16_t mask);
  bool MouseInView(TPoint mouse);
  bool ContainsMouse(const TEvent& event);
  TPoint MakeLocal(TPoint global);
  TPoint MakeGlobal(TPoint local);

  // Geometry.
  TRect GetBounds() const;
  TRect GetExtent() const;
  // The bounds in screen coordinates.
  TRect GetGlobalBounds() const;
  void Locate(TRect& bounds);
  void SetBounds(const TRect& bounds);
  virtual void ChangeBounds(const TRect& bounds);
  // The new bounds for an owner that changed size by delta.
  virtual void CalcBounds(TRect& bounds, TPoint delta);
  virtual void SizeLimits(TPoint& min, TPoint& max);
  void MoveTo(int x, int y);

  // State.
  virtual void SetState(uint16_t state, bool enable);
  bool GetState(uint16_t state) const { return (State & state) == state; }
  void Select();
  bool Focus();
  void Show();
  void Hide();
  void MakeFirst();
  void PutInFrontOf(TView* target);
  void SetCursor(int x, int y);
  void ShowCursor();
  void HideCursor();

  // Commands: one set for the whole program.
  static bool CommandEnabled(uint16_t command);
  static void EnableCommands(const TCommandSet& commands);
  static void DisableCommands(const TCommandSet& commands);
  static void EnableCommand(uint16_t command);
  static void DisableCommand(uint16_t command);
  static void GetCommands(TCommandSet& commands);
  static void SetCommands(const TCommandSet& commands);
  // Set by every change of the set; the application announces it on its next idle pass.
  static bool CommandSetChanged;

  // Modal execution and data.
  virtual bool Valid(uint16_t command);
  virtual uint16_t Execute();
  virtual void EndModal(uint16_t command);
  TView* TopView();
  virtual std::size_t DataSize();
  virtual void GetData(void* rec);
  virtual void SetData(const void* rec);
  virtual uint16_t GetHelpCtx();

  // The next and previous views in the owner's circular order.
  TView* NextView() const;
  TView* PrevView() const;

  // Called by the owner's destructor before the view is freed.
  virtual void Shutdown() {}

 private:
  static TCommandSet curCommandSet_;
};

// Hands an event to receiver at once; returns the view that cleared it (the
// InfoPtr it left), or nullptr when nobody did or receiver is nullptr.
void* message(TView* receiver, uint16_t what, uint16_t command, void* infoPtr);

}  // namespace tv
