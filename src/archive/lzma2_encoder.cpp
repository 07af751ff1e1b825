#include "archive/lzma2_encoder.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "LzmaEnc.h"

// The SDK exports these for chunked encoding (its own LZMA2 encoder uses them) but leaves them
// out of its header.
extern "C" {
SRes LzmaEnc_MemPrepare(CLzmaEncHandle p, const Byte* src, SizeT srcLen, UInt32 keepWindowSize, ISzAlloc* alloc,
                        ISzAlloc* allocBig);
SRes LzmaEnc_CodeOneMemBlock(CLzmaEncHandle p, Bool reInit, Byte* dest, size_t* destLen, UInt32 desiredPackSize,
                             UInt32* unpackSize);
void LzmaEnc_SaveState(CLzmaEncHandle p);
void LzmaEnc_RestoreState(CLzmaEncHandle p);
void LzmaEnc_Finish(CLzmaEncHandle p);
}

namespace qh::sevenzip {
namespace {

void* sdkAlloc(void*, size_t size) { return size ? malloc(size) : nullptr; }
void sdkFree(void*, void* address) { free(address); }
ISzAlloc gAlloc = {sdkAlloc, sdkFree};

// LZMA2 chunk limits: an LZMA chunk unpacks to at most 2 MiB and packs to at most 64 KiB, a
// copy chunk holds at most 64 KiB.
constexpr uint32_t kChunkUnpackMax = uint32_t(1) << 21;
constexpr uint32_t kChunkPackMax = uint32_t(1) << 16;
constexpr uint32_t kCopyChunkMax = uint32_t(1) << 16;
constexpr size_t kChunkHeaderMax = 6;
constexpr uint64_t kReadStep = uint64_t(1) << 20;
// lc = 3, lp = 0, pb = 2: the LZMA defaults, as one byte.
constexpr uint8_t kLiteralProperties = (2 * 5 + 0) * 9 + 3;

struct Block {
  std::vector<uint8_t> input;
  std::vector<uint8_t> output;
  SRes result = SZ_OK;
};

void putCopyChunks(const uint8_t* data, uint32_t size, bool resetDictionary, std::vector<uint8_t>& out) {
  while (size > 0) {
    const uint32_t n = std::min(size, kCopyChunkMax);
    out.push_back(resetDictionary ? 1 : 2);
    out.push_back(uint8_t((n - 1) >> 8));
    out.push_back(uint8_t(n - 1));
    out.insert(out.end(), data, data + n);
    data += n;
    size -= n;
    resetDictionary = false;
  }
}

// One block as LZMA2 chunks, the first of which resets the dictionary; no end marker.
SRes encodeBlock(const uint8_t* src, size_t length, const CLzmaEncProps& props, std::vector<uint8_t>& out) {
  CLzmaEncHandle enc = LzmaEnc_Create(&gAlloc);
  if (!enc) return SZ_ERROR_MEM;
  SRes res = LzmaEnc_SetProps(enc, &props);
  if (res == SZ_OK) res = LzmaEnc_MemPrepare(enc, src, length, 0, &gAlloc, &gAlloc);
  std::vector<uint8_t> chunk(kChunkHeaderMax + kChunkPackMax + 16);
  size_t pos = 0;
  bool needProperties = true, needStateReset = true;
  while (res == SZ_OK && pos < length) {
    size_t packed = chunk.size() - kChunkHeaderMax;
    UInt32 unpacked = kChunkUnpackMax;
    LzmaEnc_SaveState(enc);
    SRes r = LzmaEnc_CodeOneMemBlock(enc, pos == 0, chunk.data() + kChunkHeaderMax, &packed, kChunkPackMax, &unpacked);
    if (unpacked == 0 || (r != SZ_OK && r != SZ_ERROR_OUTPUT_EOF)) {
      res = r != SZ_OK ? r : SZ_ERROR_FAIL;
      break;
    }
    // A chunk that LZMA does not shrink (or that overflowed its limit) goes in as it is; the
    // encoder's state goes back to where it was, as the decoder's stays over a copy chunk.
    if (r == SZ_ERROR_OUTPUT_EOF || packed + 2 >= unpacked || packed > kChunkPackMax) {
      putCopyChunks(src + pos, unpacked, pos == 0, out);
      LzmaEnc_RestoreState(enc);
    } else {
      const unsigned mode = pos == 0 ? 3 : needStateReset ? (needProperties ? 2 : 1) : 0;
      const uint32_t u = unpacked - 1, p = uint32_t(packed - 1);
      out.push_back(uint8_t(0x80 | (mode << 5) | ((u >> 16) & 0x1F)));
      out.push_back(uint8_t(u >> 8));
      out.push_back(uint8_t(u));
      out.push_back(uint8_t(p >> 8));
      out.push_back(uint8_t(p));
      if (mode >= 2) out.push_back(kLiteralProperties);
      out.insert(out.end(), chunk.data() + kChunkHeaderMax, chunk.data() + kChunkHeaderMax + packed);
      needProperties = needStateReset = false;
    }
    pos += unpacked;
  }
  LzmaEnc_Finish(enc);
  LzmaEnc_Destroy(enc, &gAlloc, &gAlloc);
  return res;
}

bool fill(const Lzma2Source& source, std::vector<uint8_t>& buffer, size_t want) {
  buffer.resize(want);
  size_t have = 0;
  while (have < want) {
    size_t got = 0;
    if (!source(buffer.data() + have, std::min<size_t>(want - have, kReadStep), &got)) return false;
    if (got == 0) break;
    have += got;
  }
  buffer.resize(have);
  return true;
}

}  // namespace

uint64_t lzma2BlockSize(uint64_t total) {
  uint64_t n = std::max<uint64_t>(2, (total + kLzma2MaxBlock - 1) / kLzma2MaxBlock);
  n += n % 2;
  return std::max<uint64_t>(1, (total + n - 1) / n);
}

uint8_t lzma2DictionaryProperty(uint32_t size) {
  for (uint8_t p = 0; p < 40; ++p)
    if ((uint64_t(2 | (p & 1)) << (p / 2 + 11)) >= size) return p;
  return 40;
}

Lzma2Result encodeLzma2(const Lzma2Source& source, uint64_t total, const Lzma2Sink& sink, int level,
                        unsigned threads) {
  Lzma2Result result;
  const uint64_t blockSize = lzma2BlockSize(total);
  CLzmaEncProps props;
  LzmaEncProps_Init(&props);
  props.level = level;
  props.dictSize = kLzma2Dictionary;
  props.lc = 3;
  props.lp = 0;
  props.pb = 2;
  props.numThreads = 1;
  props.reduceSize = blockSize >= 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(blockSize);
  result.property = lzma2DictionaryProperty(LzmaEncProps_GetDictSize(&props));

  if (threads == 0) threads = std::max(1u, std::thread::hardware_concurrency());
  std::vector<Block> round(threads);
  uint64_t done = 0;
  while (done < total) {
    size_t count = 0;
    for (; count < round.size() && done < total; ++count) {
      Block& b = round[count];
      const size_t want = size_t(std::min(blockSize, total - done));
      if (!fill(source, b.input, want)) {
        result.sourceFailed = true;
        return result;
      }
      if (b.input.size() != want) {
        result.error = "a file shrank while being packed";
        return result;
      }
      done += want;
      b.output.clear();
      b.output.reserve(want + want / 16 + 1024);
    }
    auto work = [&props](Block* b) { b->result = encodeBlock(b->input.data(), b->input.size(), props, b->output); };
    std::vector<std::thread> helpers;
    for (size_t i = 1; i < count; ++i) helpers.emplace_back(work, &round[i]);
    work(&round[0]);
    for (std::thread& t : helpers) t.join();
    for (size_t i = 0; i < count; ++i) {
      if (round[i].result != SZ_OK) {
        result.error = round[i].result == SZ_ERROR_MEM ? "out of memory" : "LZMA2 encoding failed";
        return result;
      }
      if (!sink(round[i].output.data(), round[i].output.size())) return result;
    }
  }
  const uint8_t end = 0;
  if (!sink(&end, 1)) return result;
  result.ok = true;
  return result;
}

}  // namespace qh::sevenzip
