/*
 * Adds files to a new or existing 7z archive by writing a complete new archive beside it and
 * renaming it over the old one. addToArchive collects the added files as Items, keepExisting
 * extracts the surviving old entries into numbered temporary files, and the stored-name list or
 * looksCompressible marks items to be stored uncompressed. writeArchive groups the items into
 * folders: x86 programs behind BCJ and LZMA, the rest in one solid LZMA or LZMA2 folder, and each
 * non-empty stored file in a Copy folder of its own. encodeFolder streams each folder through
 * ItemReader, optionally BcjReader, and OutFile, filling in item CRCs and folder sizes; only then
 * is the header built with HeaderWriter, packed with LZMA and placed after the data, and the
 * signature header at the start is written last. FileInput, the file-backed Input used by the
 * reader, is defined here as well.
 */
#include "archive/sevenzip_writer.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <system_error>

#include "LzmaEnc.h"
#include "archive/lzma2_encoder.h"
#include "archive/sevenzip_decoders.h"
#include "archive/sevenzip_format.h"
#include "base/native_file.h"
#include "base/text.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace fs = std::filesystem;

namespace qh::sevenzip {
namespace {

// Allocation callbacks for the LZMA SDK; a zero-byte request yields null instead of whatever
// malloc(0) would give.
void* sdkAlloc(void*, size_t size) { return size ? malloc(size) : nullptr; }
void sdkFree(void*, void* address) { free(address); }
ISzAlloc gSdkAlloc = {sdkAlloc, sdkFree};

// looksCompressible compresses up to kSamples samples of kSampleSize bytes each; kIoBufferSize
// sizes the Copy and branch-filter buffers; LZMA folders of up to kSmallFolder bytes are encoded
// at level 9 or above.
constexpr size_t kSampleSize = 1 << 16;
constexpr unsigned kSamples = 7;
constexpr size_t kIoBufferSize = 1 << 16;
constexpr uint64_t kSmallFolder = 4 << 20;
// From this size on the solid folder is LZMA2, encoded in blocks on every core.
constexpr uint64_t kLzma2From = uint64_t(16) << 20;

std::FILE* openFile(const fs::path& path, const char* mode) { return openNativeFile(path.native(), mode); }

// Uses the platform's large-offset seek rather than fseek, whose long offset is 32 bits on
// Windows.
bool seekTo(std::FILE* f, uint64_t offset) {
#ifdef _WIN32
  return _fseeki64(f, int64_t(offset), SEEK_SET) == 0;
#else
  return fseeko(f, off_t(offset), SEEK_SET) == 0;
#endif
}

std::string display(const fs::path& p) { return toUtf8(p.u16string()); }

// One entry of the archive to be written.
struct Item {
  std::u16string name;
  fs::path source;        // where its bytes are now (an added file or a kept entry's copy)
  uint64_t size = 0;
  uint64_t mtime = 0;
  bool hasMTime = false;
  uint32_t attributes = 0;
  bool hasAttributes = false;
  bool isDirectory = false;
  bool stored = false;    // Copy folder of its own
  uint32_t crc = 0;
};

// Converts to 100-nanosecond ticks since 1601, the FILETIME that the 7z header stores: the file
// clock goes to system time since 1970, is divided into ticks and shifted by the epoch gap, so
// 1970-01-01 becomes 116444736000000000.
uint64_t toFileTime(fs::file_time_type t) {
  auto since1970 = std::chrono::duration_cast<std::chrono::nanoseconds>(
      std::chrono::file_clock::to_sys(t).time_since_epoch());
  constexpr int64_t kEpochDelta = 11644473600LL;  // 1601-01-01 to 1970-01-01, seconds
  return uint64_t(since1970.count() / 100 + kEpochDelta * 10000000LL);
}

// Same conversion from Unix seconds; anything before 1601 clamps to 0, and 0 seconds gives
// 116444736000000000.
uint64_t unixToFileTime(int64_t seconds) {
  constexpr int64_t kEpochDelta = 11644473600LL;
  return uint64_t(std::max<int64_t>(seconds + kEpochDelta, 0)) * 10000000ULL;
}

// On Windows only the read-only, hidden, system and archive bits are kept, and a path whose
// attributes cannot be read gets the archive bit alone. Elsewhere the permission bits go into the
// high 16 bits together with the regular-file type 0100000, flagged by kAttributeUnixExtension:
// mode 0755 becomes 0x81ED0000 there.
uint32_t attributesOf(const fs::path& p) {
#ifdef _WIN32
  DWORD a = GetFileAttributesW(p.c_str());
  if (a == INVALID_FILE_ATTRIBUTES) return kAttributeArchive;
  return a & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE);
#else
  // 7-Zip keeps POSIX mode bits in the high half, so the execute bit survives on Linux.
  std::error_code ec;
  auto perms = uint32_t(fs::status(p, ec).permissions()) & 07777;
  return kAttributeArchive | kAttributeUnixExtension | ((0100000u | perms) << 16);
#endif
}

// Case-insensitive, so replacement, duplicate merging and stored names all treat README and readme
// as one entry.
bool sameName(const std::u16string& a, const std::u16string& b) { return equalsNoCase(a, b); }

// --- header bytes ---

class HeaderWriter {
 public:
  // Accumulates a header, or one property body, in 7z encoding; nested bodies are built in a
  // writer of their own and appended with property so that their length can be prefixed.
  std::vector<uint8_t> bytes;
  void byte(uint8_t b) { bytes.push_back(b); }
  // 7z's variable-length number. n is the count of extra little-endian bytes, the smallest with v
  // below 2^(7(n+1)), so the leftover high bits fit the first byte's 7-n free bits. Example: 300
  // (0x12C) gives n=1, a first byte of 0x80 | 0x01 = 0x81, then 0x2C; values from 2^56 up take
  // 0xFF and all eight bytes.
  void number(uint64_t v) {
    // First byte: n leading one bits announce n following bytes, the rest holds the high bits.
    int n = 0;
    while (n < 8 && v >= (uint64_t(1) << (7 * (n + 1)))) ++n;
    if (n == 8) {
      byte(0xFF);
      for (int i = 0; i < 8; ++i) byte(uint8_t(v >> (8 * i)));
      return;
    }
    uint8_t first = uint8_t(0xFF00 >> n);
    first |= uint8_t(v >> (8 * n));
    byte(first);
    for (int i = 0; i < n; ++i) byte(uint8_t(v >> (8 * i)));
  }
  void u32(uint32_t v) {
    for (int i = 0; i < 4; ++i) byte(uint8_t(v >> (8 * i)));
  }
  void u64(uint64_t v) {
    for (int i = 0; i < 8; ++i) byte(uint8_t(v >> (8 * i)));
  }
  // Packs flags most significant bit first, eight per byte, and zero-pads the last byte: {true,
  // false, true} becomes 0xA0.
  void bits(const std::vector<bool>& v) {
    uint8_t current = 0;
    for (size_t i = 0; i < v.size(); ++i) {
      if (v[i]) current |= uint8_t(0x80 >> (i % 8));
      if (i % 8 == 7) {
        byte(current);
        current = 0;
      }
    }
    if (v.size() % 8) byte(current);
  }
  // A property record: the id, the body's byte length as a number, then the body itself.
  void property(uint8_t id, const HeaderWriter& body) {
    byte(id);
    number(body.bytes.size());
    bytes.insert(bytes.end(), body.bytes.begin(), body.bytes.end());
  }
};

// One folder of the archive; encodeFolder fills in packSize and unpackSize, and with neither lzma
// nor bcj set the folder is a Copy folder.
struct FolderPlan {
  bool lzma = false;
  bool lzma2 = false;             // LZMA2 rather than LZMA (with `lzma`)
  bool bcj = false;               // the x86 branch filter in front of LZMA
  std::vector<uint8_t> props;     // LZMA or LZMA2 properties
  uint64_t packSize = 0;
  uint64_t unpackSize = 0;
  std::vector<size_t> items;      // indexes into the item list, in stream order
};

// Folders must be passed in the order their packed streams lie in the file, starting at packPos.
// The item CRCs are read from items, so this runs only after encodeFolder has computed them.
// folderCrc is written as an all-defined list holding one value, so it goes only with a single
// folder, as for the packed header.
void writeStreamsInfo(HeaderWriter& h, uint64_t packPos, const std::vector<FolderPlan>& folders,
                      const std::vector<Item>* items, const uint32_t* folderCrc) {
  h.byte(kPackInfo);
  h.number(packPos);
  h.number(folders.size());
  h.byte(kSize);
  for (const FolderPlan& f : folders) h.number(f.packSize);
  h.byte(kEnd);

  h.byte(kUnpackInfo);
  h.byte(kFolder);
  h.number(folders.size());
  // External flag 0: the folder records follow inline.
  h.byte(0);
  for (const FolderPlan& f : folders) {
    if (f.bcj) {
      // Two coders: the branch filter (whose output is the folder's) fed by LZMA (fed by the
      // packed stream).
      h.number(2);
      // The 7z method id of the x86 branch filter, 03 03 01 03.
      h.byte(4);  // 4-byte id, no properties
      for (uint8_t b : {0x03, 0x03, 0x01, 0x03}) h.byte(b);
    } else {
      h.number(1);  // one coder
    }
    // Coder records: LZMA2 has id 21, LZMA 03 01 01 and Copy 00; the byte before the id gives the
    // id's length, with 0x20 set when properties follow.
    if (f.lzma2) {
      h.byte(0x20 | 1);  // has properties, 1-byte id
      h.byte(0x21);
      h.number(f.props.size());
      for (uint8_t b : f.props) h.byte(b);
    } else if (f.lzma) {
      h.byte(0x20 | 3);  // has properties, 3-byte id
      h.byte(0x03);
      h.byte(0x01);
      h.byte(0x01);
      h.number(f.props.size());
      for (uint8_t b : f.props) h.byte(b);
    } else {
      h.byte(1);
      h.byte(0x00);
    }
    // The single packed stream, LZMA's input, needs no index of its own, since it is the one input
    // left unbound.
    if (f.bcj) {
      h.number(0);  // bind pair: the filter's input 0 takes LZMA's output 1
      h.number(1);
    }
  }
  // One unpack size per coder output, in coder order: for a BCJ folder, the filter's size first
  // and then LZMA's.
  h.byte(kCodersUnpackSize);
  for (const FolderPlan& f : folders) {
    h.number(f.unpackSize);
    if (f.bcj) h.number(f.unpackSize);  // the filter keeps the size
  }
  if (folderCrc) {
    h.byte(kCrc);
    h.byte(1);
    h.u32(*folderCrc);
  }
  h.byte(kEnd);

  // Per folder the item count, then every item's size except each folder's last, which the reader
  // derives from the folder's unpack size: items of 10, 20 and 30 bytes write only 10 and 20. The
  // all-defined CRC list follows, in the same order.
  if (items) {
    h.byte(kSubStreamsInfo);
    h.byte(kNumUnpackStream);
    for (const FolderPlan& f : folders) h.number(f.items.size());
    h.byte(kSize);
    for (const FolderPlan& f : folders)
      for (size_t k = 0; k + 1 < f.items.size(); ++k) h.number((*items)[f.items[k]].size);
    h.byte(kCrc);
    h.byte(1);
    for (const FolderPlan& f : folders)
      for (size_t i : f.items) h.u32((*items)[i].crc);
    h.byte(kEnd);
  }
  h.byte(kEnd);
}

// The file list follows order, which must put the entries that have data first and in stream
// order, since 7z hands the streams to the non-empty entries in list order.
void writeFilesInfo(HeaderWriter& h, const std::vector<Item>& items, const std::vector<size_t>& order) {
  h.byte(kFilesInfo);
  h.number(order.size());
  std::vector<bool> emptyStream, emptyFile;
  bool anyEmpty = false;
  for (size_t i : order) {
    const Item& it = items[i];
    // Directories and zero-length files have no stream; EmptyFile holds one bit for each such
    // entry only, true for a file and false for a directory.
    bool empty = it.isDirectory || it.size == 0;
    emptyStream.push_back(empty);
    if (empty) {
      anyEmpty = true;
      emptyFile.push_back(!it.isDirectory);
    }
  }
  if (anyEmpty) {
    HeaderWriter b;
    b.bits(emptyStream);
    h.property(kEmptyStream, b);
    HeaderWriter e;
    e.bits(emptyFile);
    h.property(kEmptyFile, e);
  }
  HeaderWriter names;
  // Names: external flag 0, then each name as UTF-16LE with a two-byte terminator.
  names.byte(0);
  for (size_t i : order) {
    for (char16_t c : items[i].name) {
      names.byte(uint8_t(c));
      names.byte(uint8_t(c >> 8));
    }
    names.byte(0);
    names.byte(0);
  }
  h.property(kName, names);

  // Times: 1 when every entry has one, else 0 followed by a bit per entry; then external flag 0
  // and the FILETIMEs of the defined entries only.
  HeaderWriter times;
  std::vector<bool> defined;
  bool all = true;
  for (size_t i : order) {
    defined.push_back(items[i].hasMTime);
    all = all && items[i].hasMTime;
  }
  if (all) {
    times.byte(1);
  } else {
    times.byte(0);
    times.bits(defined);
  }
  times.byte(0);
  for (size_t i : order)
    if (items[i].hasMTime) times.u64(items[i].mtime);
  h.property(kMTime, times);

  // Attributes always carry an explicit defined-bit vector, the leading 0, even when every entry
  // has them.
  HeaderWriter attrs;
  attrs.byte(0);
  defined.clear();
  for (size_t i : order) defined.push_back(items[i].hasAttributes);
  attrs.bits(defined);
  attrs.byte(0);
  for (size_t i : order)
    if (items[i].hasAttributes) attrs.u32(items[i].attributes);
  h.property(kWinAttributes, attrs);
  h.byte(kEnd);
}

// --- streams to and from the LZMA encoder ---

struct OutFile {
  // The encoder calls Write with the address of vt, which as the first member is also the
  // OutFile's address; a returned count short of size makes it stop with a write error.
  ISeqOutStream vt;
  std::FILE* file = nullptr;
  uint64_t written = 0;
  bool failed = false;

  explicit OutFile(std::FILE* f) : file(f) { vt.Write = &OutFile::writeThunk; }
  static size_t writeThunk(void* p, const void* buf, size_t size) {
    auto* self = static_cast<OutFile*>(p);
    return self->write(buf, size) ? size : 0;
  }
  // failed stays set once a write fails; written still counts the bytes, and encodeFolder takes it
  // as the folder's packed size.
  bool write(const void* buf, size_t size) {
    if (size && std::fwrite(buf, 1, size, file) != size) failed = true;
    written += size;
    return !failed;
  }
};

// Reads the items of a folder one after another, as one stream, computing each item's CRC.
struct ItemReader {
  // current indexes order and counts the items read to their end; file and left belong to the item
  // being read; error holds a message for the failure, which SDK result codes cannot carry.
  ISeqInStream vt;
  std::vector<Item>* items;
  const std::vector<size_t>* order;
  size_t current = 0;
  std::FILE* file = nullptr;
  uint64_t left = 0;
  std::string error;

  ItemReader(std::vector<Item>& all, const std::vector<size_t>& o) : items(&all), order(&o) {
    vt.Read = &ItemReader::readThunk;
  }
  ~ItemReader() {
    if (file) std::fclose(file);
  }
  static SRes readThunk(void* p, void* buf, size_t* size) { return static_cast<ItemReader*>(p)->read(buf, size); }

  // Fills at most the rest of one item per call and returns as soon as any bytes were read, so
  // callers must loop; *size 0 with SZ_OK means every item is done. A file shorter than its
  // recorded size is an error, and bytes beyond that size are never read.
  SRes read(void* buf, size_t* size) {
    size_t want = *size;
    *size = 0;
    while (want > 0) {
      if (!file) {
        if (current == order->size()) return SZ_OK;
        Item& it = (*items)[(*order)[current]];
        file = openFile(it.source, "rb");
        if (!file) {
          error = "cannot read " + display(it.source);
          return SZ_ERROR_READ;
        }
        // Each item's CRC covers exactly its recorded size and is stored in the Item for
        // SubStreamsInfo.
        left = it.size;
        it.crc = 0;
      }
      Item& it = (*items)[(*order)[current]];
      size_t n = left < want ? size_t(left) : want;
      // An item with nothing left reads nothing, is closed just below, and the loop moves on to
      // the next item without returning.
      size_t got = n ? std::fread(buf, 1, n, file) : 0;
      if (got != n) {
        error = "cannot read " + display(it.source) + " (it changed or shrank while being packed)";
        return SZ_ERROR_READ;
      }
      it.crc = crc32(it.crc, buf, got);
      left -= got;
      want -= got;
      *size += got;
      buf = static_cast<uint8_t*>(buf) + got;
      if (left == 0) {
        std::fclose(file);
        file = nullptr;
        ++current;
      }
      if (got > 0) return SZ_OK;
    }
    return SZ_OK;
  }
};

// The x86 branch filter between the items and the LZMA encoder: relative call and jump targets
// become absolute ones, which repeat through a program where the relative ones do not.
struct BcjReader {
  // buffer[0, converted) is filtered and handed out from outPos; [converted, length) is read but
  // not yet filtered; ip is the stream offset of buffer[0], which the filter needs to make targets
  // absolute, and state carries the filter's state between calls.
  ISeqInStream vt;
  ISeqInStream* upstream;
  std::vector<uint8_t> buffer = std::vector<uint8_t>(kIoBufferSize);
  size_t length = 0, converted = 0, outPos = 0;
  uint32_t ip = 0, state = 0;
  bool ended = false;

  explicit BcjReader(ISeqInStream* from) : upstream(from) { vt.Read = &BcjReader::readThunk; }
  static SRes readThunk(void* p, void* buf, size_t* size) { return static_cast<BcjReader*>(p)->read(buf, size); }

  SRes read(void* out, size_t* size) {
    for (;;) {
      if (outPos < converted) {
        const size_t n = std::min(*size, converted - outPos);
        memcpy(out, buffer.data() + outPos, n);
        outPos += n;
        *size = n;
        return SZ_OK;
      }
      // The bytes that still wait for their neighbours move to the front; then top up.
      const size_t waiting = length - converted;
      memmove(buffer.data(), buffer.data() + converted, waiting);
      // ip moves by what was filtered, so offsets stay counted from the stream start: if 65536
      // bytes were read and 65532 filtered, 4 bytes move to the front and ip grows by 65532.
      ip += uint32_t(converted);
      length = waiting;
      converted = outPos = 0;
      // ItemReader returns partial counts, so reading repeats until the buffer is full or upstream
      // returns 0.
      while (length < buffer.size() && !ended) {
        size_t n = buffer.size() - length;
        const SRes r = upstream->Read(upstream, buffer.data() + length, &n);
        if (r != SZ_OK) return r;
        if (n == 0) ended = true;
        length += n;
      }
      if (length == 0) {
        *size = 0;
        return SZ_OK;
      }
      // The filter returns how many bytes it finished; the rest, which may start an instruction
      // cut at the buffer end, waits for more data.
      converted = bcjX86Convert(buffer.data(), length, ip, &state, true);
      if (ended) converted = length;  // the last few bytes cannot hold a branch
    }
  }
};

// Extracts the entries of an existing archive that are kept into numbered files of a folder.
class KeepSink : public Sink {
 public:
  // keep_ is held by reference, so the vector must outlive the sink.
  KeepSink(const fs::path& folder, const std::vector<bool>& keep) : folder_(folder), keep_(keep) {}
  ~KeepSink() {
    if (file_) std::fclose(file_);
  }
  // Each kept entry goes to a file named by its index inside folder_; entries not kept get no
  // file, and write and end then do nothing for them.
  Result begin(uint32_t index) override {
    if (!keep_[index]) return Result::Ok;
    file_ = openFile(pathOf(index), "wb");
    return file_ ? Result::Ok : Result::WriteError;
  }
  Result write(const uint8_t* data, size_t size) override {
    if (file_ && std::fwrite(data, 1, size, file_) != size) return Result::WriteError;
    return Result::Ok;
  }
  // The status is not looked at; only a failed close is reported.
  Result end(uint32_t index, Result status) override {
    if (!file_) return Result::Ok;
    bool ok = std::fclose(file_) == 0;
    file_ = nullptr;
    return ok ? Result::Ok : Result::WriteError;
  }
  fs::path pathOf(uint32_t index) const { return folder_ / std::to_string(index); }

 private:
  fs::path folder_;
  const std::vector<bool>& keep_;
  std::FILE* file_ = nullptr;
};

// A file or folder that is removed when the object goes, unless released.
class TempPath {
 public:
  explicit TempPath(fs::path p) : path_(std::move(p)) {}
  // Errors while removing are ignored; release() clears the path so that nothing is removed.
  ~TempPath() {
    std::error_code ec;
    if (!path_.empty()) fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }
  void release() { path_.clear(); }

 private:
  fs::path path_;
};

// Appends a random 32-bit hex tag and the suffix to the archive's own path, so the temporary lives
// in the same directory as the archive. The 24-byte tag holds the dot, eight hex digits, a suffix
// of up to fourteen characters and the terminator.
fs::path siblingName(const fs::path& archive, const char* suffix) {
  std::random_device rd;
  char tag[24];
  snprintf(tag, sizeof tag, ".%08x%s", unsigned(rd()), suffix);
  fs::path p = archive;
  p += tag;
  return p;
}

qh::Result<> fail(const std::string& message) { return qh::Error{fromUtf8(message)}; }

// Reads the kept entries of an existing archive into `items`, their bytes into `folder`.
qh::Result<> keepExisting(const fs::path& archive, const std::vector<std::u16string>& replaced, const fs::path& folder,
                          std::vector<Item>& items) {
  FileInput input;
  if (!input.open(archive)) return fail("cannot open " + display(archive));
  Archive old;
  Result r = old.open(input);
  if (r != Result::Ok) return fail(display(archive) + ": " + resultText(r));
  // An entry is dropped when it is an anti item, matches an added name, or a later entry of the
  // old archive has the same name, all ignoring case: for old entries a.txt then A.TXT only A.TXT
  // is kept. The scan for later names is quadratic in the entry count.
  std::vector<bool> keep(old.count(), false);
  std::vector<std::u16string> names;
  for (uint32_t i = 0; i < old.count(); ++i) {
    const Entry& e = old.entry(i);
    std::u16string name(e.name);
    bool isReplaced = e.isAnti;
    for (const auto& n : replaced) isReplaced = isReplaced || sameName(n, name);
    // A later entry of the same name in the old archive wins too.
    for (uint32_t k = i + 1; k < old.count() && !isReplaced; ++k)
      isReplaced = sameName(std::u16string(old.entry(k).name), name);
    keep[i] = !isReplaced;
  }
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return fail("cannot create " + display(folder));
  // extract decodes every folder, including ones that hold dropped entries; KeepSink writes out
  // only the kept entries' bytes.
  KeepSink sink(folder, keep);
  r = old.extract(sink);
  if (r != Result::Ok) return fail(display(archive) + ": " + resultText(r));
  // Kept entries come first in items, in old archive order. Their CRCs are not copied, since
  // ItemReader computes them again when the copies are packed. Directories get no file, which is
  // never opened because they are written as empty entries.
  for (uint32_t i = 0; i < old.count(); ++i) {
    if (!keep[i]) continue;
    const Entry& e = old.entry(i);
    Item it;
    it.name = e.name;
    it.isDirectory = e.isDirectory;
    it.size = e.isDirectory ? 0 : e.size;
    it.source = sink.pathOf(i);
    it.mtime = e.mtime;
    it.hasMTime = e.hasMTime;
    it.attributes = e.attributes;
    it.hasAttributes = e.hasAttributes;
    items.push_back(std::move(it));
  }
  return {};
}

// Encodes one folder's items at the current end of out and fills in its sizes, its properties and,
// through ItemReader, the items' CRCs. Only an LZMA folder without BCJ switches to LZMA2, and only
// from 16 MiB of data on.
qh::Result<> encodeFolder(std::FILE* out, std::vector<Item>& items, FolderPlan& folder, int level, unsigned threads) {
  OutFile sink(out);
  ItemReader reader(items, folder.items);
  for (size_t i : folder.items) folder.unpackSize += items[i].size;
  folder.lzma2 = folder.lzma && !folder.bcj && folder.unpackSize >= kLzma2From;
  if (folder.lzma2) {
    // The LZMA2 encoder's source: got returns how much was read, 0 at the end, and the result is
    // false on a read error.
    auto source = [&reader](uint8_t* buffer, size_t size, size_t* got) {
      *got = size;
      return reader.read(buffer, got) == SZ_OK;
    };
    auto write = [&sink](const uint8_t* data, size_t size) { return sink.write(data, size); };
    const qh::Result<uint8_t> property = encodeLzma2(source, folder.unpackSize, write, level, threads);
    if (property) folder.props.assign(1, *property);
    // A failed write is left to the disk-full message below; otherwise the encoder's own message
    // wins, then the reader's.
    if (!property && !sink.failed) {
      const std::string why = property.error().empty() ? reader.error : toUtf8(property.error());
      return fail(why.empty() ? "LZMA2 encoding failed" : why);
    }
  } else if (!folder.lzma) {
    std::vector<uint8_t> buffer(kIoBufferSize);
    for (;;) {
      size_t n = buffer.size();
      if (reader.read(buffer.data(), &n) != SZ_OK) return fail(reader.error);
      if (n == 0) break;
      // A write failure ends the loop and is reported by the sink.failed check below.
      if (!sink.write(buffer.data(), n)) break;
    }
  } else {
    CLzmaEncHandle enc = LzmaEnc_Create(&gSdkAlloc);
    if (!enc) return fail("out of memory");
    CLzmaEncProps props;
    LzmaEncProps_Init(&props);
    // Up to a few megabytes (an installer program and its configuration) the strongest
    // settings cost a fraction of a second and pay on every download of the package.
    props.level = folder.unpackSize <= kSmallFolder ? std::max(level, 9) : level;
    props.numThreads = 1;
    // reduceSize tells the encoder how much data is coming, capped to 32 bits, so it can pick a
    // smaller dictionary for small folders.
    props.reduceSize = folder.unpackSize >= 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(folder.unpackSize);
    // Built for every LZMA folder but read only when bcj is set.
    BcjReader filtered(&reader.vt);
    ISeqInStream* input = folder.bcj ? &filtered.vt : &reader.vt;
    // The five property bytes go into the coder record, not into the packed stream.
    uint8_t header[LZMA_PROPS_SIZE];
    SizeT headerSize = sizeof header;
    SRes res = LzmaEnc_SetProps(enc, &props);
    if (res == SZ_OK) res = LzmaEnc_WriteProperties(enc, header, &headerSize);
    if (res == SZ_OK) res = LzmaEnc_Encode(enc, &sink.vt, input, nullptr, &gSdkAlloc, &gSdkAlloc);
    LzmaEnc_Destroy(enc, &gSdkAlloc, &gSdkAlloc);
    folder.props.assign(header, header + headerSize);
    if (res != SZ_OK && !sink.failed) return fail(reader.error.empty() ? "LZMA encoding failed" : reader.error);
  }
  if (sink.failed) return fail("cannot write the archive (disk full?)");
  // current counts the items read to their end; a smaller count means the encoder stopped before
  // reading all the announced data.
  if (reader.current != folder.items.size())
    return fail(reader.error.empty() ? "a file grew while being packed" : reader.error);
  // sink is new for this folder, so written is this folder's packed size alone.
  folder.packSize = sink.written;
  return {};
}

// The header packed with LZMA, as a folder of its own behind the data.
bool packHeader(const std::vector<uint8_t>& header, std::vector<uint8_t>& packed, std::vector<uint8_t>& props) {
  // The output buffer allows the header's size and a half plus 1024 bytes; if LZMA needs more,
  // LzmaEncode fails and the archive is not written. No end marker is written, since the size
  // lives in the folder record.
  CLzmaEncProps p;
  LzmaEncProps_Init(&p);
  p.level = 5;
  p.numThreads = 1;
  p.reduceSize = uint32_t(header.size());
  packed.resize(header.size() + header.size() / 2 + 1024);
  SizeT packedSize = packed.size();
  uint8_t propBytes[LZMA_PROPS_SIZE];
  SizeT propsSize = sizeof propBytes;
  SRes res = LzmaEncode(packed.data(), &packedSize, header.data(), header.size(), &p, propBytes, &propsSize, 0,
                        nullptr, &gSdkAlloc, &gSdkAlloc);
  if (res != SZ_OK) return false;
  packed.resize(packedSize);
  props.assign(propBytes, propBytes + propsSize);
  return true;
}

// x86 code by its name, the way 7-Zip chooses its branch filter.
bool isProgram(const std::u16string& name) {
  // Takes the extension after the last dot, with ASCII letters lowered: Setup.EXE matches, while a
  // name without a dot or one ending in .tar.gz does not.
  const size_t dot = name.rfind(u'.');
  if (dot == std::u16string::npos) return false;
  std::u16string ext = name.substr(dot + 1);
  for (char16_t& c : ext)
    if (c >= u'A' && c <= u'Z') c = char16_t(c - u'A' + u'a');
  for (const char16_t* program : {u"exe", u"dll", u"sfx", u"ocx", u"sys", u"scr", u"cpl", u"ax"})
    if (ext == program) return true;
  return false;
}

// Example: a.exe (10 bytes), b.txt (5), a folder d and a stored c.zip (100) make the folders
// {a.exe} with BCJ, {b.txt} solid and {c.zip} Copy, and the file order a.exe, b.txt, c.zip, d.
qh::Result<> writeArchive(const fs::path& target, std::vector<Item>& items, int level, unsigned threads) {
  // Stream order: the solid folder first, then one Copy folder per stored file; the file list
  // follows the same order, with empty files and folders last.
  // Programs get a solid folder of their own behind the branch filter, as 7-Zip does.
  std::vector<FolderPlan> folders;
  FolderPlan programs, solid;
  programs.lzma = programs.bcj = solid.lzma = true;
  std::vector<size_t> order, empties;
  for (size_t i = 0; i < items.size(); ++i) {
    const Item& it = items[i];
    if (it.isDirectory || it.size == 0)
      empties.push_back(i);
    else if (!it.stored)
      (isProgram(it.name) ? programs : solid).items.push_back(i);
  }
  if (!programs.items.empty()) folders.push_back(programs);
  if (!solid.items.empty()) folders.push_back(solid);
  for (size_t i = 0; i < items.size(); ++i) {
    const Item& it = items[i];
    if (it.stored && !it.isDirectory && it.size != 0) {
      FolderPlan f;
      f.items.push_back(i);
      folders.push_back(std::move(f));
    }
  }
  for (const FolderPlan& f : folders) order.insert(order.end(), f.items.begin(), f.items.end());
  order.insert(order.end(), empties.begin(), empties.end());

  std::FILE* out = openFile(target, "wb");
  if (!out) return fail("cannot create " + display(target));
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> closer(out, &std::fclose);
  // A zeroed signature header holds the place, since its offsets and CRCs are known only after
  // everything else has been written.
  uint8_t start[kSignatureHeaderSize] = {};
  if (std::fwrite(start, 1, sizeof start, out) != sizeof start) return fail("cannot write " + display(target));
  uint64_t dataSize = 0;
  // Folders go out back to back behind it, in the order the header lists them; dataSize is their
  // total packed size.
  for (FolderPlan& f : folders) {
    if (qh::Result<> encoded = encodeFolder(out, items, f, level, threads); !encoded) return encoded;
    dataSize += f.packSize;
  }

  HeaderWriter header;
  header.byte(kHeader);
  // Pack positions count from the end of the signature header, so the data starts at 0. Both parts
  // are left out when there is nothing to list.
  if (!folders.empty()) {
    header.byte(kMainStreamsInfo);
    writeStreamsInfo(header, 0, folders, &items, nullptr);
  }
  if (!order.empty()) writeFilesInfo(header, items, order);
  header.byte(kEnd);

  // The real header is stored LZMA-packed behind the data and described by a small encoded header
  // that gives its pack position, its sizes and the CRC of the unpacked bytes.
  std::vector<uint8_t> packed, props;
  if (!packHeader(header.bytes, packed, props)) return fail("cannot pack the archive header");
  FolderPlan headerFolder;
  headerFolder.lzma = true;
  headerFolder.props = props;
  headerFolder.packSize = packed.size();
  headerFolder.unpackSize = header.bytes.size();
  uint32_t headerCrc = crc32(header.bytes.data(), header.bytes.size());
  HeaderWriter encoded;
  encoded.byte(kEncodedHeader);
  writeStreamsInfo(encoded, dataSize, {headerFolder}, nullptr, &headerCrc);

  // Write failures here set sink.failed, which is checked before the start is rewritten.
  OutFile sink(out);
  sink.write(packed.data(), packed.size());
  sink.write(encoded.bytes.data(), encoded.bytes.size());

  // The start header holds the encoded header's offset from the end of the signature header, its
  // size and its CRC. Before it come the signature, format version 0.4 and the CRC of these 20
  // bytes.
  HeaderWriter sh;
  sh.u64(dataSize + packed.size());
  sh.u64(encoded.bytes.size());
  sh.u32(crc32(encoded.bytes.data(), encoded.bytes.size()));
  memcpy(start, kSignature, sizeof kSignature);
  start[6] = 0;
  start[7] = 4;
  uint32_t startCrc = crc32(sh.bytes.data(), sh.bytes.size());
  for (int i = 0; i < 4; ++i) start[8 + i] = uint8_t(startCrc >> (8 * i));
  memcpy(start + 12, sh.bytes.data(), sh.bytes.size());
  if (sink.failed || !seekTo(out, 0) || std::fwrite(start, 1, sizeof start, out) != sizeof start)
    return fail("cannot write " + display(target));
  // The closer is released so that fclose's result can be checked, since buffered bytes can still
  // fail to reach the disk there; on earlier returns it closes the file unchecked.
  if (std::fclose(closer.release()) != 0) return fail("cannot write " + display(target));
  return {};
}

}  // namespace

FileInput::~FileInput() {
  if (file_) std::fclose(file_);
}

// A second open closes the first file; the size is taken once here and bounds every later read.
bool FileInput::open(const fs::path& file) {
  if (file_) std::fclose(file_);
  file_ = openFile(file, "rb");
  if (!file_) return false;
  std::error_code ec;
  size_ = fs::file_size(file, ec);
  return !ec;
}

bool FileInput::read(uint64_t offset, void* buffer, size_t size) {
  // Written as size > size_ - offset so that offset plus size cannot overflow: with 100 bytes,
  // offset 90 and size 20 are refused.
  if (!file_ || offset > size_ || size > size_ - offset || !seekTo(file_, offset)) return false;
  return std::fread(buffer, 1, size, file_) == size;
}

// Any doubt (size unknown, empty file, open failure, no usable sample) answers true, so the file
// gets compressed.
bool looksCompressible(const fs::path& file) {
  std::error_code ec;
  uint64_t size = fs::file_size(file, ec);
  if (ec || size == 0) return true;
  std::FILE* f = openFile(file, "rb");
  if (!f) return true;
  // Samples spread evenly over the file, each compressed alone; the median decides, so one
  // odd region (a ZIP's directory of names at its end, an installer's header) does not.
  std::vector<unsigned> percents;
  std::vector<uint8_t> sample(kSampleSize), packed(kSampleSize + kSampleSize / 2 + 1024);
  // Samples start step bytes apart, and the last one ends at the file's end: 1 MiB gives step
  // 163840 and starts at 0, 163840, up to 983040. A file no bigger than one sample gets step 0 and
  // a single sample of the whole file.
  uint64_t step = size > kSampleSize ? (size - kSampleSize) / (kSamples - 1) : 0;
  for (unsigned i = 0; i < kSamples; ++i) {
    uint64_t start = step * i;
    size_t n = size_t(std::min<uint64_t>(kSampleSize, size - start));
    // A sample under 64 bytes is too short to judge and ends the sampling.
    if (n < 64 || !seekTo(f, start) || std::fread(sample.data(), 1, n, f) != n) break;
    CLzmaEncProps p;
    LzmaEncProps_Init(&p);
    p.level = 1;
    p.numThreads = 1;
    p.reduceSize = uint32_t(n);
    SizeT packedSize = packed.size();
    uint8_t props[LZMA_PROPS_SIZE];
    SizeT propsSize = sizeof props;
    if (LzmaEncode(packed.data(), &packedSize, sample.data(), n, &p, props, &propsSize, 0, nullptr, &gSdkAlloc,
                   &gSdkAlloc) != SZ_OK)
      break;
    // The compressed size as a percentage of the sample; after sorting, the median is the middle
    // entry, index 3 for seven samples.
    percents.push_back(unsigned(packedSize * 100 / n));
    if (step == 0) break;  // the whole file was the sample
  }
  std::fclose(f);
  if (percents.empty()) return true;
  std::sort(percents.begin(), percents.end());
  // Deflated data gains 1-3 % here; anything that gains less than 5 % is not worth LZMA's time.
  return percents[percents.size() / 2] < 95;
}

// Each file is added under its file name alone, with no directory part. mtime and attributes come
// from the file system; sourceDateEpoch caps every time at that moment, or supplies it when the
// file's own time is unknown.
qh::Result<> addToArchive(const fs::path& archive, const std::vector<fs::path>& files, const AddOptions& options) {
  std::vector<Item> added;
  for (const fs::path& f : files) {
    std::u16string name = f.filename().u16string();
    std::error_code ec;
    if (name.empty() || name == u"." || name == u"..") return fail("not a file name: " + display(f));
    if (!fs::exists(f, ec)) return fail("cannot find the file " + display(f));
    if (!fs::is_regular_file(f, ec)) return fail("not a file: " + display(f));
    Item it;
    it.name = name;
    it.source = f;
    it.size = fs::file_size(f, ec);
    if (ec) return fail("cannot read " + display(f));
    auto t = fs::last_write_time(f, ec);
    if (!ec) {
      it.mtime = toFileTime(t);
      it.hasMTime = true;
    }
    if (options.sourceDateEpoch) {
      const uint64_t latest = unixToFileTime(*options.sourceDateEpoch);
      it.mtime = it.hasMTime ? std::min(it.mtime, latest) : latest;
      it.hasMTime = true;
    }
    it.attributes = attributesOf(f);
    it.hasAttributes = true;
    // A repeated name, ignoring case, replaces the earlier file's Item in place, so the file keeps
    // the earlier position.
    bool merged = false;
    for (Item& earlier : added) {
      if (sameName(earlier.name, name)) {
        earlier = it;
        merged = true;
      }
    }
    if (!merged) added.push_back(std::move(it));
  }

  std::error_code ec;
  std::vector<Item> items;
  // Removed on return, after writeArchive has read the extracted copies.
  TempPath keptFolder(siblingName(archive, ".kept"));
  if (fs::exists(archive, ec)) {
    std::vector<std::u16string> replaced;
    for (const Item& it : added) replaced.push_back(it.name);
    if (qh::Result<> kept = keepExisting(archive, replaced, keptFolder.path(), items); !kept) return kept;
  }
  // Added files follow the kept entries.
  for (Item& it : added) items.push_back(std::move(it));
  auto storedByName = [&options](const std::u16string& name) {
    for (const std::u16string& stored : options.storedNames)
      if (sameName(stored, name)) return true;
    return false;
  };
  // Kept entries are judged again, from their extracted copies.
  for (Item& it : items)
    if (!it.isDirectory && it.size > 0) it.stored = storedByName(it.name) || !looksCompressible(it.source);

  // The archive is built beside the target and renamed over it only when complete; on any failure
  // TempPath removes the partial file.
  TempPath temp(siblingName(archive, ".tmp"));
  if (qh::Result<> written = writeArchive(temp.path(), items, options.level, options.threads); !written) return written;
  fs::rename(temp.path(), archive, ec);
  if (ec) return fail("cannot replace " + display(archive) + ": " + ec.message());
  temp.release();
  return {};
}

}  // namespace qh::sevenzip
