// The decoding chain of one 7z folder: a packed stream read from the archive, then one coder
// after another (Copy, LZMA, LZMA2, x86 BCJ), each pulling from the one before. Internal to the
// reader.
#pragma once

#include <cstddef>
#include <cstdint>

#include "archive/sevenzip_reader.h"

namespace qh::sevenzip {

struct CoderSpec {
  uint64_t method = 0;
  const uint8_t* props = nullptr;
  uint32_t propsSize = 0;
  uint64_t unpackSize = 0;  // what this coder must put out in all
};

inline constexpr unsigned kMaxChain = 4;

class FolderDecoder {
 public:
  FolderDecoder() = default;
  ~FolderDecoder();
  FolderDecoder(const FolderDecoder&) = delete;
  FolderDecoder& operator=(const FolderDecoder&) = delete;

  // `chain` lists the coders from the packed side to the folder's output.
  Result init(Input& input, uint64_t packOffset, uint64_t packSize, const CoderSpec* chain, unsigned count,
              uint64_t memoryLimit);
  // Fills up to `size` bytes; `*got` = 0 only at the end of the folder's output. The end is
  // reported only after every coder has produced exactly its declared size.
  Result read(uint8_t* buffer, size_t size, size_t* got);

  struct Stage;

 private:
  Stage* stages_ = nullptr;  // [0] is the packed stream
  unsigned count_ = 0;
};

// Encodes or decodes x86 branch targets in place (BCJ). `ip` is the stream position of data[0];
// `state` carries the recent-E8 mask between calls. Returns how many bytes are final; the rest
// (at most 4) must be passed again, with more data behind them, in the next call.
size_t bcjX86Convert(uint8_t* data, size_t size, uint32_t ip, uint32_t* state, bool encoding);
inline size_t bcjX86Decode(uint8_t* data, size_t size, uint32_t ip, uint32_t* state) {
  return bcjX86Convert(data, size, ip, state, false);
}

}  // namespace qh::sevenzip
