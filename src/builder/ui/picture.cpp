/*
 * Reads a picture with WIC and turns it into a bitmap. The steps are: decode the file, pick the
 * frame with the largest area, scale it to the requested size, convert it to premultiplied BGRA,
 * lay it on white, and copy it into a top-down 32-bit DIB section. `Com` releases each interface
 * when it goes out of scope, so every early return frees what was obtained so far. WIC needs COM
 * initialised on the calling thread.
 */
#include "builder/ui/picture.h"

#include <wincodec.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace qh::builder::ui {
namespace {

// Holds one COM interface and releases it when destroyed; `out` hands its slot to a creating call.
template <typename T>
struct Com {
  T* p = nullptr;
  ~Com() {
    if (p) p->Release();
  }
  T** out() { return &p; }
  T* operator->() const { return p; }
};

// The imaging factory's class, written out here so no import library is needed for it.
const CLSID kImagingFactory = {0xcacaf262, 0x9370, 0x4615, {0xa1, 0x3b, 0x9f, 0x55, 0x39, 0xda, 0x4c, 0x0a}};
const GUID kPixelFormatPBGRA = {0x6fddc324, 0x4e03, 0x4bfe, {0xb1, 0x85, 0x3d, 0x77, 0x76, 0x8d, 0xc9, 0x10}};

}  // namespace

HBITMAP loadPicture(const text& path, int width, int height) {
  // A size of zero or less returns null before any COM work starts.
  if (width <= 0 || height <= 0) return nullptr;
  Com<IWICImagingFactory> factory;
  if (FAILED(CoCreateInstance(kImagingFactory, nullptr, CLSCTX_INPROC_SERVER, __uuidof(IWICImagingFactory),
                              reinterpret_cast<void**>(factory.out()))))
    return nullptr;
  Com<IWICBitmapDecoder> decoder;
  if (FAILED(factory->CreateDecoderFromFilename(toWide(path).c_str(), nullptr, GENERIC_READ,
                                                WICDecodeMetadataCacheOnDemand, decoder.out())))
    return nullptr;
  UINT frames = 0;
  if (FAILED(decoder->GetFrameCount(&frames)) || frames == 0) return nullptr;
  // An icon holds several sizes; the largest scales down best.
  UINT best = 0, bestArea = 0;
  for (UINT i = 0; i < frames; ++i) {
    Com<IWICBitmapFrameDecode> frame;
    UINT w = 0, h = 0;
    // A frame whose fetch or size query fails is skipped. Because the test is strictly greater,
    // the earlier of two frames of equal area wins.
    if (SUCCEEDED(decoder->GetFrame(i, frame.out())) && SUCCEEDED(frame->GetSize(&w, &h)) && w * h > bestArea) {
      best = i;
      bestArea = w * h;
    }
  }
  Com<IWICBitmapFrameDecode> frame;
  if (FAILED(decoder->GetFrame(best, frame.out()))) return nullptr;
  Com<IWICBitmapScaler> scaler;
  if (FAILED(factory->CreateBitmapScaler(scaler.out())) ||
      FAILED(scaler->Initialize(frame.p, UINT(width), UINT(height), WICBitmapInterpolationModeFant)))
    return nullptr;
  Com<IWICFormatConverter> converter;
  if (FAILED(factory->CreateFormatConverter(converter.out())) ||
      FAILED(converter->Initialize(scaler.p, kPixelFormatPBGRA, WICBitmapDitherTypeNone, nullptr, 0.0,
                                   WICBitmapPaletteTypeCustom)))
    return nullptr;
  // The buffer holds four bytes per pixel and each row is `width * 4` bytes long; a 32 by 32
  // picture takes 4096 bytes.
  std::vector<BYTE> pixels(size_t(width) * size_t(height) * 4);
  if (FAILED(converter->CopyPixels(nullptr, UINT(width) * 4, UINT(pixels.size()), pixels.data()))) return nullptr;
  // Lay the picture on white: premultiplied colour plus what its transparency lets through.
  for (size_t i = 0; i < pixels.size(); i += 4) {
    // Since the colour is already multiplied by alpha, adding `255 - alpha` lays it on white. A
    // black pixel at alpha 128 becomes 0 + 127 = 127, a mid grey. `std::min` keeps each channel
    // from going past 255.
    const int through = 255 - pixels[i + 3];
    for (int c = 0; c < 3; ++c) pixels[i + size_t(c)] = BYTE(std::min(255, pixels[i + size_t(c)] + through));
    pixels[i + 3] = 255;
  }
  BITMAPINFO info{};
  // A negative height makes the DIB top-down, so its rows are in the same order as the rows WIC
  // copied out.
  info.bmiHeader = {sizeof(BITMAPINFOHEADER), width, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  // When the section cannot be created, null is returned and nothing is copied.
  if (bitmap && bits) memcpy(bits, pixels.data(), pixels.size());
  return bitmap;
}

}  // namespace qh::builder::ui
