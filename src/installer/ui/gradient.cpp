/*
 * Implements the gradient window class: each window owns a GradientData block, allocated on
 * WM_NCCREATE, kept in GWLP_USERDATA and freed on WM_NCDESTROY. Painting splits the client length
 * into spans with gradientBandSpan, fills each span with gradientBandColour, then draws the window
 * text centred on one line. setGradientStyle and WM_SETFONT change the stored data and invalidate
 * the window, so the next paint shows the change.
 */
#include "installer/ui/gradient.h"

#include <algorithm>

namespace qh::installer::ui {
namespace {

struct GradientData {
  GradientStyle style;
  HFONT font = nullptr;
};

GradientData* dataOf(HWND window) { return reinterpret_cast<GradientData*>(GetWindowLongPtrW(window, GWLP_USERDATA)); }

// With one band, steps is zero and that band takes the begin colour instead of dividing by zero.
int channelStep(int from, int to, int index, int steps) { return steps == 0 ? from : from + (to - from) * index / steps; }

void paint(HWND window, HDC dc, const GradientData& data) {
  RECT client;
  GetClientRect(window, &client);
  const bool horizontal = data.style.direction == GradientDirection::Horizontal;
  const int length = horizontal ? client.right : client.bottom;
  const int bands = std::max(1, data.style.bands);
  for (int i = 0; i < bands; ++i) {
    int first = 0, last = 0;
    gradientBandSpan(length, bands, i, first, last);
    // With more bands than pixels some spans are empty. For example, a length of 10 with 64 bands
    // gives band 0 the span [0,0), which is skipped, and band 6 the span [0,1).
    if (first >= last) continue;
    RECT band = horizontal ? RECT{first, 0, last, client.bottom} : RECT{0, first, client.right, last};
    // The stock DC brush recoloured per band avoids creating and deleting a brush for each band.
    SetDCBrushColor(dc, gradientBandColour(data.style, i));
    FillRect(dc, &band, static_cast<HBRUSH>(GetStockObject(DC_BRUSH)));
  }

  wchar_t caption[256];
  const int n = GetWindowTextW(window, caption, 256);
  if (n > 0) {
    HGDIOBJ old = SelectObject(dc, data.font ? data.font : GetStockObject(DEFAULT_GUI_FONT));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, data.style.captionColour);
    DrawTextW(dc, caption, n, &client, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
    SelectObject(dc, old);
  }
}

LRESULT CALLBACK gradientProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_NCCREATE:
      SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(new GradientData));
      break;
    case WM_NCDESTROY:
      delete dataOf(window);
      SetWindowLongPtrW(window, GWLP_USERDATA, 0);
      break;
    case WM_ERASEBKGND:
      return 1;  // the gradient covers every pixel
    case WM_PAINT:
    case WM_PRINTCLIENT: {
      PAINTSTRUCT ps;
      // WM_PRINTCLIENT supplies its DC in wParam, so only WM_PAINT goes through BeginPaint and
      // EndPaint.
      HDC dc = message == WM_PAINT ? BeginPaint(window, &ps) : reinterpret_cast<HDC>(wParam);
      if (GradientData* data = dataOf(window)) paint(window, dc, *data);
      if (message == WM_PAINT) EndPaint(window, &ps);
      return 0;
    }
    case WM_SETFONT:
      if (GradientData* data = dataOf(window)) data->font = reinterpret_cast<HFONT>(wParam);
      // The low word of lParam is WM_SETFONT's redraw flag.
      if (LOWORD(lParam)) InvalidateRect(window, nullptr, TRUE);
      return 0;
    case WM_GETFONT:
      if (GradientData* data = dataOf(window)) return reinterpret_cast<LRESULT>(data->font);
      return 0;
    case WM_SETTEXT: {
      const LRESULT result = DefWindowProcW(window, message, wParam, lParam);
      InvalidateRect(window, nullptr, TRUE);
      return result;
    }
    case WM_SIZE:
      InvalidateRect(window, nullptr, TRUE);
      return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

COLORREF gradientBandColour(const GradientStyle& style, int index) {
  // For example, with 3 bands and a red channel going from 0 to 255, steps is 2 and band 1 gets 0
  // + 255 * 1 / 2 = 127.
  const int steps = std::max(1, style.bands) - 1;
  index = std::clamp(index, 0, steps);
  const COLORREF a = style.beginColour, b = style.endColour;
  return RGB(channelStep(GetRValue(a), GetRValue(b), index, steps), channelStep(GetGValue(a), GetGValue(b), index, steps),
             channelStep(GetBValue(a), GetBValue(b), index, steps));
}

void gradientBandSpan(int length, int bands, int index, int& first, int& last) {
  bands = std::max(1, bands);
  // 64-bit products: a long strip times many bands must not overflow.
  first = static_cast<int>(static_cast<long long>(length) * index / bands);
  // For example, with a length of 100 and 3 bands, the spans are [0,33), [33,66) and [66,100), so
  // the last band always ends exactly at the length.
  last = static_cast<int>(static_cast<long long>(length) * (index + 1) / bands);
}

bool registerGradientClass(HINSTANCE instance) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  wc.style = CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = gradientProc;
  wc.hInstance = instance;
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.lpszClassName = kGradientClass;
  // A class that is already registered counts as success, so registering it a second time still
  // returns true.
  return RegisterClassExW(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

void setGradientStyle(HWND gradient, const GradientStyle& style) {
  if (GradientData* data = dataOf(gradient)) {
    data->style = style;
    InvalidateRect(gradient, nullptr, TRUE);
  }
}

}  // namespace qh::installer::ui
