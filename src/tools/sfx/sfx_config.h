// The self-extractor's view of its own file: where the configuration block and the 7z archive
// behind the program image are, and what the block says. Pure functions over bytes, so the
// rules can be tested without Windows.
//
//   [program image][;!@Install@!UTF-8! ... ;!@InstallEnd@!][7z archive]
//
// The block is UTF-8 text of lines `Key="Value"` (a backslash escapes the next character).
#pragma once

#include <cstddef>
#include <cstdint>

namespace qh::sfx {

struct Span {
  size_t begin = 0;  // offsets into the searched bytes
  size_t end = 0;
};

// Finds the block in `data` (the bytes behind the program image). `block` spans the text
// between the markers; `archive` is the offset of the 7z signature behind the end marker.
// False when either marker or the signature is missing.
bool findBlock(const uint8_t* data, size_t size, Span* block, size_t* archive);

// The value of `key` in the block, as UTF-8 without quotes and escapes, written NUL-terminated
// into `out`. False when the key is absent or the value does not fit.
bool configValue(const uint8_t* block, size_t size, const char* key, char* out, size_t outSize);

// End of the program image from its PE headers (the largest section end), or 0 when `header`
// (the file's first bytes) is not a PE file.
uint64_t imageEnd(const uint8_t* header, size_t size);

// Where a signature's certificate table starts (a signed file keeps it at its end, behind the
// archive), or 0 when the file is not signed. What lies from there on is not the package's.
uint64_t certificateTable(const uint8_t* header, size_t size);

}  // namespace qh::sfx
