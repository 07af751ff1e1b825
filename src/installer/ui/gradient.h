// TNetGradient: a strip filled with a colour gradient in a given number of even colour bands,
// running left to right or top to bottom, with an optional caption drawn over it. The installer
// draws the one-pixel line under its heading band with it.
//
// Use: register the class once, create a window of class kGradientClass (in a dialog template
// or with CreateWindowEx), then set its style; the window text is the caption.
#pragma once

#include <windows.h>

namespace qh::installer::ui {

inline constexpr wchar_t kGradientClass[] = L"TNetGradient";

enum class GradientDirection { Horizontal, Vertical };

struct GradientStyle {
  COLORREF beginColour = RGB(0, 0, 128);
  COLORREF endColour = RGB(255, 255, 255);
  int bands = 64;                 // at least 1; more bands than pixels still paints every pixel
  GradientDirection direction = GradientDirection::Horizontal;
  COLORREF captionColour = RGB(255, 255, 255);
};

// The colour of band `index` (0-based) of `bands`: the first band has the begin colour, the
// last the end colour, the ones between even steps apart.
COLORREF gradientBandColour(const GradientStyle& style, int index);

// The pixel range [first, last) that band `index` covers along a strip of `length` pixels.
void gradientBandSpan(int length, int bands, int index, int& first, int& last);

bool registerGradientClass(HINSTANCE instance);
void setGradientStyle(HWND gradient, const GradientStyle& style);

}  // namespace qh::installer::ui
