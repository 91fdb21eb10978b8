#include "ui/link_label.h"

#include <QPointer>
#include <QWidget>

#include "platform/cursor.h"
#include "platform/interaction.h"

void DrawGradientFill(CDC* dc, const CRect& rect, COLORREF left, COLORREF right, int bands) {
  int n = bands;
  // No more bands than columns, so a band is at least one pixel wide.
  if (n > rect.Width()) n = rect.Width();
  if (n <= 0) return;
  const int d = n > 1 ? n : 1;

  // 8.8 fixed point: the running components stay exact enough over 100 steps and the
  // divisions truncate toward zero, so every label shows the same bands.
  int red = GetRValue(left) * 256;
  int green = GetGValue(left) * 256;
  int blue = GetBValue(left) * 256;
  // From 0 to 255 in 100 bands the step is 652, so the last band shows 99 * 652 / 256 = 252, just
  // short of the right colour.
  const int redStep = (GetRValue(right) - GetRValue(left)) * 256 / d;
  const int greenStep = (GetGValue(right) - GetGValue(left)) * 256 / d;
  const int blueStep = (GetBValue(right) - GetBValue(left)) * 256 / d;
  // A width of 250 in 100 bands gives 2 pixels each; the last band starts at 198 and takes the
  // remaining 52.
  const int bandWidth = rect.Width() / d;

  dc->SelectStockObject(NULL_PEN);
  int bandLeft = rect.left;
  for (int i = 0; i < n; ++i) {
    const int bandRight = i == n - 1 ? rect.right : bandLeft + bandWidth;
    CBrush brush(RGB(red / 256, green / 256, blue / 256));
    CBrush* old = dc->SelectObject(&brush);
    // The null pen leaves out the right and bottom pixels of a rectangle, hence one
    // more each way: every band covers its columns and the label's last row too.
    dc->Rectangle(bandLeft, rect.top, bandRight + 1, rect.bottom + 1);
    // A brush must be out of the device context before it is deleted, so the old one goes back
    // first.
    dc->SelectObject(old);
    brush.DeleteObject();
    red += redStep;
    green += greenStep;
    blue += blueStep;
    bandLeft = bandRight;
  }
}

CLinkLabel::CLinkLabel() : textColor_(GetSysColor(COLOR_WINDOWTEXT)) {
  defaultBrush_.CreateSolidBrush(GetSysColor(COLOR_BTNFACE));
}

CLinkLabel::~CLinkLabel() {
  font_.DeleteObject();
  defaultBrush_.DeleteObject();
  customBrush_.DeleteObject();
}

// Runs as the control is attached, and replaces whatever logFont_ held with the control's current
// font.
void CLinkLabel::PreSubclassWindow() {
  CStatic::PreSubclassWindow();
  // A window that reports no font starts from the dialogs' default font.
  logFont_ = LogFontFromHandle(reinterpret_cast<HFONT>(SendMessage(WM_GETFONT, 0, 0)));
  RebuildFont();
}

void CLinkLabel::RebuildFont() {
  // The font object can hold one handle, so the old font goes before the new one is made.
  font_.DeleteObject();
  font_.CreateFontIndirect(&logFont_);
}

CLinkLabel& CLinkLabel::Refreshed() {
  Refresh();
  return *this;
}

CLinkLabel& CLinkLabel::FontChanged() {
  RebuildFont();
  return Refreshed();
}

// Repaints the label at once, then the same area of the parent, whose picture shows behind a
// transparent label. The rectangle is in screen coordinates until the parent converts it.
void CLinkLabel::Refresh() {
  CRect rect;
  GetWindowRect(&rect);
  RedrawWindow(nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
  CWnd* parent = GetParent();
  if (!parent) return;
  parent->ScreenToClient(&rect);
  parent->InvalidateRect(&rect, TRUE);
  parent->UpdateWindow();
}

CLinkLabel& CLinkLabel::SetBackground(COLORREF background, COLORREF gradientEnd, bool gradient) {
  backgroundColor_ = background;
  gradientEndColor_ = gradientEnd;
  gradient_ = gradient;
  customBrush_.DeleteObject();
  // With a gradient the brush stays without a handle, which BackgroundColor and OnPaint take to
  // mean that there is no solid custom colour.
  if (!gradient) customBrush_.CreateSolidBrush(background);
  return Refreshed();
}

CLinkLabel& CLinkLabel::SetForeground(COLORREF text) {
  textColor_ = text;
  return Refreshed();
}

CLinkLabel& CLinkLabel::SetCaption(const CString& text) {
  SetWindowText(text);
  return Refreshed();
}

CLinkLabel& CLinkLabel::SetBold(bool bold) {
  logFont_.lfWeight = bold ? FW_BOLD : FW_NORMAL;
  return FontChanged();
}

CLinkLabel& CLinkLabel::SetFaceName(const CString& faceName, BYTE charSet) {
  logFont_.lfCharSet = charSet;
  SetLogFontFaceName(logFont_, faceName);
  return FontChanged();
}

CLinkLabel& CLinkLabel::SetUnderline(bool underline) {
  logFont_.lfUnderline = underline ? 1 : 0;
  return FontChanged();
}

CLinkLabel& CLinkLabel::SetItalic(bool italic) {
  logFont_.lfItalic = italic ? 1 : 0;
  return FontChanged();
}

CLinkLabel& CLinkLabel::SetPointSize(int points) {
  CFont sized;
  // The call takes tenths of a point, so 12 points are passed as 120. The temporary font serves to
  // work out the size; only its height and width are copied, which keeps weight, slant and
  // underline as set.
  sized.CreatePointFont(points * 10, logFont_.lfFaceName);
  LOGFONT lf;
  sized.GetLogFont(&lf);
  logFont_.lfHeight = lf.lfHeight;
  logFont_.lfWidth = lf.lfWidth;
  sized.DeleteObject();
  return FontChanged();
}

CLinkLabel& CLinkLabel::SetSunkenEdge(bool sunken) {
  // The frame is worked out again only on SWP_FRAMECHANGED; without it the edge would not change
  // on screen.
  ModifyStyleEx(sunken ? 0 : WS_EX_STATICEDGE, sunken ? WS_EX_STATICEDGE : 0, SWP_FRAMECHANGED);
  return *this;
}

CLinkLabel& CLinkLabel::SetBorder(bool border) {
  ModifyStyle(border ? 0 : WS_BORDER, border ? WS_BORDER : 0, SWP_FRAMECHANGED);
  return *this;
}

CLinkLabel& CLinkLabel::SetTransparent(bool transparent) {
  transparent_ = transparent;
  // The extended style stays once given, whatever the flag; painting reads the flag.
  ModifyStyleEx(0, WS_EX_TRANSPARENT);
  return Refreshed();
}

CLinkLabel& CLinkLabel::SetTextFlashing(bool flashing) { return SetFlashing(flashing, kFlashText); }

CLinkLabel& CLinkLabel::SetBackgroundFlashing(bool flashing) { return SetFlashing(flashing, kFlashBackground); }

// Both kinds of flashing share one timer and one mode, so starting one replaces the other, and
// stopping either kills the timer. The phase starts false without a repaint: the first tick, at
// 500 ms, draws the normal look, and the second, at 1000 ms, the off phase, unless something
// repaints the label sooner.
CLinkLabel& CLinkLabel::SetFlashing(bool flashing, int mode) {
  const bool wasStarted = flashTimerStarted_;
  if (wasStarted) KillTimer(kFlashTimer);
  if (flashing) {
    flashPhase_ = false;
    flashTimerStarted_ = true;
    SetTimer(kFlashTimer, kFlashPeriodMs);
    flashMode_ = mode;
    return *this;
  }
  // Stopping text flashing ends the mode; stopping the background leaves it set.
  if (mode == kFlashText) flashMode_ = kFlashNone;
  // A flash stopped in its off phase would stay off (the text gone into the
  // background, or the colours swapped) until something else repainted the label.
  if (wasStarted) {
    flashPhase_ = true;
    Refresh();
  }
  return *this;
}

CLinkLabel& CLinkLabel::SetLinkMode(bool link, bool notifyParent) {
  notifyParent_ = notifyParent;
  // A static control without SS_NOTIFY lets the mouse through to its parent, so neither the click
  // nor the hover cursor would work.
  ModifyStyle(link ? 0 : SS_NOTIFY, link ? SS_NOTIFY : 0);
  return *this;
}

CLinkLabel& CLinkLabel::SetHoverCursor(HCURSOR cursor) {
  // The label does not destroy this handle, so it must stay valid for as long as the label may
  // show it.
  hoverCursor_ = cursor;
  return *this;
}

CLinkLabel& CLinkLabel::SetRelief(bool relief, bool towardLowerRight) {
  relief_ = relief;
  reliefLowerRight_ = towardLowerRight;
  return Refreshed();
}

CLinkLabel& CLinkLabel::SetRotation(int degrees, bool rotated) {
  // Fonts take angles in tenths of a degree: 45 degrees become 450. Line and characters turn by
  // the same angle.
  logFont_.lfEscapement = degrees * 10;
  logFont_.lfOrientation = degrees * 10;
  rotated_ = rotated;
  return FontChanged();
}

CLinkLabel& CLinkLabel::SetReliefColor(COLORREF relief) {
  reliefColor_ = relief;
  return Refreshed();
}

void CLinkLabel::OnTimer(UINT_PTR /*id*/) {
  flashPhase_ = !flashPhase_;
  Refresh();
  Default();
}

void CLinkLabel::OnLButtonDown(UINT /*flags*/, CPoint /*point*/) {
  Activate();
  Default();
}

// A link that takes the keyboard focus opens with Enter or Space, as a button does.
void CLinkLabel::OnKeyDown(UINT key, UINT /*repeats*/, UINT /*flags*/) {
  if (key == VK_RETURN || key == VK_SPACE)
    Activate();
  else
    Default();
}

void CLinkLabel::Activate() {
  CString text;
  GetWindowText(text);
  if (!notifyParent_) {
    // Without a browser the click would do nothing the user can see. The opener may
    // fail after the box that held the label has closed; the message then has no owner.
    QPointer<QWidget> label = GetSafeHwnd();
    ShellOpen(text, [label, text] {
      ShowMessageBox(label.data(), ("This address could not be opened:\n" + text).c_str(), nullptr,
                     MB_OK | MB_ICONEXCLAMATION);
    });
  } else if (CWnd* parent = GetParent()) {
    NMHDR header;
    header.hwndFrom = GetSafeHwnd();
    header.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID());
    header.code = kClickCode;
    parent->SendMessage(WM_NOTIFY, header.idFrom, reinterpret_cast<LPARAM>(&header));
  }
}

BOOL CLinkLabel::OnSetCursor(CWnd* /*wnd*/, UINT /*hitTest*/, UINT /*message*/) {
  if (hoverCursor_) {
    SetCursor(hoverCursor_);
    // TRUE stops further handling, which would otherwise put the default cursor back.
    return TRUE;
  }
  return Default() ? TRUE : FALSE;
}

BEGIN_MESSAGE_MAP(CLinkLabel, CStatic)
  ON_WM_TIMER()
  ON_WM_LBUTTONDOWN()
  ON_WM_KEYDOWN()
  ON_WM_SETCURSOR()
  ON_WM_SYSCOLORCHANGE()
  ON_WM_PAINT()
END_MESSAGE_MAP()

void CLinkLabel::OnSysColorChange() {
  // The default brush follows the new system colours; the text keeps the colour from the
  // constructor or SetForeground.
  defaultBrush_.DeleteObject();
  defaultBrush_.CreateSolidBrush(GetSysColor(COLOR_BTNFACE));
  Refresh();
}

// A solid custom colour comes first, then the gradient's left colour, then the default. OnPaint
// uses the result for the text while a background flash has the colours swapped.
COLORREF CLinkLabel::BackgroundColor() const {
  if (customBrush_.GetSafeHandle()) return customBrush_.Color();
  if (gradient_) return backgroundColor_;
  return defaultBrush_.Color();
}

UINT CLinkLabel::TextFormat(const CString& text) const {
  const DWORD style = GetStyle();
  if (style & SS_CENTERIMAGE) {
    // One line of text sits in the middle both ways; several lines only across.
    if (text.find("\r\n") == CString::npos) return DT_CENTER | DT_VCENTER | DT_SINGLELINE;
    return DT_CENTER;
  }
  // These alignment styles are values within the mask, not separate bits, so they are compared
  // whole.
  switch (style & SS_TYPEMASK) {
    case SS_CENTER: return DT_CENTER | DT_WORDBREAK;
    case SS_RIGHT: return DT_RIGHT | DT_WORDBREAK;
    case SS_LEFTNOWORDWRAP: return DT_LEFT;
    default: return DT_LEFT | DT_WORDBREAK;
  }
}

void CLinkLabel::OnPaint() {
  CPaintDC paintDC(this);
  CRect client;
  GetClientRect(&client);
  CString text;
  GetWindowText(text);

  // An opaque label composes its whole picture off screen and shows it in one copy.
  CDC memoryDC;
  CBitmap bitmap;
  CBitmap* oldBitmap = nullptr;
  CDC* dc = &paintDC;
  if (!transparent_) {
    memoryDC.CreateCompatibleDC(&paintDC);
    bitmap.CreateCompatibleBitmap(&paintDC, client.Width(), client.Height());
    oldBitmap = memoryDC.SelectObject(&bitmap);
    dc = &memoryDC;
  }

  const int oldMode = dc->SetBkMode(TRANSPARENT);
  const COLORREF oldColor = dc->SetTextColor(textColor_);
  CFont* oldFont = dc->SelectObject(&font_);

  // In the off phase of a background flash the label shows its colours swapped.
  const bool swapped = flashMode_ == kFlashBackground && !flashPhase_;
  if (!transparent_) {
    if (swapped) {
      dc->FillSolidRect(client, textColor_);
    } else if (gradient_) {
      DrawGradientFill(dc, client, backgroundColor_, gradientEndColor_);
    } else {
      dc->FillRect(client, customBrush_.GetSafeHandle() ? &customBrush_ : &defaultBrush_);
    }
  }
  if (swapped) dc->SetTextColor(BackgroundColor());
  if (flashMode_ == kFlashText && !flashPhase_) {
    dc->SetTextColor(customBrush_.GetSafeHandle() ? customBrush_.Color() : RGB(0, 0, 0));
  }

  const UINT format = TextFormat(text);
  if (rotated_) {
    const UINT oldAlign = dc->SetTextAlign(TA_BASELINE);
    const CPoint oldOrigin = dc->SetViewportOrg(client.Width() / 2, client.Height() / 2);
    dc->TextOut(0, 0, text);
    dc->SetViewportOrg(oldOrigin);
    dc->SetTextAlign(oldAlign);
  } else {
    CRect box = client;
    dc->DrawText(text, &box, format);
    if (relief_) {
      dc->SetTextColor(reliefColor_);
      const int offset = reliefLowerRight_ ? 1 : -1;
      box.OffsetRect(offset, offset);
      dc->DrawText(text, &box, format);
    }
  }

  dc->SetBkMode(oldMode);
  dc->SelectObject(oldFont);
  dc->SetTextColor(oldColor);

  if (!transparent_) {
    paintDC.BitBlt(0, 0, client.Width(), client.Height(), &memoryDC, 0, 0, SRCCOPY);
    memoryDC.SelectObject(oldBitmap);
    memoryDC.DeleteDC();
    bitmap.DeleteObject();
  }
  if (GetFocus() == this) {
    paintDC.SetTextColor(textColor_);
    paintDC.DrawFocusRect(&client);
  }
}
