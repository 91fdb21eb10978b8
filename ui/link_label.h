#pragma once
// A static text that paints itself: a solid or two-colour gradient background, its own
// font, colours, relief and rotation, flashing, and (in link mode) a hover cursor and a
// click that opens its text with the shell or tells the parent.
//
// It is a general-purpose label: all eighteen settings work, though the About box uses four.
//
// Usage, on a label attached to its control (after the dialog's base initialisation):
//   link_.SetLinkMode(true, false).SetForeground(RGB(0, 0, 255)).SetUnderline(true);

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
  const LOGFONT& FontDescription() const { return logFont_; }
  COLORREF TextColor() const { return textColor_; }
  bool FlashPhase() const { return flashPhase_; }
  int FlashMode() const { return flashMode_; }
  HCURSOR HoverCursor() const { return hoverCursor_; }

 protected:
  void PreSubclassWindow() override;

  void OnTimer(UINT_PTR id);
  void OnLButtonDown(UINT flags, CPoint point);
  void OnKeyDown(UINT key, UINT repeats, UINT flags);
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

  // What a click does: open the text, or tell the parent.
  void Activate();
  void RebuildFont();
  void Refresh();
  // The tail of a setting: repaint now (after making the font anew), and chain.
  CLinkLabel& Refreshed();
  CLinkLabel& FontChanged();
  CLinkLabel& SetFlashing(bool flashing, int mode);
  UINT TextFormat(const CString& text) const;
  COLORREF BackgroundColor() const;

  // Fields in the order the class has always kept them.
  COLORREF textColor_;
  COLORREF reliefColor_ = RGB(255, 255, 255);
  CBrush defaultBrush_;
  CBrush customBrush_;  // no handle when there is no custom background
  LOGFONT logFont_{};
  CFont font_;
  bool flashPhase_ = false;
  bool flashTimerStarted_ = false;
  bool transparent_ = false;
  bool relief_ = false;
  bool notifyParent_ = false;
  bool rotated_ = false;
  int flashMode_ = kFlashNone;
  HCURSOR hoverCursor_ = nullptr;
  bool reliefLowerRight_ = false;
  bool gradient_ = false;
  COLORREF gradientEndColor_ = 0;
  COLORREF backgroundColor_ = 0;
};
