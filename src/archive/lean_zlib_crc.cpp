// zlib's CRC-32 answered by ours, for setup.exe. zlib's own (as Debian builds it) carries about
// 8 KB of precomputed tables, which compress hardly at all and so cost their full size in every
// download of every installer; ours builds its 4 KiB of tables when the program starts. zlib's
// inflate calls crc32() only for gzip streams; the ZIP reader calls it for every file it writes,
// and ours is table-driven too (four bytes a step).
//
// Like the lean run-time objects this must reach the linker as an object, so that zlib's own
// crc32.o is never taken from the library.
#include <zlib.h>

#include "archive/sevenzip_format.h"

extern "C" uLong ZEXPORT crc32(uLong crc, const Bytef* buf, uInt len) {
  if (buf == Z_NULL) return 0;  // zlib's convention: the initial value
  return qh::sevenzip::crc32(uint32_t(crc), buf, len);
}
