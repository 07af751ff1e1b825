/*
 * Decodes one 7z folder as a pull chain of stages. FolderDecoder::init places count + 1 Stage
 * objects in one malloc block: stage 0 reads the packed bytes straight from the Input, and each
 * later stage pulls from the stage before it through Stage::read. Stage::read dispatches on the
 * stage's kind and checks the running output against the coder's declared size. LZMA and LZMA2
 * stages decode into a dictionary buffer of their own through the LZMA SDK, and BCJ stages convert
 * x86 branch operands in place in their input buffer. FolderDecoder::read pulls from the last
 * stage, so init must succeed first; the destructor releases every constructed stage.
 */
#include "archive/sevenzip_decoders.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "LzmaDec.h"
#include "archive/sevenzip_format.h"

// Public in LzmaDec.c but left out of its header: restarts the range decoder for the next LZMA2
// chunk, optionally forgetting the dictionary and the coder state.
extern "C" void LzmaDec_InitDicAndState(CLzmaDec* p, Bool initDic, Bool initState);

namespace qh::sevenzip {
namespace {

// A zero-size request yields nullptr without calling malloc, so the result does not depend on what
// the C library does for malloc(0).
void* sdkAlloc(void*, size_t size) { return size ? malloc(size) : nullptr; }
void sdkFree(void*, void* address) { free(address); }
// Read-only: the SDK takes a pointer to a writable one, but never writes through it.
const ISzAlloc kSdkAlloc = {sdkAlloc, sdkFree};
ISzAlloc* sdkAllocator() { return const_cast<ISzAlloc*>(&kSdkAlloc); }

// Size of each decoding stage's input buffer, which is also the BCJ stage's whole working buffer.
constexpr size_t kInBufferSize = 1 << 16;
// Smallest dictionary allocated, even when the coder's output is shorter.
constexpr size_t kMinDictionary = 1 << 12;

enum class Kind : uint8_t { Pack, Copy, Lzma, Lzma2, Bcj };
enum class Lzma2Phase : uint8_t { Control, CopyChunk, LzmaChunk, Finished };

template <class T>
T minOf(T a, T b) { return a < b ? a : b; }

}  // namespace

// One link of the chain. Only the field groups that belong to its kind are used; the others keep
// their defaults.
struct FolderDecoder::Stage {
  Kind kind = Kind::Pack;
  Stage* upstream = nullptr;
  uint64_t expected = 0;  // output this stage must produce in all
  // Running total of bytes this stage has returned, kept by read and checked against expected.
  uint64_t produced = 0;

  // Pack: where the bytes lie.
  Input* input = nullptr;
  // Absolute position of the packed stream in the input; readPack reads at offset + produced.
  uint64_t offset = 0;

  // Decoders: buffered input from upstream.
  uint8_t* in = nullptr;
  // in[inPos, inLen) is the unread part of the buffer; inEnd is set once upstream has returned
  // zero bytes, after which refill asks it for nothing more.
  size_t inPos = 0;
  size_t inLen = 0;
  bool inEnd = false;

  // LZMA and LZMA2.
  CLzmaDec lzma;
  // Set once the probability tables are allocated, so release frees them only then.
  bool lzmaReady = false;
  uint8_t* dictionary = nullptr;
  // LZMA2 chunk parsing.
  Lzma2Phase phase = Lzma2Phase::Control;
  // Bytes of the current LZMA2 chunk still to put out; chunkPack is the packed bytes it still has
  // to consume (LZMA chunks only).
  uint32_t chunkUnpack = 0;
  uint32_t chunkPack = 0;
  size_t outPos = 0;  // bytes of the dictionary already handed downstream
  // Stream rules checked chunk by chunk: the first chunk must reset the dictionary, an LZMA chunk
  // needs properties set by itself or an earlier chunk, and after a start or an uncompressed
  // dictionary reset the next LZMA chunk must reset the state.
  bool needDictionaryReset = true;
  bool needProperties = true;
  bool needStateReset = true;

  // BCJ: `in` holds [0, converted) ready, [converted, inLen) waiting for more bytes.
  size_t converted = 0;
  // Recent-E8 mask carried between bcjX86Decode calls; bcjIp is the stream position of in[0].
  uint32_t bcjState = 0;
  uint32_t bcjIp = 0;

  Result read(uint8_t* out, size_t size, size_t* got);
  Result readPack(uint8_t* out, size_t size, size_t* got);
  Result readCopy(uint8_t* out, size_t size, size_t* got);
  Result readLzma(uint8_t* out, size_t size, size_t* got);
  Result readLzma2(uint8_t* out, size_t size, size_t* got);
  Result readBcj(uint8_t* out, size_t size, size_t* got);
  Result refill();
  Result nextByte(uint8_t* b);
  Result startLzma2Chunk(uint8_t control);
  Result lzma2Produce();
  void release();
};

// Starts the window over at 0, so it is called only once in[inPos, inLen) is used up. After
// upstream's end it returns Ok with an empty window, and callers detect the end by inLen == 0.
Result FolderDecoder::Stage::refill() {
  inPos = 0;
  inLen = 0;
  if (inEnd) return Result::Ok;
  size_t got = 0;
  Result r = upstream->read(in, kInBufferSize, &got);
  if (r != Result::Ok) return r;
  inLen = got;
  if (got == 0) inEnd = true;
  return Result::Ok;
}

// Reads LZMA2 chunk headers: running out of input in the middle of one means the stream is cut
// short, hence Damaged.
Result FolderDecoder::Stage::nextByte(uint8_t* b) {
  if (inPos == inLen) {
    Result r = refill();
    if (r != Result::Ok) return r;
    if (inLen == 0) return Result::Damaged;
  }
  *b = in[inPos++];
  return Result::Ok;
}

// Every stage goes through this wrapper, so each level of the chain checks its own declared size.
Result FolderDecoder::Stage::read(uint8_t* out, size_t size, size_t* got) {
  *got = 0;
  Result r;
  switch (kind) {
    case Kind::Pack: r = readPack(out, size, got); break;
    case Kind::Copy: r = readCopy(out, size, got); break;
    case Kind::Lzma: r = readLzma(out, size, got); break;
    case Kind::Lzma2: r = readLzma2(out, size, got); break;
    case Kind::Bcj: r = readBcj(out, size, got); break;
    default: r = Result::Unsupported; break;
  }
  if (r != Result::Ok) return r;
  produced += *got;
  // More output than the coder declared is damage.
  if (produced > expected) return Result::Damaged;
  // A zero-byte answer to a nonzero request is the end signal, accepted only when the stage has
  // produced exactly its size. Example: expected 100, produced 90, got 0 gives Damaged.
  if (*got == 0 && size != 0 && produced != expected) return Result::Damaged;
  return Result::Ok;
}

Result FolderDecoder::Stage::readPack(uint8_t* out, size_t size, size_t* got) {
  // Clamped to the packed bytes left. With packSize 100000 and 64 KiB requests the answers are
  // 65536, 34464 and then 0, which read takes as the end.
  size_t n = size_t(minOf<uint64_t>(size, expected - produced));
  if (n == 0) return Result::Ok;
  if (!input->read(offset + produced, out, n)) return Result::ReadError;
  *got = n;
  return Result::Ok;
}

// Passes upstream's bytes through; since this stage counts them too, a copy coder whose declared
// size differs from its input's fails the size checks.
Result FolderDecoder::Stage::readCopy(uint8_t* out, size_t size, size_t* got) {
  return upstream->read(out, size, got);
}

Result FolderDecoder::Stage::readLzma(uint8_t* out, size_t size, size_t* got) {
  // Decoding stops at the declared size, which is how an LZMA stream without an end marker ends;
  // once it is reached, 0 is returned as the end.
  size_t want = size_t(minOf<uint64_t>(size, expected - produced));
  if (want == 0) return Result::Ok;
  for (;;) {
    if (inPos == inLen) {
      Result r = refill();
      if (r != Result::Ok) return r;
    }
    SizeT srcLen = inLen - inPos;
    SizeT destLen = want;
    ELzmaStatus status;
    // FINISH_ANY because the declared size, not the decoder, decides where the stream ends; srcLen
    // and destLen come back as the bytes consumed and produced.
    SRes res = LzmaDec_DecodeToBuf(&lzma, out, &destLen, in + inPos, &srcLen, LZMA_FINISH_ANY, &status);
    inPos += srcLen;
    if (res != SZ_OK) return Result::Damaged;
    // Returns as soon as anything was produced, so a call may give fewer bytes than asked.
    if (destLen > 0) {
      *got = destLen;
      return Result::Ok;
    }
    if (status == LZMA_STATUS_FINISHED_WITH_MARK) return Result::Damaged;  // ended before its size
    // Neither input used nor output made: with upstream finished the stream is cut short, and with
    // bytes still buffered the decoder cannot go on; otherwise the loop refills and tries again.
    if (srcLen == 0 && (inEnd || inPos < inLen)) return Result::Damaged;   // truncated or stuck
  }
}

// Parses one LZMA2 control byte and the header bytes after it. Controls 1 and 2 start an
// uncompressed chunk (1 also resets the dictionary) with a 16-bit size minus one; controls from
// 0x80 start an LZMA chunk with a 21-bit unpacked size and a 16-bit packed size, each minus one.
Result FolderDecoder::Stage::startLzma2Chunk(uint8_t control) {
  uint8_t b1, b2;
  Result r;
  if (control == 1 || control == 2) {
    if (control == 2 && needDictionaryReset) return Result::Damaged;
    if ((r = nextByte(&b1)) != Result::Ok || (r = nextByte(&b2)) != Result::Ok) return r;
    // Example: bytes 01 FF give 0x01FF + 1 = 512 bytes.
    chunkUnpack = ((uint32_t(b1) << 8) | b2) + 1;
    if (control == 1) {
      needDictionaryReset = false;
      needStateReset = true;
    }
    LzmaDec_InitDicAndState(&lzma, control == 1, False);
    phase = Lzma2Phase::CopyChunk;
    return Result::Ok;
  }
  // Control bytes 3 to 0x7F are not chunk kinds.
  if (control < 0x80) return Result::Damaged;
  // Mode 0 resets nothing, 1 resets the coder state, 2 also sets new properties, 3 also resets the
  // dictionary.
  unsigned mode = (control >> 5) & 3;
  uint8_t b3, b4;
  if ((r = nextByte(&b1)) != Result::Ok || (r = nextByte(&b2)) != Result::Ok || (r = nextByte(&b3)) != Result::Ok ||
      (r = nextByte(&b4)) != Result::Ok)
    return r;
  // Example: control 0xE0 with bytes 00 FF gives (0 << 16 | 0x00FF) + 1 = 256 bytes, and mode
  // (0xE0 >> 5) & 3 = 3.
  chunkUnpack = ((uint32_t(control & 0x1F) << 16) | (uint32_t(b1) << 8) | b2) + 1;
  chunkPack = ((uint32_t(b3) << 8) | b4) + 1;
  if (mode >= 2) {
    uint8_t p;
    if ((r = nextByte(&p)) != Result::Ok) return r;
    // The byte is (pb * 5 + lp) * 9 + lc. Example: 93 gives lc 3, lp 0, pb 2.
    unsigned lc = p % 9, rest = p / 9, lp = rest % 5, pb = rest / 5;
    // lc + lp above 4 would need more probabilities than init allocated for LZMA2.
    if (pb > 4 || lc + lp > 4) return Result::Damaged;
    lzma.prop.lc = lc;
    lzma.prop.lp = lp;
    lzma.prop.pb = pb;
    needProperties = false;
  }
  if (mode == 3) needDictionaryReset = false;
  // Each reset the stream still needs must have happened by now, this chunk's own included.
  if (needProperties || needDictionaryReset || (mode == 0 && needStateReset)) return Result::Damaged;
  if (mode > 0) needStateReset = false;
  // Mode 3 clears the dictionary and modes 1 to 3 reset the coder state; every LZMA chunk restarts
  // the range decoder.
  LzmaDec_InitDicAndState(&lzma, mode == 3, mode > 0);
  phase = Lzma2Phase::LzmaChunk;
  return Result::Ok;
}

// Decodes or copies the current chunk into the dictionary, up to the chunk's end or the
// dictionary's end, whichever comes first.
Result FolderDecoder::Stage::lzma2Produce() {
  // Refills only when empty, so one chunk may be worked through over several calls.
  if (inPos == inLen) {
    Result r = refill();
    if (r != Result::Ok) return r;
  }
  size_t avail = inLen - inPos;
  // Room left before the dictionary's end; readLzma2 wraps to the start only after handing out
  // everything up to there.
  size_t room = lzma.dicBufSize - lzma.dicPos;
  if (phase == Lzma2Phase::CopyChunk) {
    // The chunk still wants bytes but upstream has ended.
    if (avail == 0) return Result::Damaged;
    size_t n = minOf<size_t>(minOf<size_t>(chunkUnpack, avail), room);
    memcpy(lzma.dic + lzma.dicPos, in + inPos, n);
    // The copied bytes bypass the decoder, so its bookkeeping is advanced by hand: processedPos
    // counts them, and checkDicSize becomes the dictionary size once that many bytes have passed.
    if (lzma.checkDicSize == 0 && lzma.prop.dicSize - lzma.processedPos <= n) lzma.checkDicSize = lzma.prop.dicSize;
    lzma.processedPos += uint32_t(n);
    lzma.dicPos += n;
    inPos += n;
    chunkUnpack -= uint32_t(n);
    if (chunkUnpack == 0) phase = Lzma2Phase::Control;
    return Result::Ok;
  }
  // Input is capped at the chunk's packed bytes so the decoder does not take the next control
  // byte.
  SizeT srcLen = minOf<size_t>(avail, chunkPack);
  size_t outCur = minOf<size_t>(chunkUnpack, room);
  // FINISH_END only when the rest of the chunk fits in the room, so the decoder checks that the
  // chunk ends exactly there.
  ELzmaFinishMode finish = outCur == chunkUnpack ? LZMA_FINISH_END : LZMA_FINISH_ANY;
  size_t before = lzma.dicPos;
  ELzmaStatus status;
  SRes res = LzmaDec_DecodeToDic(&lzma, before + outCur, in + inPos, &srcLen, finish, &status);
  inPos += srcLen;
  chunkPack -= uint32_t(srcLen);
  size_t made = lzma.dicPos - before;
  chunkUnpack -= uint32_t(made);
  // LZMA2 chunks carry no end marker, so one inside a chunk is damage.
  if (res != SZ_OK || status == LZMA_STATUS_FINISHED_WITH_MARK) return Result::Damaged;
  if (chunkUnpack == 0) {
    // The chunk's output is complete: its packed bytes must be used up exactly.
    if (status != LZMA_STATUS_MAYBE_FINISHED_WITHOUT_MARK || chunkPack != 0) return Result::Damaged;
    phase = Lzma2Phase::Control;
    return Result::Ok;
  }
  // No progress means the chunk wants bytes that are not there (the buffer was refilled above).
  if (made == 0 && srcLen == 0) return Result::Damaged;
  return Result::Ok;
}

// Hands out dictionary bytes not yet delivered before decoding more, and wraps the dictionary only
// once all of it has been handed out, so no undelivered byte is overwritten.
Result FolderDecoder::Stage::readLzma2(uint8_t* out, size_t size, size_t* got) {
  for (;;) {
    if (outPos < lzma.dicPos) {
      size_t n = minOf(size, lzma.dicPos - outPos);
      memcpy(out, lzma.dic + outPos, n);
      outPos += n;
      *got = n;
      return Result::Ok;
    }
    if (phase == Lzma2Phase::Finished) return Result::Ok;
    // Example: with a 4096-byte dictionary, once dicPos and outPos both reach 4096 both go back to
    // 0 and decoding continues at the start.
    if (lzma.dicPos == lzma.dicBufSize) lzma.dicPos = outPos = 0;
    if (phase == Lzma2Phase::Control) {
      uint8_t control;
      Result r = nextByte(&control);
      if (r != Result::Ok) return r;
      // Control 0 ends the stream, after which this stage returns 0 and read checks the total; any
      // other value starts a chunk.
      r = control == 0 ? (phase = Lzma2Phase::Finished, Result::Ok) : startLzma2Chunk(control);
      if (r != Result::Ok) return r;
      continue;
    }
    Result r = lzma2Produce();
    if (r != Result::Ok) return r;
  }
}

// Converts in place in `in` and hands out the converted prefix.
Result FolderDecoder::Stage::readBcj(uint8_t* out, size_t size, size_t* got) {
  for (;;) {
    if (outPos < converted) {
      size_t n = minOf(size, converted - outPos);
      memcpy(out, in + outPos, n);
      outPos += n;
      *got = n;
      return Result::Ok;
    }
    // Keep the bytes that still wait for their neighbours, then top the buffer up.
    size_t waiting = inLen - converted;
    // Example: with 65536 bytes buffered and 65532 converted, the last 4 move to the front and
    // bcjIp grows by 65532, so in[0] keeps matching its stream position.
    memmove(in, in + converted, waiting);
    bcjIp += uint32_t(converted);
    inLen = waiting;
    converted = outPos = 0;
    // Fills the buffer completely unless upstream ends, so the converter finalises all but at most
    // four bytes and each pass makes progress.
    while (inLen < kInBufferSize && !inEnd) {
      size_t n = 0;
      Result r = upstream->read(in + inLen, kInBufferSize - inLen, &n);
      if (r != Result::Ok) return r;
      if (n == 0) inEnd = true;
      inLen += n;
    }
    // Nothing left after upstream's end: the stream is finished.
    if (inLen == 0) return Result::Ok;
    converted = bcjX86Decode(in, inLen, bcjIp, &bcjState);
    if (inEnd) converted = inLen;  // the last few bytes cannot hold a branch
  }
}

// Frees what init allocated and clears the pointers, so a second call does nothing.
void FolderDecoder::Stage::release() {
  if (lzmaReady) LzmaDec_FreeProbs(&lzma, sdkAllocator());
  lzmaReady = false;
  free(dictionary);
  dictionary = nullptr;
  free(in);
  in = nullptr;
}

namespace {

// Dictionary size from the one-byte LZMA2 property: 2 or 3 times a power of two, 40 = 4 GiB - 1.
bool lzma2DictionarySize(uint8_t p, uint32_t* size) {
  // Values above 40 are not defined.
  if (p > 40) return false;
  *size = p == 40 ? 0xFFFFFFFFu : (uint32_t(2) | (p & 1)) << (p / 2 + 11);
  return true;
}

// The dictionary never needs to be larger than what the coder puts out.
size_t dictionaryBytes(uint32_t dictionarySize, uint64_t unpackSize) {
  // Example: a 64 MiB dictionary for 10000 bytes of output allocates 10000; 100 bytes of output
  // get the 4096-byte floor.
  uint64_t n = minOf<uint64_t>(dictionarySize, unpackSize);
  return size_t(n < kMinDictionary ? kMinDictionary : n);
}

}  // namespace

// Stages were placement-constructed in malloc memory, so each is released and destroyed by hand;
// count_ counts those constructed.
FolderDecoder::~FolderDecoder() {
  for (unsigned i = 0; i < count_; ++i) {
    stages_[i].release();
    stages_[i].~Stage();
  }
  free(stages_);
}

Result FolderDecoder::init(Input& input, uint64_t packOffset, uint64_t packSize, const CoderSpec* chain,
                           unsigned count, uint64_t memoryLimit) {
  // init runs once per object, since a second call finds stages_ set.
  if (count == 0 || count > kMaxChain || stages_) return Result::Unsupported;
  // One more stage than coders: stage 0 is the packed stream.
  stages_ = static_cast<Stage*>(malloc(sizeof(Stage) * (count + 1)));
  if (!stages_) return Result::OutOfMemory;
  for (unsigned i = 0; i <= count; ++i) new (&stages_[i]) Stage();
  count_ = count + 1;
  Stage& pack = stages_[0];
  pack.kind = Kind::Pack;
  pack.input = &input;
  pack.offset = packOffset;
  pack.expected = packSize;
  uint64_t memory = 0;
  for (unsigned i = 0; i < count; ++i) {
    const CoderSpec& c = chain[i];
    Stage& s = stages_[i + 1];
    // Stage i + 1 pulls from stage i, so the last stage gives the folder's output.
    s.upstream = &stages_[i];
    s.expected = c.unpackSize;
    if (c.method == kMethodCopy) {
      s.kind = Kind::Copy;
      continue;
    }
    s.in = static_cast<uint8_t*>(malloc(kInBufferSize));
    if (!s.in) return Result::OutOfMemory;
    if (c.method == kMethodBcj || c.method == kMethodBcjShort) {
      if (c.propsSize != 0) return Result::Unsupported;  // a start offset other than 0
      s.kind = Kind::Bcj;
      continue;
    }
    // Five-byte LZMA properties: one byte for lc, lp and pb, four for the dictionary size.
    uint8_t props[LZMA_PROPS_SIZE];
    uint32_t dictionarySize = 0;
    if (c.method == kMethodLzma) {
      CLzmaProps decoded;
      if (c.propsSize != LZMA_PROPS_SIZE || LzmaProps_Decode(&decoded, c.props, LZMA_PROPS_SIZE) != SZ_OK)
        return Result::Unsupported;
      memcpy(props, c.props, LZMA_PROPS_SIZE);
      dictionarySize = decoded.dicSize;
      s.kind = Kind::Lzma;
    } else if (c.method == kMethodLzma2) {
      // LZMA2 stores only a dictionary-size byte; lc, lp and pb arrive inside the chunks.
      if (c.propsSize != 1 || !lzma2DictionarySize(c.props[0], &dictionarySize)) return Result::Unsupported;
      // Probabilities for the largest literal context LZMA2 allows (lc + lp = 4).
      props[0] = 4;
      // Dictionary size little-endian in bytes 1 to 4, the layout LzmaDec_AllocateProbs reads.
      for (int k = 0; k < 4; ++k) props[1 + k] = uint8_t(dictionarySize >> (8 * k));
      s.kind = Kind::Lzma2;
    } else {
      return Result::Unsupported;
    }
    // Only dictionaries count against memoryLimit, summed over the chain.
    size_t dictionary = dictionaryBytes(dictionarySize, c.unpackSize);
    memory += dictionary;
    if (memory > memoryLimit) return Result::OutOfMemory;
    LzmaDec_Construct(&s.lzma);
    if (LzmaDec_AllocateProbs(&s.lzma, props, LZMA_PROPS_SIZE, sdkAllocator()) != SZ_OK) return Result::OutOfMemory;
    s.lzmaReady = true;
    s.dictionary = static_cast<uint8_t*>(malloc(dictionary));
    if (!s.dictionary) return Result::OutOfMemory;
    // The decoder writes into this buffer, using dicBufSize as its length.
    s.lzma.dic = s.dictionary;
    s.lzma.dicBufSize = dictionary;
    // Resets the decoder state before the first byte.
    LzmaDec_Init(&s.lzma);
  }
  return Result::Ok;
}

// The last stage is the folder's output; before a successful init there is nothing to read.
Result FolderDecoder::read(uint8_t* buffer, size_t size, size_t* got) {
  *got = 0;
  if (!stages_) return Result::Damaged;
  return stages_[count_ - 1].read(buffer, size, got);
}

size_t bcjX86Convert(uint8_t* data, size_t size, uint32_t ip, uint32_t* state, bool encoding) {
  // A call (E8) or jump (E9) whose 32-bit operand's top byte is 00 or FF is turned from a
  // relative into an absolute target by the encoder, and back by the decoder. The mask
  // remembers E8/E9 bytes among the last three positions: an operand overlapping them is left.
  static const bool kMaskAllowed[8] = {true, true, true, false, true, false, false, false};
  static const unsigned kMaskToByte[8] = {0, 1, 2, 2, 3, 3, 3, 3};
  auto isTopByte = [](uint8_t b) { return b == 0 || b == 0xFF; };
  // Fewer than 5 bytes cannot hold an opcode with its operand, so none is final yet.
  if (size < 5) return 0;
  uint32_t mask = *state & 7;
  size_t pos = 0;
  size_t prev = size_t(0) - 1;  // the last E8/E9 position, one before the buffer at first
  // Only positions whose four operand bytes lie in the buffer are examined; the last four bytes
  // wait for the next call.
  const size_t limit = size - 4;
  for (;;) {
    while (pos < limit && (data[pos] & 0xFE) != 0xE8) ++pos;
    if (pos >= limit) break;
    size_t gap = pos - prev;
    // An E8/E9 more than three bytes back cannot overlap this operand.
    if (gap > 3) {
      mask = 0;
    } else {
      // Ages the mask by the distance from the previous E8/E9.
      mask = (mask << (gap - 1)) & 7;
      // A disallowed mask, or a 00/FF byte where the mask points, leaves this opcode unconverted;
      // it is recorded in the mask and the scan moves on one byte.
      if (mask != 0 && (!kMaskAllowed[mask] || isTopByte(data[pos + 4 - kMaskToByte[mask]]))) {
        prev = pos;
        mask = ((mask << 1) & 7) | 1;
        ++pos;
        continue;
      }
    }
    prev = pos;
    // Operand top byte neither 00 nor FF: not converted; recorded in the mask and scanning goes on
    // at the next byte.
    if (!isTopByte(data[pos + 4])) {
      mask = ((mask << 1) & 7) | 1;
      ++pos;
      continue;
    }
    // The operand is little-endian.
    uint32_t operand = uint32_t(data[pos + 1]) | (uint32_t(data[pos + 2]) << 8) | (uint32_t(data[pos + 3]) << 16) |
                       (uint32_t(data[pos + 4]) << 24);
    uint32_t result;
    // While a recent E8 is remembered, a result whose byte kMaskToByte[mask] places below the top
    // is 00 or FF is converted again after inverting that byte and all bits under it; the loop
    // stops at the first result without such a byte.
    for (;;) {
      // Targets are relative to the address after the 5-byte instruction, ip + pos + 5. Example:
      // decoding at ip 0, pos 16, operand 0x00000100 gives 0x100 - 21 = 0xEB.
      result = encoding ? operand + (ip + 5 + uint32_t(pos)) : operand - (ip + 5 + uint32_t(pos));
      if (mask == 0) break;
      unsigned shift = kMaskToByte[mask] * 8;
      if (!isTopByte(uint8_t(result >> (24 - shift)))) break;
      operand = result ^ ((uint32_t(1) << (32 - shift)) - 1);
    }
    // The top byte becomes 00 or FF from bit 24, so the stored operand stays sign-extended.
    // Example: 0xEB gives 00.
    data[pos + 4] = uint8_t(~(((result >> 24) & 1) - 1));
    data[pos + 3] = uint8_t(result >> 16);
    data[pos + 2] = uint8_t(result >> 8);
    data[pos + 1] = uint8_t(result);
    // Skips the whole instruction, operand included.
    pos += 5;
  }
  // The state describes E8/E9 bytes within three bytes before pos, where the next call resumes.
  size_t gap = pos - prev;
  *state = gap > 3 ? 0 : (mask << (gap - 1)) & 7;
  // Bytes from pos to size are not final and go back to the caller to pass again.
  return pos;
}

}  // namespace qh::sevenzip
