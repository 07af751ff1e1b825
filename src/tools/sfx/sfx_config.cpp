/*
 * Reads the self-extractor's layout from raw bytes: findBlock finds the configuration block
 * between two markers and the 7z signature after it, configValue takes one quoted value from the
 * block's lines, and imageEnd and certificateTable read the PE headers to find where the appended
 * data starts and where a signature's table cuts it off. le32 and le16 read little-endian fields.
 */
#include "tools/sfx/sfx_config.h"

#include <cstring>

#include "archive/sevenzip_format.h"

namespace qh::sfx {
namespace {

// The markers are kept without their leading ';' so that the program's own bytes never hold a
// whole marker; the search also starts behind the program image.
const char kStartTail[] = "!@Install@!UTF-8!";
const char kEndTail[] = "!@InstallEnd@!";

// The offset of the ';' that starts a whole marker at or after `from`, or size_t(-1); the bound
// keeps memcmp inside `data`.
size_t findMarker(const uint8_t* data, size_t size, size_t from, const char* tail) {
  size_t n = strlen(tail);
  for (size_t i = from; i + 1 + n <= size; ++i)
    if (data[i] == ';' && memcmp(data + i + 1, tail, n) == 0) return i;
  return size_t(-1);
}

uint32_t le32(const uint8_t* p) { return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24); }
uint16_t le16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }

bool isBlank(uint8_t c) { return c == ' ' || c == '\t'; }

}  // namespace

bool findBlock(const uint8_t* data, size_t size, Span* block, size_t* archive) {
  size_t start = findMarker(data, size, 0, kStartTail);
  if (start == size_t(-1)) return false;
  // The text starts 18 bytes after the ';': the semicolon plus the 17 characters of kStartTail.
  block->begin = start + 1 + strlen(kStartTail);
  // Searched from the block's start, so the end is never before the beginning.
  size_t end = findMarker(data, size, block->begin, kEndTail);
  if (end == size_t(-1)) return false;
  block->end = end;
  // The first signature after the end marker counts.
  for (size_t i = end + 1 + strlen(kEndTail); i + sizeof sevenzip::kSignature <= size; ++i) {
    if (memcmp(data + i, sevenzip::kSignature, sizeof sevenzip::kSignature) == 0) {
      *archive = i;
      return true;
    }
  }
  return false;
}

// Lines end at '\n' or '\r', so CRLF yields empty lines, which are skipped. The key must be
// followed only by blanks and '=', so "Title" does not match "TitleX=". A malformed line is
// skipped and later lines are still searched.
bool configValue(const uint8_t* block, size_t size, const char* key, char* out, size_t outSize) {
  size_t keyLength = strlen(key);
  size_t pos = 0;
  while (pos < size) {
    size_t lineEnd = pos;
    while (lineEnd < size && block[lineEnd] != '\n' && block[lineEnd] != '\r') ++lineEnd;
    size_t p = pos;
    pos = lineEnd + 1;
    while (p < lineEnd && isBlank(block[p])) ++p;
    // The line must hold more than the key itself.
    if (lineEnd - p <= keyLength || memcmp(block + p, key, keyLength) != 0) continue;
    p += keyLength;
    while (p < lineEnd && isBlank(block[p])) ++p;
    if (p == lineEnd || block[p] != '=') continue;
    ++p;
    while (p < lineEnd && isBlank(block[p])) ++p;
    if (p == lineEnd || block[p] != '"') continue;
    ++p;
    size_t n = 0;
    for (; p < lineEnd && block[p] != '"'; ++p) {
      // A backslash takes the next character literally: a"b comes from a\"b. At the line's end it
      // is kept.
      if (block[p] == '\\' && p + 1 < lineEnd) ++p;
      // One byte stays for the NUL: outSize 4 holds three characters.
      if (n + 1 >= outSize) return false;
      out[n++] = char(block[p]);
    }
    // An unclosed value ends the search rather than trying later lines.
    if (p == lineEnd) return false;  // no closing quote
    out[n] = 0;
    return true;
  }
  return false;
}

// The end starts at the end of the section table, so the headers count, then grows to the largest
// raw-data end among sections with data. Example: sections at 0x400 (size 0x200) and 0x600 (size
// 0x1000) give 0x1600.
uint64_t imageEnd(const uint8_t* header, size_t size) {
  if (size < 0x40 || header[0] != 'M' || header[1] != 'Z') return 0;
  uint32_t pe = le32(header + 0x3C);
  // `pe > size` is tested first so that `size - pe` cannot wrap.
  if (pe > size || size - pe < 24 || memcmp(header + pe, "PE\0\0", 4) != 0) return 0;
  unsigned sections = le16(header + pe + 6);
  unsigned optionalSize = le16(header + pe + 20);
  uint64_t table = uint64_t(pe) + 24 + optionalSize;
  uint64_t end = table + uint64_t(sections) * 40;
  // The whole section table must lie within the bytes given.
  if (end > size) return 0;
  for (unsigned i = 0; i < sections; ++i) {
    const uint8_t* s = header + table + i * 40;
    uint64_t sectionEnd = uint64_t(le32(s + 20)) + le32(s + 16);  // raw data pointer + size
    if (le32(s + 16) != 0 && sectionEnd > end) end = sectionEnd;
  }
  return end;
}

// Directory entry 4 holds a file offset, not an address in memory, so its value is returned as it
// stands.
uint64_t certificateTable(const uint8_t* header, size_t size) {
  if (imageEnd(header, size) == 0) return 0;
  const uint32_t pe = le32(header + 0x3C);
  const uint64_t optional = uint64_t(pe) + 24;
  const unsigned optionalSize = le16(header + pe + 20);
  if (optional + 2 > size || optionalSize < 2) return 0;
  // The data directories follow the fixed fields, which are 16 bytes longer in PE32+.
  const unsigned magic = le16(header + optional);
  const uint64_t fixed = magic == 0x20b ? 112 : magic == 0x10b ? 96 : 0;
  if (fixed == 0 || optionalSize < fixed || optional + fixed > size) return 0;
  const uint32_t directories = le32(header + optional + fixed - 4);
  const uint64_t security = optional + fixed + 4 * 8;  // entry 4: file offset and size
  // At least five directories, and an optional header long enough to hold entry 4.
  if (directories < 5 || optionalSize < fixed + 5 * 8 || security + 8 > size) return 0;
  const uint32_t offset = le32(header + security), length = le32(header + security + 4);
  return offset != 0 && length != 0 ? offset : 0;
}

}  // namespace qh::sfx
