// CRC-32 (the reflected 0xEDB88320 polynomial that 7z and ZIP use), eight bytes a step
// ("slicing by 8"): table k gives the CRC of a byte followed by k zero bytes, so one step folds
// eight bytes with eight independent look-ups. The tables (8 KiB) are built when the program
// starts rather than at compile time: they would otherwise be 8 KiB of the self-extractor's file,
// which is in front of every package, and of setup.exe, which is in every package.
#include <cstring>

#include "archive/sevenzip_format.h"

namespace qh::sevenzip {
namespace {

uint32_t gTables[8][256];  // zero until built: uninitialised memory, not bytes of the file

struct BuildTables {
  BuildTables() {
    auto& v = gTables;
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
      v[0][i] = c;
    }
    for (int t = 1; t < 8; ++t)
      for (uint32_t i = 0; i < 256; ++i) v[t][i] = (v[t - 1][i] >> 8) ^ v[0][v[t - 1][i] & 0xFF];
  }
} const kBuildTables;

}  // namespace

uint32_t crc32(uint32_t crc, const void* data, size_t size) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  const auto& t = gTables;
  crc = ~crc;
  static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the words are read in the machine's order");
  for (; size >= 8; size -= 8, p += 8) {
    uint32_t low, high;
    std::memcpy(&low, p, 4);
    std::memcpy(&high, p + 4, 4);
    low ^= crc;
    crc = t[7][low & 0xFF] ^ t[6][(low >> 8) & 0xFF] ^ t[5][(low >> 16) & 0xFF] ^ t[4][low >> 24] ^
          t[3][high & 0xFF] ^ t[2][(high >> 8) & 0xFF] ^ t[1][(high >> 16) & 0xFF] ^ t[0][high >> 24];
  }
  for (; size > 0; --size, ++p) crc = t[0][(crc ^ *p) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

}  // namespace qh::sevenzip
