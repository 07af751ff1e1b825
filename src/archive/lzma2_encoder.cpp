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
SRes LzmaEnc_PrepareForLzma2(CLzmaEncHandle p, ISeqInStream* inStream, UInt32 keepWindowSize, ISzAlloc* alloc,
                             ISzAlloc* allocBig);
const Byte* LzmaEnc_GetCurBuf(CLzmaEncHandle p);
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

// The input of a block the encoder reads as it goes, straight from the source.
struct BlockStream {
  ISeqInStream vt;
  const Lzma2Source* source;
  uint64_t left;
  bool sourceFailed = false;
  bool shrank = false;
};

SRes readBlockStream(void* p, void* buffer, size_t* size) {
  BlockStream* s = static_cast<BlockStream*>(p);
  const size_t want = size_t(std::min<uint64_t>(*size, s->left));
  *size = 0;
  if (want == 0) return SZ_OK;
  size_t got = 0;
  if (!(*s->source)(static_cast<uint8_t*>(buffer), std::min<size_t>(want, kReadStep), &got)) {
    s->sourceFailed = true;
    return SZ_ERROR_READ;
  }
  if (got == 0) {
    s->shrank = true;
    return SZ_ERROR_READ;
  }
  s->left -= got;
  *size = got;
  return SZ_OK;
}

void putCopyChunks(const uint8_t* data, uint32_t size, bool resetDictionary, const Lzma2Sink& out) {
  uint8_t header[3];
  while (size > 0) {
    const uint32_t n = std::min(size, kCopyChunkMax);
    header[0] = resetDictionary ? 1 : 2;
    header[1] = uint8_t((n - 1) >> 8);
    header[2] = uint8_t(n - 1);
    if (!out(header, 3) || !out(data, n)) return;
    data += n;
    size -= n;
    resetDictionary = false;
  }
}

// One block of `length` bytes, from memory (`src`) or from `stream`, as LZMA2 chunks handed to
// `out` one by one; the first resets the dictionary, and there is no end marker. The two inputs
// give the same bytes: the match finder sees the same data either way.
enum class BlockEnd { Ok, OutOfMemory, EncoderFailed, SourceFailed, Shrank, SinkFailed };

BlockEnd encodeBlock(const uint8_t* src, BlockStream* stream, uint64_t length, const CLzmaEncProps& props,
                     const Lzma2Sink& out) {
  CLzmaEncHandle enc = LzmaEnc_Create(&gAlloc);
  if (!enc) return BlockEnd::OutOfMemory;
  SRes res = LzmaEnc_SetProps(enc, &props);
  // A chunk that does not compress is copied from the encoder's window, which must still hold it.
  if (res == SZ_OK)
    res = src ? LzmaEnc_MemPrepare(enc, src, size_t(length), kChunkUnpackMax, &gAlloc, &gAlloc)
              : LzmaEnc_PrepareForLzma2(enc, &stream->vt, kChunkUnpackMax, &gAlloc, &gAlloc);
  std::vector<uint8_t> chunk(kChunkHeaderMax + kChunkPackMax + 16);
  uint64_t pos = 0;
  bool needProperties = true, needStateReset = true, sinkFailed = false;
  while (res == SZ_OK && pos < length && !sinkFailed) {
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
      bool ok = true;
      auto counted = [&](const uint8_t* d, size_t n) { return ok = ok && out(d, n); };
      putCopyChunks(LzmaEnc_GetCurBuf(enc) - unpacked, unpacked, pos == 0, counted);
      sinkFailed = !ok;
      LzmaEnc_RestoreState(enc);
    } else {
      const unsigned mode = pos == 0 ? 3 : needStateReset ? (needProperties ? 2 : 1) : 0;
      const uint32_t u = unpacked - 1, p = uint32_t(packed - 1);
      uint8_t* h = chunk.data() + kChunkHeaderMax - (mode >= 2 ? 6 : 5);
      h[0] = uint8_t(0x80 | (mode << 5) | ((u >> 16) & 0x1F));
      h[1] = uint8_t(u >> 8);
      h[2] = uint8_t(u);
      h[3] = uint8_t(p >> 8);
      h[4] = uint8_t(p);
      if (mode >= 2) h[5] = kLiteralProperties;
      sinkFailed = !out(h, chunk.data() + kChunkHeaderMax + packed - h);
      needProperties = needStateReset = false;
    }
    pos += unpacked;
  }
  LzmaEnc_Finish(enc);
  LzmaEnc_Destroy(enc, &gAlloc, &gAlloc);
  if (stream && stream->sourceFailed) return BlockEnd::SourceFailed;
  if (stream && (stream->shrank || (res == SZ_OK && !sinkFailed && stream->left != 0))) return BlockEnd::Shrank;
  if (sinkFailed) return BlockEnd::SinkFailed;
  if (res == SZ_ERROR_MEM) return BlockEnd::OutOfMemory;
  return res == SZ_OK ? BlockEnd::Ok : BlockEnd::EncoderFailed;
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

qh::Result<uint8_t> encodeLzma2(const Lzma2Source& source, uint64_t total, const Lzma2Sink& sink, int level,
                                unsigned threads) {
  const uint64_t blockSize = lzma2BlockSize(total);
  CLzmaEncProps props;
  LzmaEncProps_Init(&props);
  props.level = level;
  props.dictSize = kLzma2Dictionary;
  // How long a match is followed before the encoder takes it as it is (fast bytes), and how
  // many earlier places the binary tree is searched for it (search depth), trade size for time.
  // On a package of DLLs, headers and compressed files, level 5's 32 and 32 came out 0.05 %
  // smaller than a solid LZMA installer of the same files, 64 and 32 0.85 % smaller. 48 and 16
  // stay 0.3 % smaller for a tenth less time; any cheaper search (depth 12, fast bytes 32, hash
  // chains, LZMA's fast mode) makes the package larger than the installer's.
  props.fb = 48;
  props.mc = 16;
  props.lc = 3;
  props.lp = 0;
  props.pb = 2;
  props.numThreads = 1;
  props.reduceSize = blockSize >= 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(blockSize);
  const uint8_t property = lzma2DictionaryProperty(LzmaEncProps_GetDictSize(&props));

  auto failed = [](BlockEnd end) -> qh::Result<uint8_t> {
    switch (end) {
      case BlockEnd::OutOfMemory: return qh::Error{u"out of memory"};
      case BlockEnd::EncoderFailed: return qh::Error{u"LZMA2 encoding failed"};
      case BlockEnd::Shrank: return qh::Error{u"a file shrank while being packed"};
      case BlockEnd::Ok:
      case BlockEnd::SourceFailed:
      case BlockEnd::SinkFailed: break;  // the source or the sink knows what failed
    }
    return qh::Error{};
  };

  // A round gives each thread one block. All but the round's last block are read into memory
  // first (the source is read in order); the last is encoded by this thread straight from the
  // source. The round's first block goes straight to the sink; the others wait in memory for
  // their turn. So a round holds its blocks' inputs but one, and its outputs but one.
  if (threads == 0) threads = std::max(1u, std::thread::hardware_concurrency());
  struct Held {
    std::vector<uint8_t> input, output;
    BlockEnd end = BlockEnd::Ok;
  };
  std::vector<Held> round(threads);
  uint64_t done = 0;
  while (done < total) {
    const size_t count = size_t(std::min<uint64_t>(threads, (total - done + blockSize - 1) / blockSize));
    std::vector<std::thread> helpers;
    auto joinAll = [&helpers] {
      for (std::thread& t : helpers) t.join();
    };
    BlockEnd readEnd = BlockEnd::Ok;
    for (size_t i = 0; i + 1 < count; ++i) {
      Held& b = round[i];
      const size_t want = size_t(blockSize);
      if (!fill(source, b.input, want)) {
        readEnd = BlockEnd::SourceFailed;
        break;
      }
      if (b.input.size() != want) {
        readEnd = BlockEnd::Shrank;
        break;
      }
      done += want;
      b.output.clear();
      Lzma2Sink keep = [&b](const uint8_t* d, size_t n) {
        b.output.insert(b.output.end(), d, d + n);
        return true;
      };
      helpers.emplace_back([&b, &props, keep, &sink, first = i == 0] {
        b.end = encodeBlock(b.input.data(), nullptr, b.input.size(), props, first ? sink : keep);
        std::vector<uint8_t>().swap(b.input);
      });
    }
    if (readEnd != BlockEnd::Ok) {
      joinAll();
      return failed(readEnd);
    }
    Held& last = round[count - 1];
    last.output.clear();
    Lzma2Sink keep = [&last](const uint8_t* d, size_t n) {
      last.output.insert(last.output.end(), d, d + n);
      return true;
    };
    const uint64_t length = std::min(blockSize, total - done);
    BlockStream stream{{&readBlockStream}, &source, length};
    last.end = encodeBlock(nullptr, &stream, length, props, count == 1 ? sink : keep);
    done += length;
    joinAll();
    for (size_t i = 0; i < count; ++i) {
      if (round[i].end != BlockEnd::Ok) return failed(round[i].end);
      if (i > 0 && !sink(round[i].output.data(), round[i].output.size())) return qh::Error{};
      std::vector<uint8_t>().swap(round[i].output);
    }
  }
  const uint8_t end = 0;
  if (!sink(&end, 1)) return qh::Error{};
  return property;
}

}  // namespace qh::sevenzip
