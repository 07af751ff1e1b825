// The version text as the fixed file info and the string fields of the package carry it.
#include "builder/deploy/package_identity.h"

#include <gtest/gtest.h>

namespace qh::builder::deploy {
namespace {

TEST(VersionNumbers, NumbersArePaddedOtherTextKeepsItsWords) {
  struct Case {
    const char16_t* version;
    std::array<uint16_t, 4> parts;
    bool numeric;
    const char16_t* display;
  } cases[] = {
      {u"1.00", {1, 0, 0, 0}, true, u"1.00.0.0"},
      {u"2.5.1", {2, 5, 1, 0}, true, u"2.5.1.0"},
      {u"1.2.3.4", {1, 2, 3, 4}, true, u"1.2.3.4"},
      {u"7", {7, 0, 0, 0}, true, u"7.0.0.0"},
      {u"65535.0", {65535, 0, 0, 0}, true, u"65535.0.0.0"},
      {u"65536.0", {}, false, u"65536.0"},
      {u"1.2.3.4.5", {}, false, u"1.2.3.4.5"},
      {u"1.0 beta", {}, false, u"1.0 beta"},
      {u"v1.0", {}, false, u"v1.0"},
      {u"1..0", {}, false, u"1..0"},
      {u"1.0.", {}, false, u"1.0."},
      {u"", {}, false, u""},
      {u"0000000001.0", {}, false, u"0000000001.0"},
  };
  for (const Case& c : cases) {
    const VersionNumbers v = versionNumbers(c.version);
    EXPECT_EQ(v.parts, c.parts) << toUtf8(c.version);
    EXPECT_EQ(v.numeric, c.numeric) << toUtf8(c.version);
    EXPECT_EQ(v.display, c.display) << toUtf8(c.version);
  }
}

TEST(IconFile, DamagedFilesAreRefused) {
  std::vector<IconImage> images;
  std::string error;
  EXPECT_FALSE(readIconFile({0, 0, 2, 0, 1, 0}, images, error)) << "a cursor file";
  // One image that claims more bytes than the file holds.
  std::vector<uint8_t> ico{0, 0, 1, 0, 1, 0, 16, 16, 0, 0, 1, 0, 32, 0, 0x40, 0, 0, 0, 22, 0, 0, 0};
  EXPECT_FALSE(readIconFile(ico, images, error));
  EXPECT_NE(error.find("outside"), std::string::npos) << error;
  ico.resize(22 + 0x40);
  EXPECT_TRUE(readIconFile(ico, images, error)) << error;
  ASSERT_EQ(images.size(), 1u);
  EXPECT_EQ(images[0].bitCount, 32);
}

}  // namespace
}  // namespace qh::builder::deploy
