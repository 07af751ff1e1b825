/*
 * Tests that pictureSize reads width and height from hand-built picture headers, picked by the
 * file extension in any case, and returns nullopt for other extensions, unreadable content, zero
 * sizes or truncated data. It also tests that previewSize scales a size down to at most 43 pixels
 * high, keeping the aspect ratio.
 */
#include <gtest/gtest.h>

#include <string>

#include "builder/picture_info.h"

namespace qh::builder {
namespace {

// Builds 29 bytes: a 16-byte fixed prefix, then width and height as big-endian 32-bit values, then
// five zero bytes of padding.
std::string png(uint32_t w, uint32_t h) {
  std::string b("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
  for (uint32_t v : {w, h})
    for (int s = 24; s >= 0; s -= 8) b.push_back(char((v >> s) & 0xFF));
  return b + std::string(5, '\0');
}

// Builds 54 bytes: "BM" and 12 zero bytes, then 40, width and height as little-endian 32-bit
// values, then 28 zero bytes.
std::string bmp(int32_t w, int32_t h) {
  std::string b = "BM" + std::string(12, '\0');
  auto le32 = [&](uint32_t v) {
    for (int s = 0; s < 32; s += 8) b.push_back(char((v >> s) & 0xFF));
  };
  le32(40);
  le32(uint32_t(w));
  le32(uint32_t(h));
  return b + std::string(28, '\0');
}

// Six fixed bytes, then one byte each for width and height, then 14 zero bytes. A zero byte is
// read back as 256, as the first test shows.
std::string ico(uint8_t w, uint8_t h) { return std::string("\0\0\1\0\1\0", 6) + char(w) + char(h) + std::string(14, '\0'); }

std::string jpeg(uint16_t w, uint16_t h) {
  // The 13 fixed bytes end just before the size. Height is written before width, each as
  // big-endian 16 bits.
  std::string b("\xFF\xD8\xFF\xE0\x00\x04\x00\x00\xFF\xC0\x00\x11\x08", 13);
  b += char(h >> 8);
  b += char(h & 0xFF);
  b += char(w >> 8);
  b += char(w & 0xFF);
  return b + std::string(12, '\0');
}

TEST(PictureInfo, ReadsTheSizeOfEachFormat) {
  EXPECT_EQ(pictureSize(u"a.png", png(200, 100)), (PictureSize{200, 100}));
  EXPECT_EQ(pictureSize(u"a.BMP", bmp(64, -32)), (PictureSize{64, 32}));  // top-down bitmap
  EXPECT_EQ(pictureSize(u"a.ico", ico(0, 0)), (PictureSize{256, 256}));
  EXPECT_EQ(pictureSize(u"a.jpeg", jpeg(640, 480)), (PictureSize{640, 480}));
  EXPECT_EQ(pictureSize(u"a.jpg", jpeg(16, 16)), (PictureSize{16, 16}));
}

TEST(PictureInfo, RefusesWhatThePreviewCannotShow) {
  EXPECT_EQ(pictureSize(u"a.gif", png(10, 10)), std::nullopt);  // not a preview format
  EXPECT_EQ(pictureSize(u"a.png", "hello, world, not a picture"), std::nullopt);
  EXPECT_EQ(pictureSize(u"a.png", png(0, 10)), std::nullopt);
  EXPECT_EQ(pictureSize(u"a.jpg", std::string("\xFF\xD8\xFF", 3)), std::nullopt);  // truncated
  EXPECT_EQ(pictureSize(u"noextension", png(10, 10)), std::nullopt);
}

TEST(PictureInfo, PreviewIsAtMost43PixelsHigh) {
  // 200x100 scaled to height 43 gives width 200*43/100 = 86; sizes already 43 high or less are
  // kept.
  EXPECT_EQ(previewSize({200, 100}), (PictureSize{86, 43}));
  EXPECT_EQ(previewSize({32, 32}), (PictureSize{32, 32}));
  EXPECT_EQ(previewSize({10, 43}), (PictureSize{10, 43}));
  EXPECT_EQ(previewSize({1, 86}), (PictureSize{1, 43}));  // 0.5 rounds away from zero
}

}  // namespace
}  // namespace qh::builder
