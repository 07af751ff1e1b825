// CRC-32 (the reflected 0xEDB88320 polynomial that 7z and ZIP use), four bytes a step
// ("slicing by 4"): table k gives the CRC of a byte followed by k zero bytes, so one step folds
// four bytes with four independent look-ups. The tables (4 KiB) are built when the program
// starts rather than at compile time: they would otherwise be 4 KiB of the self-extractor's file,
// which is in front of every package.
#include "archive/sevenzip_format.h"

namespace qh::sevenzip {
namespace {

uint32_t gTables[4][256];  // zero until built: uninitialised memory, not bytes of the file

struct BuildTables {
  BuildTables() {
    auto& v = gTables;
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
      v[0][i] = c;
    }
    for (int t = 1; t < 4; ++t)
      for (uint32_t i = 0; i < 256; ++i) v[t][i] = (v[t - 1][i] >> 8) ^ v[0][v[t - 1][i] & 0xFF];
  }
} const kBuildTables;

}  // namespace

uint32_t crc32(uint32_t crc, const void* data, size_t size) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  const auto& t = gTables;
  crc = ~crc;
  for (; size >= 4; size -= 4, p += 4) {
    crc ^= uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
    crc = t[3][crc & 0xFF] ^ t[2][(crc >> 8) & 0xFF] ^ t[1][(crc >> 16) & 0xFF] ^ t[0][crc >> 24];
  }
  for (; size > 0; --size, ++p) crc = t[0][(crc ^ *p) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

}  // namespace qh::sevenzip
