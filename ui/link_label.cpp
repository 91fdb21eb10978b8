#include "ui/link_label.h"

#include "platform/cursor.h"
#include "platform/interaction.h"

void DrawGradientFill(CDC* dc, const CRect& rect, COLORREF left, COLORREF right, int bands) {
  int n = bands;
  if (n > rect.Width()) n = rect.Width();
  if (n <= 0) return;
  const int d = n > 1 ? n : 1;

  // 8.8 fixed point: the running components stay exact enough over 100 steps and the
  // divisions truncate toward zero, so every label shows the same bands.
  int red = GetRValue(left) * 256;
  int green = GetGValue(left) * 256;
  int blue = GetBValue(left) * 256;
  const int redStep = (GetRValue(right) - GetRValue(left)) * 256 / d;
  const int greenStep = (GetGValue(right) - GetGValue(left)) * 256 / d;
  const int blueStep = (GetBValue(right) - GetBValue(left)) * 256 / d;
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
    dc->SelectObject(old);
    brush.DeleteObject();
    red += redStep;
    green += greenStep;
    blue += blueStep;
    bandLeft = bandRight;
  }
}

CLinkLabel::CLinkLabel() : m_crText(GetSysColor(COLOR_WINDOWTEXT)) {
  m_defaultBrush.CreateSolidBrush(GetSysColor(COLOR_BTNFACE));
}

CLinkLabel::~CLinkLabel() {
  m_font.DeleteObject();
  m_defaultBrush.DeleteObject();
  m_customBrush.DeleteObject();
}

void CLinkLabel::PreSubclassWindow() {
  CStatic::PreSubclassWindow();
  // A window that reports no font starts from the dialogs' default font.
  m_logFont = LogFontFromHandle(reinterpret_cast<HFONT>(SendMessage(WM_GETFONT, 0, 0)));
  RebuildFont();
}

void CLinkLabel::RebuildFont() {
  m_font.DeleteObject();
  m_font.CreateFontIndirect(&m_logFont);
}

CLinkLabel& CLinkLabel::Refreshed() {
  Refresh();
  return *this;
}

CLinkLabel& CLinkLabel::FontChanged() {
  RebuildFont();
  return Refreshed();
}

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
  m_crBackground = background;
  m_crGradientEnd = gradientEnd;
  m_gradient = gradient;
  m_customBrush.DeleteObject();
  if (!gradient) m_customBrush.CreateSolidBrush(background);
  return Refreshed();
}

CLinkLabel& CLinkLabel::SetForeground(COLORREF text) {
  m_crText = text;
  return Refreshed();
}

CLinkLabel& CLinkLabel::SetCaption(const CString& text) {
  SetWindowText(text);
  return Refreshed();
}

CLinkLabel& CLinkLabel::SetBold(bool bold) {
  m_logFont.lfWeight = bold ? FW_BOLD : FW_NORMAL;
  return FontChanged();
}

CLinkLabel& CLinkLabel::SetFaceName(const CString& faceName, BYTE charSet) {
  m_logFont.lfCharSet = charSet;
  SetLogFontFaceName(m_logFont, faceName);
  return FontChanged();
}

CLinkLabel& CLinkLabel::SetUnderline(bool underline) {
  m_logFont.lfUnderline = underline ? 1 : 0;
  return FontChanged();
}

CLinkLabel& CLinkLabel::SetItalic(bool italic) {
  m_logFont.lfItalic = italic ? 1 : 0;
  return FontChanged();
}

CLinkLabel& CLinkLabel::SetPointSize(int points) {
  CFont sized;
  sized.CreatePointFont(points * 10, m_logFont.lfFaceName);
  LOGFONT lf;
  sized.GetLogFont(&lf);
  m_logFont.lfHeight = lf.lfHeight;
  m_logFont.lfWidth = lf.lfWidth;
  sized.DeleteObject();
  return FontChanged();
}

CLinkLabel& CLinkLabel::SetSunkenEdge(bool sunken) {
  ModifyStyleEx(sunken ? 0 : WS_EX_STATICEDGE, sunken ? WS_EX_STATICEDGE : 0, SWP_FRAMECHANGED);
  return *this;
}

CLinkLabel& CLinkLabel::SetBorder(bool border) {
  ModifyStyle(border ? 0 : WS_BORDER, border ? WS_BORDER : 0, SWP_FRAMECHANGED);
  return *this;
}

CLinkLabel& CLinkLabel::SetTransparent(bool transparent) {
  m_transparent = transparent;
  // The extended style stays once given, whatever the flag; painting reads the flag.
  ModifyStyleEx(0, WS_EX_TRANSPARENT);
  return Refreshed();
}

CLinkLabel& CLinkLabel::SetTextFlashing(bool flashing) { return SetFlashing(flashing, kFlashText); }

CLinkLabel& CLinkLabel::SetBackgroundFlashing(bool flashing) { return SetFlashing(flashing, kFlashBackground); }

CLinkLabel& CLinkLabel::SetFlashing(bool flashing, int mode) {
  const bool wasStarted = m_flashTimerStarted;
  if (wasStarted) KillTimer(kFlashTimer);
  if (flashing) {
    m_flashPhase = false;
    m_flashTimerStarted = true;
    SetTimer(kFlashTimer, kFlashPeriodMs);
    m_flashMode = mode;
    return *this;
  }
  // Stopping text flashing ends the mode; stopping the background leaves it set.
  if (mode == kFlashText) m_flashMode = kFlashNone;
  // A flash stopped in its off phase would stay off (the text gone into the
  // background, or the colours swapped) until something else repainted the label.
  if (wasStarted) {
    m_flashPhase = true;
    Refresh();
  }
  return *this;
}

CLinkLabel& CLinkLabel::SetLinkMode(bool link, bool notifyParent) {
  m_notifyParent = notifyParent;
  ModifyStyle(link ? 0 : SS_NOTIFY, link ? SS_NOTIFY : 0);
  return *this;
}

CLinkLabel& CLinkLabel::SetHoverCursor(HCURSOR cursor) {
  m_hoverCursor = cursor;
  return *this;
}

CLinkLabel& CLinkLabel::SetRelief(bool relief, bool towardLowerRight) {
  m_relief = relief;
  m_reliefLowerRight = towardLowerRight;
  return Refreshed();
}

CLinkLabel& CLinkLabel::SetRotation(int degrees, bool rotated) {
  m_logFont.lfEscapement = degrees * 10;
  m_logFont.lfOrientation = degrees * 10;
  m_rotated = rotated;
  return FontChanged();
}

CLinkLabel& CLinkLabel::SetReliefColor(COLORREF relief) {
  m_crRelief = relief;
  return Refreshed();
}

void CLinkLabel::OnTimer(UINT_PTR /*id*/) {
  m_flashPhase = !m_flashPhase;
  Refresh();
  Default();
}

void CLinkLabel::OnLButtonDown(UINT /*flags*/, CPoint /*point*/) {
  CString text;
  GetWindowText(text);
  if (!m_notifyParent) {
    // Without a browser the click would do nothing the user can see.
    if (ShellExecute(GetSafeHwnd(), "open", text.c_str(), nullptr, nullptr, SW_SHOWNORMAL) <= 32)
      MessageBox(("This address could not be opened:\n" + text).c_str(), nullptr, MB_OK | MB_ICONEXCLAMATION);
  } else if (CWnd* parent = GetParent()) {
    NMHDR header;
    header.hwndFrom = GetSafeHwnd();
    header.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID());
    header.code = kClickCode;
    parent->SendMessage(WM_NOTIFY, header.idFrom, reinterpret_cast<LPARAM>(&header));
  }
  Default();
}

BOOL CLinkLabel::OnSetCursor(CWnd* /*wnd*/, UINT /*hitTest*/, UINT /*message*/) {
  if (m_hoverCursor) {
    SetCursor(m_hoverCursor);
    return TRUE;
  }
  return Default() ? TRUE : FALSE;
}

BEGIN_MESSAGE_MAP(CLinkLabel, CStatic)
  ON_WM_TIMER()
  ON_WM_LBUTTONDOWN()
  ON_WM_SETCURSOR()
  ON_WM_SYSCOLORCHANGE()
  ON_WM_PAINT()
END_MESSAGE_MAP()

void CLinkLabel::OnSysColorChange() {
  m_defaultBrush.DeleteObject();
  m_defaultBrush.CreateSolidBrush(GetSysColor(COLOR_BTNFACE));
  Refresh();
}

COLORREF CLinkLabel::BackgroundColor() const {
  if (m_customBrush.GetSafeHandle()) return m_customBrush.Color();
  if (m_gradient) return m_crBackground;
  return m_defaultBrush.Color();
}

UINT CLinkLabel::TextFormat(const CString& text) const {
  const DWORD style = GetStyle();
  if (style & SS_CENTERIMAGE) {
    // One line of text sits in the middle both ways; several lines only across.
    if (text.find("\r\n") == CString::npos) return DT_CENTER | DT_VCENTER | DT_SINGLELINE;
    return DT_CENTER;
  }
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
  if (!m_transparent) {
    memoryDC.CreateCompatibleDC(&paintDC);
    bitmap.CreateCompatibleBitmap(&paintDC, client.Width(), client.Height());
    oldBitmap = memoryDC.SelectObject(&bitmap);
    dc = &memoryDC;
  }

  const int oldMode = dc->SetBkMode(TRANSPARENT);
  const COLORREF oldColor = dc->SetTextColor(m_crText);
  CFont* oldFont = dc->SelectObject(&m_font);

  // In the off phase of a background flash the label shows its colours swapped.
  const bool swapped = m_flashMode == kFlashBackground && !m_flashPhase;
  if (!m_transparent) {
    if (swapped) {
      dc->FillSolidRect(client, m_crText);
    } else if (m_gradient) {
      DrawGradientFill(dc, client, m_crBackground, m_crGradientEnd);
    } else {
      dc->FillRect(client, m_customBrush.GetSafeHandle() ? &m_customBrush : &m_defaultBrush);
    }
  }
  if (swapped) dc->SetTextColor(BackgroundColor());
  if (m_flashMode == kFlashText && !m_flashPhase) {
    dc->SetTextColor(m_customBrush.GetSafeHandle() ? m_customBrush.Color() : RGB(0, 0, 0));
  }

  const UINT format = TextFormat(text);
  if (m_rotated) {
    const UINT oldAlign = dc->SetTextAlign(TA_BASELINE);
    const CPoint oldOrigin = dc->SetViewportOrg(client.Width() / 2, client.Height() / 2);
    dc->TextOut(0, 0, text);
    dc->SetViewportOrg(oldOrigin);
    dc->SetTextAlign(oldAlign);
  } else {
    CRect box = client;
    dc->DrawText(text, &box, format);
    if (m_relief) {
      dc->SetTextColor(m_crRelief);
      const int offset = m_reliefLowerRight ? 1 : -1;
      box.OffsetRect(offset, offset);
      dc->DrawText(text, &box, format);
    }
  }

  dc->SetBkMode(oldMode);
  dc->SelectObject(oldFont);
  dc->SetTextColor(oldColor);

  if (!m_transparent) {
    paintDC.BitBlt(0, 0, client.Width(), client.Height(), &memoryDC, 0, 0, SRCCOPY);
    memoryDC.SelectObject(oldBitmap);
    memoryDC.DeleteDC();
    bitmap.DeleteObject();
  }
}
