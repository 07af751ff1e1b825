/*
 * Reads only the headers of PNG, BMP, ICO and JPEG data to get a picture's pixel size, and scales
 * a size down to the preview height. pictureSize first rejects names without one of the five
 * extensions, then tries every format reader on the bytes whatever the extension says, taking the
 * first that yields a size. Each reader checks its format's signature and passes its numbers
 * through valid, so a side outside 1..65535 counts as no picture. previewSize works on any size
 * and needs none of the readers.
 */
#include "builder/picture_info.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace qh::builder {

namespace {

// Byte order helpers with no bounds check: callers must already know that the two or four bytes
// from `at` lie inside `b`.
uint32_t be16(std::string_view b, size_t at) { return (uint8_t(b[at]) << 8) | uint8_t(b[at + 1]); }
uint32_t be32(std::string_view b, size_t at) { return (be16(b, at) << 16) | be16(b, at + 2); }
uint32_t le16(std::string_view b, size_t at) { return uint8_t(b[at]) | (uint8_t(b[at + 1]) << 8); }
uint32_t le32(std::string_view b, size_t at) { return le16(b, at) | (le16(b, at + 2) << 16); }

// Both sides must be 1..65535, so a zero width, a negative one or a 70000-pixel height gives
// nothing.
std::optional<PictureSize> valid(long long w, long long h) {
  if (w <= 0 || h <= 0 || w > 65535 || h > 65535) return std::nullopt;
  return PictureSize{int(w), int(h)};
}

std::optional<PictureSize> pngSize(std::string_view b) {
  // 24 bytes cover the 8-byte signature, the first chunk's length and type, and the IHDR width and
  // height at offsets 16 and 20.
  if (b.size() < 24 || b.substr(0, 8) != std::string_view("\x89PNG\r\n\x1a\n", 8) || b.substr(12, 4) != "IHDR")
    return std::nullopt;
  return valid(be32(b, 16), be32(b, 20));
}

std::optional<PictureSize> bmpSize(std::string_view b) {
  if (b.size() < 26 || b.substr(0, 2) != "BM") return std::nullopt;
  // A header size of 12 is the core header with 16-bit sides; other headers hold signed 32-bit
  // sides, a negative height meaning top-down rows, so its absolute value is taken.
  if (le32(b, 14) == 12) return valid(le16(b, 18), le16(b, 20));
  return valid(int32_t(le32(b, 18)), std::llabs(int32_t(le32(b, 22))));
}

std::optional<PictureSize> icoSize(std::string_view b) {
  // Needs the 6-byte directory header (reserved 0, type 1, a nonzero count) and the first 16-byte
  // entry, whose width and height bytes use 0 for 256.
  if (b.size() < 22 || le16(b, 0) != 0 || le16(b, 2) != 1 || le16(b, 4) == 0) return std::nullopt;
  const int w = uint8_t(b[6]), h = uint8_t(b[7]);
  return valid(w == 0 ? 256 : w, h == 0 ? 256 : h);
}

std::optional<PictureSize> jpegSize(std::string_view b) {
  if (b.size() < 4 || uint8_t(b[0]) != 0xFF || uint8_t(b[1]) != 0xD8) return std::nullopt;
  size_t at = 2;
  // Each segment is FF, a marker byte and a big-endian length that counts itself but not the
  // marker, so the next segment starts 2 + length bytes on: a segment at 2 with length 16 leads to
  // 20.
  while (at + 4 <= b.size()) {
    if (uint8_t(b[at]) != 0xFF) return std::nullopt;
    const uint8_t marker = uint8_t(b[at + 1]);
    if (marker == 0xFF) {  // fill byte
      ++at;
      continue;
    }
    const size_t length = be16(b, at + 2);
    // C0..CF are frame headers except C4, C8 and CC, which are other segment kinds.
    const bool startOfFrame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (startOfFrame) {
      if (at + 9 > b.size()) return std::nullopt;
      // After the length comes the precision byte, then height at +5 and width at +7, hence width
      // first in the call.
      return valid(be16(b, at + 7), be16(b, at + 5));
    }
    // A length below 2 would not step past its own length bytes, so the data counts as broken.
    if (length < 2) return std::nullopt;
    at += 2 + length;
  }
  return std::nullopt;
}

}  // namespace

// The extension is taken after the last dot and compared case-insensitively, so "a.tar.PNG" is
// accepted as png.
std::optional<PictureSize> pictureSize(text_view fileName, std::string_view bytes) {
  const size_t dot = fileName.rfind(u'.');
  if (dot == text_view::npos) return std::nullopt;
  const text ext = asciiLower(fileName.substr(dot + 1));
  if (ext != u"jpg" && ext != u"jpeg" && ext != u"bmp" && ext != u"ico" && ext != u"png") return std::nullopt;
  for (auto reader : {pngSize, bmpSize, icoSize, jpegSize})
    if (auto size = reader(bytes)) return size;
  return std::nullopt;
}

// A taller picture keeps its aspect ratio: 200x86 becomes lround(200 * 43 / 86) = 100 wide by 43
// high. A wide but low picture is left as it is.
PictureSize previewSize(PictureSize p) {
  if (p.height <= kPreviewHeight) return p;
  return {int(std::lround(double(p.width) * kPreviewHeight / p.height)), kPreviewHeight};
}

}  // namespace qh::builder
