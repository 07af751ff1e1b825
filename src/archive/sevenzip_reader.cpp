/*
 * Opens a 7z archive inside an Input and extracts its files through a Sink. Archive::open checks
 * the 32-byte signature header at base and loads the header it points to; while that header is an
 * encoded one, it decodes its first folder with FolderDecoder and parses the result instead, up to
 * kMaxHeaderNesting times. The parse functions fill an Impl kept in malloc memory: pack offsets,
 * folders with their coder chains, substreams, and entries whose names point into Impl's name
 * array. extract then decodes each folder once, in order, splits its output into substreams handed
 * to the Sink by file index, and checks every CRC the header gives.
 */
#include "archive/sevenzip_reader.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "archive/sevenzip_decoders.h"
#include "archive/sevenzip_format.h"

namespace qh::sevenzip {

const char* resultText(Result r) {
  switch (r) {
    case Result::Ok: return "no error";
    case Result::NotArchive: return "the 7z archive is missing";
    case Result::Unsupported: return "the archive uses a method this program cannot decode";
    case Result::Damaged: return "the archive is damaged or incomplete";
    case Result::ReadError: return "the archive cannot be read";
    case Result::WriteError: return "a file cannot be written";
    case Result::OutOfMemory: return "not enough memory";
  }
  return "unknown error";
}

// Written as subtractions so offset + size cannot overflow. Example: size_ 100, offset 90, size 20
// fails since 20 > 10.
bool MemoryInput::read(uint64_t offset, void* buffer, size_t size) {
  if (offset > size_ || size > size_ - offset) return false;
  // A zero-size read copies nothing and succeeds at any offset up to size_.
  if (size) memcpy(buffer, data_ + offset, size);
  return true;
}

namespace {

// Levels of encoded header accepted before the archive counts as damaged.
constexpr unsigned kMaxHeaderNesting = 4;
// 256 MiB cap on the stored header and on any decoded header.
constexpr uint64_t kMaxHeaderSize = uint64_t(1) << 28;
// Chunk size extract reads from the decoder and passes to the sink.
constexpr size_t kCopyBufferSize = 1 << 16;

// A growable array of plain values on malloc; no exceptions, nothing to construct.
template <class T>
class Array {
 public:
  Array() = default;
  ~Array() { free(data_); }
  Array(const Array&) = delete;
  Array& operator=(const Array&) = delete;
  // Grows the capacity to exactly n when needed and zeroes new elements; shrinking keeps the
  // memory. Elements are moved by realloc and zero-filled, so T must be a plain value type.
  bool resize(size_t n) {
    if (n > cap_) {
      // Rejects an n whose byte count would overflow size_t.
      if (n > size_t(-1) / sizeof(T)) return false;
      // On failure realloc leaves the old block in place, still owned here.
      T* p = static_cast<T*>(realloc(data_, n * sizeof(T)));
      if (!p) return false;
      data_ = p;
      cap_ = n;
    }
    if (n > size_) memset(static_cast<void*>(data_ + size_), 0, (n - size_) * sizeof(T));
    size_ = n;
    return true;
  }
  void clear() {
    free(data_);
    data_ = nullptr;
    size_ = cap_ = 0;
  }
  // Exchanges buffers without copying; open uses it to replace the header with its decoded form.
  void swap(Array& o) {
    T* d = data_; data_ = o.data_; o.data_ = d;
    size_t s = size_; size_ = o.size_; o.size_ = s;
    size_t c = cap_; cap_ = o.cap_; o.cap_ = c;
  }
  size_t size() const { return size_; }
  T* data() { return data_; }
  T& operator[](size_t i) { return data_[i]; }
  const T& operator[](size_t i) const { return data_[i]; }

 private:
  T* data_ = nullptr;
  size_t size_ = 0;
  size_t cap_ = 0;
};

// Bounds-checked reading of header bytes. A read past the end sets `bad` and yields zeros, so
// parsers check `bad` at their decision points instead of after every field.
struct Bytes {
  const uint8_t* p = nullptr;
  size_t pos = 0;
  size_t end = 0;
  bool bad = false;

  // pos only moves through byte, skip and sub, each checked against end, so this does not
  // underflow.
  size_t left() const { return end - pos; }
  uint8_t byte() {
    if (pos >= end) {
      bad = true;
      return 0;
    }
    return p[pos++];
  }
  // Little-endian, like every fixed-size header field.
  uint32_t u32() {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= uint32_t(byte()) << (8 * i);
    return v;
  }
  uint64_t u64() {
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v |= uint64_t(byte()) << (8 * i);
    return v;
  }
  // The 7z number: the leading one bits of the first byte tell how many bytes follow.
  uint64_t number() {
    // Example: 7F is 0x7F; 81 23 has one leading one bit, takes 0x23 as the low byte and the first
    // byte's remaining bits 0x01 above it, giving 0x123; FF takes all eight following bytes.
    uint8_t first = byte();
    uint8_t mask = 0x80;
    uint64_t value = 0;
    for (int i = 0; i < 8; ++i) {
      if ((first & mask) == 0) {
        uint64_t high = first & (mask - 1u);
        return value | (high << (8 * i));
      }
      value |= uint64_t(byte()) << (8 * i);
      mask >>= 1;
    }
    return value;
  }
  // A count of items that each take at least one byte of what is left.
  bool count(uint64_t* n) {
    *n = number();
    // The count cannot exceed the bytes left, which bounds every allocation sized by a count to
    // the header's size.
    if (bad || *n > left()) bad = true;
    return !bad;
  }
  bool skip(uint64_t n) {
    if (n > left()) {
      bad = true;
      return false;
    }
    pos += size_t(n);
    return true;
  }
  // The child starts at its own position 0; on overflow it is empty, so its first read sets its
  // bad flag.
  Bytes sub(uint64_t n) {
    Bytes s;
    if (n > left()) {
      bad = true;
      return s;
    }
    s.p = p + pos;
    s.end = size_t(n);
    pos += size_t(n);
    return s;
  }
};

struct Coder {
  uint64_t method = 0;
  // Offset into the header bytes current when this was parsed; chainFor turns it back into a
  // pointer into Impl::header, so properties are referenced, not copied.
  size_t propsOffset = 0;  // into the header bytes
  uint32_t propsSize = 0;
};

struct Folder {
  uint32_t firstCoder = 0;
  uint32_t numCoders = 0;
  uint8_t chain[kMaxChain] = {};  // coder indexes (within the folder) from the packed side
  uint32_t packStream = 0;        // index into packSizes
  uint64_t unpackSize = 0;
  uint32_t crc = 0;
  bool hasCrc = false;
  // A folder keeps one substream unless SubStreamsInfo gives another count.
  uint32_t numSubstreams = 1;
  uint32_t firstSubstream = 0;
};

struct StreamsInfo {
  // Start of the first packed stream, counted from the end of the signature header.
  uint64_t packPos = 0;
  Array<uint64_t> packSizes;
  Array<uint64_t> packOffsets;   // absolute, within the input
  Array<Folder> folders;
  Array<Coder> coders;
  Array<uint64_t> coderUnpackSizes;  // one per coder (each has one output)
  Array<uint64_t> substreamSizes;
  Array<uint32_t> substreamCrcs;
  Array<uint8_t> substreamHasCrc;
};

// Bits are taken most significant first, eight per byte. Example: A0 gives 1, 0, 1, 0, 0, 0, 0, 0.
bool readBits(Bytes& b, Array<uint8_t>& bits, size_t n) {
  if (!bits.resize(n)) return false;
  uint8_t current = 0;
  for (size_t i = 0; i < n; ++i) {
    if (i % 8 == 0) current = b.byte();
    bits[i] = (current >> (7 - i % 8)) & 1;
  }
  return !b.bad;
}

// "All defined" byte, else a bit per item.
bool readDefined(Bytes& b, Array<uint8_t>& defined, size_t n) {
  // A nonzero byte means all n items are defined and no bit vector follows.
  uint8_t all = b.byte();
  if (b.bad) return false;
  if (all == 0) return readBits(b, defined, n);
  if (!defined.resize(n)) return false;
  for (size_t i = 0; i < n; ++i) defined[i] = 1;
  return true;
}

// CRCs follow only for defined items; the others stay zero.
bool readDigests(Bytes& b, size_t n, Array<uint8_t>& defined, Array<uint32_t>& crcs) {
  if (!readDefined(b, defined, n) || !crcs.resize(n)) return false;
  for (size_t i = 0; i < n; ++i)
    if (defined[i]) crcs[i] = b.u32();
  return !b.bad;
}

}  // namespace

struct Archive::Impl {
  Array<uint8_t> header;
  StreamsInfo streams;
  Array<Entry> entries;
  Array<char16_t> names;
  Array<uint32_t> substreamFile;  // file index of each substream
  uint64_t inputSize = 0;
  uint64_t base = 0;
  uint64_t memoryLimit = 0;

  Result parsePackInfo(Bytes& b, StreamsInfo& s);
  Result parseFolder(Bytes& b, StreamsInfo& s, Folder& f);
  Result parseUnpackInfo(Bytes& b, StreamsInfo& s);
  Result parseSubStreamsInfo(Bytes& b, StreamsInfo& s);
  Result parseStreamsInfo(Bytes& b, StreamsInfo& s);
  Result parseFilesInfo(Bytes& b);
  Result parseHeader(Bytes& b);
  Result decodeFolder(Input& input, StreamsInfo& s, uint32_t folder, Array<uint8_t>& out);
  Result locatePackStreams(StreamsInfo& s);
};

Result Archive::Impl::parsePackInfo(Bytes& b, StreamsInfo& s) {
  // packPos and the stream count come first, then optional size and CRC records up to kEnd;
  // without a size record the sizes stay 0.
  s.packPos = b.number();
  uint64_t n;
  if (!b.count(&n) || !s.packSizes.resize(size_t(n))) return b.bad ? Result::Damaged : Result::OutOfMemory;
  for (;;) {
    uint8_t id = b.byte();
    if (b.bad) return Result::Damaged;
    if (id == kEnd) break;
    if (id == kSize) {
      for (size_t i = 0; i < n; ++i) s.packSizes[i] = b.number();
    } else if (id == kCrc) {
      // Packed-stream CRCs are read only to move past them.
      Array<uint8_t> defined;
      Array<uint32_t> crcs;
      if (!readDigests(b, size_t(n), defined, crcs)) return Result::Damaged;
    } else {
      return Result::Damaged;
    }
  }
  return b.bad ? Result::Damaged : Result::Ok;
}

// Parses one folder's coders and bonds and stores them as a straight chain from the packed side.
Result Archive::Impl::parseFolder(Bytes& b, StreamsInfo& s, Folder& f) {
  uint64_t numCoders;
  if (!b.count(&numCoders) || numCoders == 0) return Result::Damaged;
  if (numCoders > kMaxChain) return Result::Unsupported;
  // The coders of all folders share one array; firstCoder and numCoders index into it.
  f.firstCoder = uint32_t(s.coders.size());
  f.numCoders = uint32_t(numCoders);
  if (!s.coders.resize(s.coders.size() + size_t(numCoders))) return Result::OutOfMemory;
  for (uint32_t i = 0; i < numCoders; ++i) {
    uint8_t flags = b.byte();
    // Flags: the low nibble is the id's length, 0x10 adds input and output counts, 0x20 adds
    // properties, 0x80 marks alternative methods.
    unsigned idSize = flags & 0x0F;
    if (idSize > 8 || (flags & 0x80)) return Result::Unsupported;  // alternative methods
    uint64_t method = 0;
    // Ids are big-endian. Example: 03 01 01 is 0x030101, kMethodLzma.
    for (unsigned k = 0; k < idSize; ++k) method = (method << 8) | b.byte();
    if (flags & 0x10) {
      uint64_t numIn = b.number(), numOut = b.number();
      if (numIn != 1 || numOut != 1) return b.bad ? Result::Damaged : Result::Unsupported;
    }
    Coder& c = s.coders[f.firstCoder + i];
    c.method = method;
    if (flags & 0x20) {
      uint64_t size = b.number();
      c.propsOffset = b.pos;
      c.propsSize = uint32_t(size);
      // The skip also catches a size beyond the bytes left.
      if (!b.skip(size) || size > 0xFFFF) return Result::Damaged;
    }
    if (b.bad) return Result::Damaged;
  }
  // Every coder has one input and one output; bonds join coder outputs to coder inputs, and
  // the one input left unbound reads the packed stream.
  int feeder[kMaxChain];  // which coder's output feeds coder i's input, -1 for the packed stream
  bool outputBound[kMaxChain] = {};
  for (uint32_t i = 0; i < numCoders; ++i) feeder[i] = -1;
  // numCoders - 1 bonds, each an input index then an output index; a second feeder for an input, a
  // reused output or a coder feeding itself is rejected.
  for (uint32_t i = 0; i + 1 < numCoders; ++i) {
    uint64_t in = b.number(), out = b.number();
    if (b.bad || in >= numCoders || out >= numCoders || feeder[in] != -1 || outputBound[out] || in == out)
      return Result::Damaged;
    feeder[in] = int(out);
    outputBound[out] = true;
  }
  int main = -1;
  // With numCoders - 1 distinct outputs bound, exactly one is left: the folder's output.
  for (uint32_t i = 0; i < numCoders; ++i)
    if (!outputBound[i]) main = int(i);
  if (main < 0) return Result::Damaged;
  // Walk from the folder's output back to the packed stream.
  uint8_t reversed[kMaxChain];
  unsigned length = 0;
  for (int c = main; c >= 0; c = feeder[c]) {
    if (length == numCoders) return Result::Damaged;  // a loop
    reversed[length++] = uint8_t(c);
  }
  // A walk that stops before reaching every coder means the coders do not form one line.
  if (length != numCoders) return Result::Unsupported;
  // Reversed so chain[0] reads the packed stream.
  for (unsigned i = 0; i < length; ++i) f.chain[i] = reversed[length - 1 - i];
  return Result::Ok;
}

// Folders take packed streams in order, one each; their sizes follow as one number per coder.
Result Archive::Impl::parseUnpackInfo(Bytes& b, StreamsInfo& s) {
  if (b.byte() != kFolder) return Result::Damaged;
  uint64_t numFolders;
  if (!b.count(&numFolders)) return Result::Damaged;
  // A nonzero byte means the folder records lie in another stream.
  if (b.byte() != 0) return Result::Unsupported;  // folders kept in another stream
  if (!s.folders.resize(size_t(numFolders))) return Result::OutOfMemory;
  uint32_t packStream = 0;
  for (size_t i = 0; i < numFolders; ++i) {
    s.folders[i].numSubstreams = 1;
    Result r = parseFolder(b, s, s.folders[i]);
    if (r != Result::Ok) return r;
    s.folders[i].packStream = packStream++;
  }
  if (packStream > s.packSizes.size()) return Result::Damaged;
  if (b.byte() != kCodersUnpackSize) return Result::Damaged;
  if (!s.coderUnpackSizes.resize(s.coders.size())) return Result::OutOfMemory;
  for (size_t i = 0; i < s.coders.size(); ++i) s.coderUnpackSizes[i] = b.number();
  for (size_t i = 0; i < numFolders; ++i) {
    Folder& f = s.folders[i];
    // A folder's unpacked size is the output of the last coder in its chain.
    f.unpackSize = s.coderUnpackSizes[f.firstCoder + f.chain[f.numCoders - 1]];
  }
  // Optional per-folder CRCs, then kEnd.
  for (;;) {
    uint8_t id = b.byte();
    if (b.bad) return Result::Damaged;
    if (id == kEnd) break;
    if (id != kCrc) return Result::Damaged;
    Array<uint8_t> defined;
    Array<uint32_t> crcs;
    if (!readDigests(b, size_t(numFolders), defined, crcs)) return Result::Damaged;
    for (size_t i = 0; i < numFolders; ++i) {
      s.folders[i].hasCrc = defined[i] != 0;
      s.folders[i].crc = crcs[i];
    }
  }
  return Result::Ok;
}

// Optional records in order: substream counts per folder, sizes of all but each folder's last
// substream, CRCs for substreams without a digest yet, then kEnd.
Result Archive::Impl::parseSubStreamsInfo(Bytes& b, StreamsInfo& s) {
  size_t numFolders = s.folders.size();
  uint8_t id = b.byte();
  if (id == kNumUnpackStream) {
    for (size_t i = 0; i < numFolders; ++i) {
      uint64_t n = b.number();
      if (n > b.left() + 1) return Result::Damaged;  // all but one need a size byte
      s.folders[i].numSubstreams = uint32_t(n);
    }
    id = b.byte();
  }
  size_t total = 0;
  for (size_t i = 0; i < numFolders; ++i) {
    s.folders[i].firstSubstream = uint32_t(total);
    total += s.folders[i].numSubstreams;
    // Bounds the total so the arrays sized from it stay within what the header bytes could
    // describe.
    if (total > b.left() + numFolders + 1) return Result::Damaged;
  }
  if (b.bad) return Result::Damaged;
  if (!s.substreamSizes.resize(total) || !s.substreamCrcs.resize(total) || !s.substreamHasCrc.resize(total))
    return Result::OutOfMemory;
  for (size_t i = 0; i < numFolders; ++i) {
    const Folder& f = s.folders[i];
    // A folder with no substreams takes no sizes.
    if (f.numSubstreams == 0) continue;
    uint64_t sum = 0;
    for (uint32_t k = 0; k + 1 < f.numSubstreams; ++k) {
      // Without a size record every listed size is 0 and the last substream takes the whole
      // folder.
      uint64_t size = id == kSize ? b.number() : 0;
      if (size > f.unpackSize - sum) return Result::Damaged;
      s.substreamSizes[f.firstSubstream + k] = size;
      sum += size;
    }
    // The last substream takes the rest. Example: a 1000-byte folder with three substreams sized
    // 300 and 200 leaves 500.
    s.substreamSizes[f.firstSubstream + f.numSubstreams - 1] = f.unpackSize - sum;
  }
  if (id == kSize) id = b.byte();
  // Folders with one substream and a folder CRC already have their digest.
  size_t unknown = 0;
  for (size_t i = 0; i < numFolders; ++i) {
    const Folder& f = s.folders[i];
    if (f.numSubstreams == 1 && f.hasCrc) {
      s.substreamHasCrc[f.firstSubstream] = 1;
      s.substreamCrcs[f.firstSubstream] = f.crc;
    } else {
      unknown += f.numSubstreams;
    }
  }
  while (id != kEnd) {
    if (b.bad || id != kCrc) return Result::Damaged;
    Array<uint8_t> defined;
    Array<uint32_t> crcs;
    // The CRC record lists only the substreams counted in unknown, in folder order, and k walks
    // them.
    if (!readDigests(b, unknown, defined, crcs)) return Result::Damaged;
    size_t k = 0;
    for (size_t i = 0; i < numFolders; ++i) {
      const Folder& f = s.folders[i];
      if (f.numSubstreams == 1 && f.hasCrc) continue;
      for (uint32_t j = 0; j < f.numSubstreams; ++j, ++k) {
        s.substreamHasCrc[f.firstSubstream + j] = defined[k];
        s.substreamCrcs[f.firstSubstream + j] = crcs[k];
      }
    }
    id = b.byte();
  }
  return b.bad ? Result::Damaged : Result::Ok;
}

// Records in fixed order, each optional: PackInfo, UnpackInfo, SubStreamsInfo, then kEnd.
Result Archive::Impl::parseStreamsInfo(Bytes& b, StreamsInfo& s) {
  uint8_t id = b.byte();
  Result r = Result::Ok;
  if (id == kPackInfo) {
    if ((r = parsePackInfo(b, s)) != Result::Ok) return r;
    id = b.byte();
  }
  if (id == kUnpackInfo) {
    if ((r = parseUnpackInfo(b, s)) != Result::Ok) return r;
    id = b.byte();
  }
  bool hasSubstreams = id == kSubStreamsInfo;
  if (hasSubstreams) {
    if ((r = parseSubStreamsInfo(b, s)) != Result::Ok) return r;
    id = b.byte();
  } else {
    // One substream per folder, the folder itself.
    size_t n = s.folders.size();
    if (!s.substreamSizes.resize(n) || !s.substreamCrcs.resize(n) || !s.substreamHasCrc.resize(n))
      return Result::OutOfMemory;
    for (size_t i = 0; i < n; ++i) {
      Folder& f = s.folders[i];
      f.firstSubstream = uint32_t(i);
      s.substreamSizes[i] = f.unpackSize;
      s.substreamCrcs[i] = f.crc;
      s.substreamHasCrc[i] = f.hasCrc;
    }
  }
  if (b.bad || id != kEnd) return Result::Damaged;
  // Offsets are computed last, once the pack sizes are known.
  return locatePackStreams(s);
}

// Turns pack sizes into absolute offsets and makes sure every packed stream lies in the input.
Result Archive::Impl::locatePackStreams(StreamsInfo& s) {
  if (!s.packOffsets.resize(s.packSizes.size())) return Result::OutOfMemory;
  // Bytes from base to the input's end, within which every stream must lie. Example: input 10000
  // bytes, base 0, packPos 0, sizes 5000 and 3000 give offsets 32 and 5032, ending at 8032.
  uint64_t limit = inputSize - base;
  uint64_t pos = kSignatureHeaderSize;
  // Compared as a subtraction so the sum cannot overflow.
  if (s.packPos > limit - pos) return Result::Damaged;
  pos += s.packPos;
  for (size_t i = 0; i < s.packSizes.size(); ++i) {
    if (s.packSizes[i] > limit - pos) return Result::Damaged;
    s.packOffsets[i] = base + pos;
    pos += s.packSizes[i];
  }
  return Result::Ok;
}

// Each property record has a size, so records not needed are skipped whole.
Result Archive::Impl::parseFilesInfo(Bytes& b) {
  uint64_t numFiles;
  if (!b.count(&numFiles)) return Result::Damaged;
  size_t n = size_t(numFiles);
  if (!entries.resize(n)) return Result::OutOfMemory;
  Array<uint8_t> emptyStream, emptyFile, anti;
  size_t numEmpty = 0;
  Array<size_t> nameOffsets;
  bool hasNames = false;
  for (;;) {
    uint8_t type = b.byte();
    if (b.bad) return Result::Damaged;
    if (type == kEnd) break;
    uint64_t size = b.number();
    // p covers exactly this record; reading past it sets p.bad, not b.bad.
    Bytes p = b.sub(size);
    if (b.bad) return Result::Damaged;
    switch (type) {
      case kEmptyStream:
        // One bit per file; a set bit means the file has no data stream.
        if (!readBits(p, emptyStream, n)) return Result::Damaged;
        numEmpty = 0;
        for (size_t i = 0; i < n; ++i) numEmpty += emptyStream[i];
        break;
      case kEmptyFile:
        // One bit per empty-stream file, so these records take their length from the kEmptyStream
        // record before them.
        if (!readBits(p, emptyFile, numEmpty)) return Result::Damaged;
        break;
      case kAnti:
        if (!readBits(p, anti, numEmpty)) return Result::Damaged;
        break;
      case kName: {
        // A first byte of 0 means the names are in the record; UTF-16 little-endian needs an even
        // length.
        if (p.byte() != 0 || (p.left() & 1)) return Result::Damaged;
        size_t units = p.left() / 2;
        if (!names.resize(units) || !nameOffsets.resize(n)) return Result::OutOfMemory;
        for (size_t i = 0; i < units; ++i) {
          uint8_t low = p.byte();
          names[i] = char16_t(low | (p.byte() << 8));
        }
        // Each file takes one NUL-terminated name, and the names must use up every unit.
        size_t pos = 0;
        for (size_t i = 0; i < n; ++i) {
          nameOffsets[i] = pos;
          while (pos < units && names[pos] != 0) ++pos;
          if (pos == units) return Result::Damaged;  // unterminated
          ++pos;
        }
        if (pos != units) return Result::Damaged;
        hasNames = true;
        break;
      }
      case kMTime: {
        Array<uint8_t> defined;
        // After the defined bits a 0 byte says the values are in the record.
        if (!readDefined(p, defined, n) || p.byte() != 0) return Result::Damaged;
        for (size_t i = 0; i < n; ++i) {
          if (!defined[i]) continue;
          entries[i].mtime = p.u64();
          entries[i].hasMTime = true;
        }
        if (p.bad) return Result::Damaged;
        break;
      }
      case kWinAttributes: {
        Array<uint8_t> defined;
        if (!readDefined(p, defined, n) || p.byte() != 0) return Result::Damaged;
        for (size_t i = 0; i < n; ++i) {
          if (!defined[i]) continue;
          entries[i].attributes = p.u32();
          entries[i].hasAttributes = true;
        }
        if (p.bad) return Result::Damaged;
        break;
      }
      default:  // creation and access times, padding, start positions: not needed here
        break;
    }
  }
  // A header without names is rejected.
  if (!hasNames) return Result::Damaged;
  // Hand out the substreams to the files that have data, in order.
  const StreamsInfo& s = streams;
  size_t numSubstreams = s.substreamSizes.size();
  if (!substreamFile.resize(numSubstreams)) return Result::OutOfMemory;
  // stream counts substreams handed out; empty counts empty-stream files and indexes emptyFile and
  // anti.
  size_t stream = 0, empty = 0;
  for (size_t i = 0; i < n; ++i) {
    Entry& e = entries[i];
    // Entry names point into names and stay valid until the Archive is closed or reopened.
    e.name = names.data() + nameOffsets[i];
    // Without a kEmptyStream record every file has a stream.
    bool isEmpty = emptyStream.size() && emptyStream[i];
    if (!isEmpty) {
      if (stream == numSubstreams) return Result::Damaged;
      e.hasStream = true;
      e.size = s.substreamSizes[stream];
      e.hasCrc = s.substreamHasCrc[stream] != 0;
      e.crc = s.substreamCrcs[stream];
      substreamFile[stream++] = uint32_t(i);
      continue;
    }
    bool isFile = empty < emptyFile.size() && emptyFile[empty];
    e.isAnti = empty < anti.size() && anti[empty];
    // An empty-stream file that is neither an empty file nor an anti item is a directory, as is
    // one with the directory attribute; attributes were read in the loop above, so record order
    // does not matter.
    e.isDirectory = (!isFile && !e.isAnti) || (e.hasAttributes && (e.attributes & kAttributeDirectory));
    ++empty;
  }
  // Every substream must belong to a file.
  if (stream != numSubstreams) return Result::Damaged;
  return Result::Ok;
}

Result Archive::Impl::parseHeader(Bytes& b) {
  uint8_t id = b.byte();
  // Archive properties are skipped by their sizes.
  if (id == kArchiveProperties) {
    for (;;) {
      uint8_t type = b.byte();
      if (b.bad) return Result::Damaged;
      if (type == 0) break;
      if (!b.skip(b.number())) return Result::Damaged;
    }
    id = b.byte();
  }
  if (id == kAdditionalStreamsInfo) return Result::Unsupported;
  Result r;
  if (id == kMainStreamsInfo) {
    if ((r = parseStreamsInfo(b, streams)) != Result::Ok) return r;
    id = b.byte();
  }
  if (id == kFilesInfo) {
    if ((r = parseFilesInfo(b)) != Result::Ok) return r;
    id = b.byte();
  } else if (streams.substreamSizes.size() != 0) {
    return Result::Damaged;  // data without files
  }
  return b.bad || id != kEnd ? Result::Damaged : Result::Ok;
}

namespace {

// Fills chain from the packed side; the props pointers reach into header, which must outlive the
// decoder.
Result chainFor(const StreamsInfo& s, const Folder& f, CoderSpec* chain, const uint8_t* header) {
  for (uint32_t i = 0; i < f.numCoders; ++i) {
    uint32_t index = f.firstCoder + f.chain[i];
    const Coder& c = s.coders[index];
    chain[i].method = c.method;
    chain[i].props = header + c.propsOffset;
    chain[i].propsSize = c.propsSize;
    chain[i].unpackSize = s.coderUnpackSizes[index];
  }
  return Result::Ok;
}

}  // namespace

// Decodes a whole folder into memory, for an encoded header.
Result Archive::Impl::decodeFolder(Input& input, StreamsInfo& s, uint32_t folder, Array<uint8_t>& out) {
  const Folder& f = s.folders[folder];
  // Only header-sized output within the memory limit is accepted.
  if (f.unpackSize > kMaxHeaderSize || f.unpackSize > memoryLimit) return Result::Damaged;
  CoderSpec chain[kMaxChain];
  chainFor(s, f, chain, header.data());
  FolderDecoder decoder;
  Result r = decoder.init(input, s.packOffsets[f.packStream], s.packSizes[f.packStream], chain, f.numCoders,
                          memoryLimit);
  if (r != Result::Ok) return r;
  if (!out.resize(size_t(f.unpackSize))) return Result::OutOfMemory;
  size_t pos = 0;
  for (;;) {
    size_t got = 0;
    uint8_t spare;
    // Once out is full, one more read goes into a spare byte to confirm the end; any byte arriving
    // there is damage.
    uint8_t* target = pos < out.size() ? out.data() + pos : &spare;
    r = decoder.read(target, pos < out.size() ? out.size() - pos : 1, &got);
    if (r != Result::Ok) return r;
    if (got == 0) break;
    if (pos == out.size()) return Result::Damaged;
    pos += got;
  }
  if (pos != out.size()) return Result::Damaged;
  if (f.hasCrc && crc32(out.data(), out.size()) != f.crc) return Result::Damaged;
  return Result::Ok;
}

Archive::Archive() = default;

Archive::~Archive() { close(); }

// Impl was placement-constructed in malloc memory, so it is destroyed by hand.
void Archive::close() {
  if (impl_) {
    impl_->~Impl();
    free(impl_);
  }
  impl_ = nullptr;
  input_ = nullptr;
}

Result Archive::open(Input& input, uint64_t base) {
  // Any previously opened archive is dropped first.
  close();
  void* memory = malloc(sizeof(Impl));
  if (!memory) return Result::OutOfMemory;
  impl_ = new (memory) Impl();
  Impl& m = *impl_;
  m.inputSize = input.size();
  m.base = base;
  m.memoryLimit = memoryLimit_;
  uint8_t start[kSignatureHeaderSize];
  // base must leave room for the signature header, which must start with the signature.
  if (base > m.inputSize || m.inputSize - base < kSignatureHeaderSize || !input.read(base, start, sizeof start) ||
      memcmp(start, kSignature, sizeof kSignature) != 0) {
    close();
    return Result::NotArchive;
  }
  // After the 6-byte signature and 2 version bytes: start CRC at 8, next-header offset at 12, its
  // size at 20, its CRC at 28.
  Bytes sh{start, 8, kSignatureHeaderSize};
  uint32_t startCrc = sh.u32();
  uint64_t nextOffset = sh.u64();
  uint64_t nextSize = sh.u64();
  uint32_t nextCrc = sh.u32();
  Result r = Result::Damaged;
  // Bytes after the signature header, within which the next header must lie.
  uint64_t available = m.inputSize - base - kSignatureHeaderSize;
  // The major version byte must be 0, and the start CRC covers bytes 12 to 31.
  if (start[6] != 0 || crc32(start + 12, 20) != startCrc || nextOffset > available ||
      nextSize > available - nextOffset || nextSize > kMaxHeaderSize || nextSize == 0) {
    close();
    return Result::Damaged;
  }
  if (!m.header.resize(size_t(nextSize))) {
    close();
    return Result::OutOfMemory;
  }
  if (!input.read(base + kSignatureHeaderSize + nextOffset, m.header.data(), size_t(nextSize))) {
    close();
    return Result::ReadError;
  }
  if (crc32(m.header.data(), m.header.size()) != nextCrc) {
    close();
    return Result::Damaged;
  }
  // Each pass either parses a plain header and stops, or decodes an encoded one into the new
  // header.
  for (unsigned depth = 0;; ++depth) {
    Bytes b{m.header.data(), 0, m.header.size()};
    uint8_t id = b.byte();
    if (id == kHeader) {
      r = m.parseHeader(b);
      break;
    }
    if (id != kEncodedHeader || depth == kMaxHeaderNesting) {
      r = Result::Damaged;
      break;
    }
    // The header is itself packed: decode its first folder and read that instead.
    StreamsInfo packed;
    // The encoded header describes its packed stream in a StreamsInfo of its own, separate from
    // streams.
    r = m.parseStreamsInfo(b, packed);
    if (r == Result::Ok && packed.folders.size() == 0) r = Result::Damaged;
    Array<uint8_t> decoded;
    // Coder properties point into the current header, which is replaced only after decoding.
    if (r == Result::Ok) r = m.decodeFolder(input, packed, 0, decoded);
    if (r != Result::Ok) break;
    // The old header bytes move into decoded and are freed with it.
    m.header.swap(decoded);
  }
  if (r != Result::Ok) {
    close();
    return r;
  }
  // extract needs input_, which only a successful open sets.
  input_ = &input;
  base_ = base;
  return Result::Ok;
}

uint32_t Archive::count() const { return impl_ ? uint32_t(impl_->entries.size()) : 0; }

// No bounds check: index must be below count().
const Entry& Archive::entry(uint32_t index) const { return impl_->entries[index]; }

// Decodes each folder in order, then creates the empty files; stops at the first error.
Result Archive::extract(Sink& sink) {
  if (!impl_ || !input_) return Result::NotArchive;
  Impl& m = *impl_;
  StreamsInfo& s = m.streams;
  uint8_t* buffer = static_cast<uint8_t*>(malloc(kCopyBufferSize));
  if (!buffer) return Result::OutOfMemory;
  Result r = Result::Ok;
  for (uint32_t fi = 0; fi < s.folders.size() && r == Result::Ok; ++fi) {
    const Folder& f = s.folders[fi];
    // A folder with no substreams holds no file data and is not decoded.
    if (f.numSubstreams == 0) continue;
    CoderSpec chain[kMaxChain];
    chainFor(s, f, chain, m.header.data());
    FolderDecoder decoder;
    // A failed init leaves r set, so the substream loop does not run.
    r = decoder.init(*input_, s.packOffsets[f.packStream], s.packSizes[f.packStream], chain, f.numCoders,
                     m.memoryLimit);
    uint32_t folderCrc = 0;
    for (uint32_t k = 0; k < f.numSubstreams && r == Result::Ok; ++k) {
      uint32_t sub = f.firstSubstream + k;
      uint32_t file = m.substreamFile[sub];
      uint64_t left = s.substreamSizes[sub];
      uint32_t crc = 0;
      r = sink.begin(file);
      while (r == Result::Ok && left > 0) {
        size_t want = left < kCopyBufferSize ? size_t(left) : kCopyBufferSize;
        size_t got = 0;
        r = decoder.read(buffer, want, &got);
        // The decoder ending before the substream's size is reached is damage.
        if (r == Result::Ok && got == 0) r = Result::Damaged;
        if (r != Result::Ok) break;
        // crc32 continues from the value passed in, so both CRCs run over the pieces.
        crc = crc32(crc, buffer, got);
        folderCrc = crc32(folderCrc, buffer, got);
        left -= got;
        r = sink.write(buffer, got);
      }
      if (r == Result::Ok && s.substreamHasCrc[sub] && crc != s.substreamCrcs[sub]) r = Result::Damaged;
      if (r == Result::Ok && k + 1 == f.numSubstreams) {
        // The folder must end exactly here, and match its own CRC when it has one.
        size_t got = 0;
        r = decoder.read(buffer, 1, &got);
        if (r == Result::Ok && (got != 0 || (f.hasCrc && folderCrc != f.crc))) r = Result::Damaged;
      }
      // end follows every begin with the outcome, even when begin itself failed, so the sink can
      // finish or discard the file.
      Result closed = sink.end(file, r);
      if (r == Result::Ok) r = closed;
    }
  }
  free(buffer);
  // Entries without data that are neither directories nor anti items are created as empty files.
  for (uint32_t i = 0; i < m.entries.size() && r == Result::Ok; ++i) {
    const Entry& e = m.entries[i];
    if (e.hasStream || e.isDirectory || e.isAnti) continue;
    r = sink.begin(i);
    Result closed = sink.end(i, r);
    if (r == Result::Ok) r = closed;
  }
  return r;
}

}  // namespace qh::sevenzip
