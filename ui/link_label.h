#pragma once
// A static text that paints itself: a solid or two-colour gradient background, its own
// font, colours, relief and rotation, flashing, and (in link mode) a hover cursor and a
// click that opens its text with the shell or tells the parent.
//
// It is a general-purpose label: all eighteen settings work, though the About box uses four.
//
// Usage, on a label attached to its control (after the dialog's base initialisation):
//   m_link.SetLinkMode(true, false).SetForeground(RGB(0, 0, 255)).SetUnderline(true);

#include "platform/controls.h"
#include "platform/gdi.h"
#include "platform/win_types.h"

// Gradient from left to right in at most `bands` vertical bands of equal width (the
// last one takes the remainder), in 8.8 fixed point so that every label shows the same
// steps. Nothing is drawn on an empty or inverted rectangle.
void DrawGradientFill(CDC* dc, const CRect& rect, COLORREF left, COLORREF right, int bands = 100);

class CLinkLabel : public CStatic {
 public:
  // The WM_NOTIFY code a click sends the parent in notify-parent mode.
  static constexpr UINT kClickCode = 0x8200;

  CLinkLabel();
  ~CLinkLabel() override;

  CLinkLabel& SetBackground(COLORREF background, COLORREF gradientEnd, bool gradient);
  CLinkLabel& SetForeground(COLORREF text);
  CLinkLabel& SetCaption(const CString& text);
  CLinkLabel& SetBold(bool bold);
  CLinkLabel& SetFaceName(const CString& faceName, BYTE charSet);
  CLinkLabel& SetUnderline(bool underline);
  CLinkLabel& SetItalic(bool italic);
  CLinkLabel& SetPointSize(int points);
  CLinkLabel& SetSunkenEdge(bool sunken);
  CLinkLabel& SetBorder(bool border);
  CLinkLabel& SetTransparent(bool transparent);
  CLinkLabel& SetTextFlashing(bool flashing);
  CLinkLabel& SetBackgroundFlashing(bool flashing);
  CLinkLabel& SetLinkMode(bool link, bool notifyParent);
  CLinkLabel& SetHoverCursor(HCURSOR cursor);
  CLinkLabel& SetRelief(bool relief, bool towardLowerRight);
  CLinkLabel& SetRotation(int degrees, bool rotated);
  CLinkLabel& SetReliefColor(COLORREF relief);

  // What a test or the owner may inspect.
  const LOGFONT& FontDescription() const { return m_logFont; }
  COLORREF TextColor() const { return m_crText; }
  bool FlashPhase() const { return m_flashPhase; }
  int FlashMode() const { return m_flashMode; }
  HCURSOR HoverCursor() const { return m_hoverCursor; }

 protected:
  void PreSubclassWindow() override;

  void OnTimer(UINT_PTR id);
  void OnLButtonDown(UINT flags, CPoint point);
  BOOL OnSetCursor(CWnd* wnd, UINT hitTest, UINT message);
  void OnSysColorChange();
  void OnPaint();

  DECLARE_MESSAGE_MAP()

 private:
  static constexpr UINT_PTR kFlashTimer = 1;
  static constexpr UINT kFlashPeriodMs = 500;
  static constexpr int kFlashNone = 0;
  static constexpr int kFlashText = 1;
  static constexpr int kFlashBackground = 2;

  void RebuildFont();
  void Refresh();
  // The tail of a setting: repaint now (after making the font anew), and chain.
  CLinkLabel& Refreshed();
  CLinkLabel& FontChanged();
  CLinkLabel& SetFlashing(bool flashing, int mode);
  UINT TextFormat(const CString& text) const;
  COLORREF BackgroundColor() const;

  // Fields in the order the class has always kept them.
  COLORREF m_crText;
  COLORREF m_crRelief = RGB(255, 255, 255);
  CBrush m_defaultBrush;
  CBrush m_customBrush;  // no handle when there is no custom background
  LOGFONT m_logFont{};
  CFont m_font;
  bool m_flashPhase = false;
  bool m_flashTimerStarted = false;
  bool m_transparent = false;
  bool m_relief = false;
  bool m_notifyParent = false;
  bool m_rotated = false;
  int m_flashMode = kFlashNone;
  HCURSOR m_hoverCursor = nullptr;
  bool m_reliefLowerRight = false;
  bool m_gradient = false;
  COLORREF m_crGradientEnd = 0;
  COLORREF m_crBackground = 0;
};
