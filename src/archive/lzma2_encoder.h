// LZMA2 for the solid folder of a large package, on every core. The input is cut into blocks
// whose size depends only on the input's size; each block starts with a dictionary reset and is
// encoded on its own thread, and the blocks are joined in order into one LZMA2 stream. So the
// bytes never depend on the number of threads, and a decoder needs only one dictionary. Each
// reset forgets what came before, so the blocks are as few and as large as two cores allow.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/result.h"

namespace qh::sevenzip {

// The dictionary of the solid stream: what the self-extractor must hold in memory to unpack it
// (64 MiB, with its buffers well under 100 MB), and what lets a file find its like several large
// files back. Each encoder's match finder takes about ten times this.
inline constexpr uint32_t kLzma2Dictionary = uint32_t(64) << 20;
// Blocks are at most this large. While two blocks are encoded, the first is held in memory and
// the second read as it goes; the second's output waits in memory for the first to finish.
inline constexpr uint64_t kLzma2MaxBlock = uint64_t(256) << 20;

// How many blocks of what size `total` bytes are cut into: an even count (so two cores finish
// together), none larger than kLzma2MaxBlock; the last may be shorter.
uint64_t lzma2BlockSize(uint64_t total);

// The LZMA2 coder's one property byte for a dictionary of `size` bytes.
uint8_t lzma2DictionaryProperty(uint32_t size);

// Fills `buffer` with up to `size` next bytes of the input; returns how many (0 at its end), or
// false when the input cannot be read.
using Lzma2Source = std::function<bool(uint8_t* buffer, size_t size, size_t* got)>;
using Lzma2Sink = std::function<bool(const uint8_t* data, size_t size)>;

// Encodes all of `source` (`total` bytes) at LZMA `level` with `threads` workers (0: one per core).
// The value is the coder property to write in the archive's header. The error is empty when the
// source or the sink failed (they know why), otherwise it says what failed.
qh::Result<uint8_t> encodeLzma2(const Lzma2Source& source, uint64_t total, const Lzma2Sink& sink, int level,
                                unsigned threads = 0);

}  // namespace qh::sevenzip
