/*
 * Reads ZIP archives. open finds the end of central directory record near the end of the file,
 * follows the ZIP64 locator when there is one, reads the whole central directory into memory, and
 * turns it into entries whose offsets and spans are checked. Extracting an entry runs entryReady,
 * then checkExtractable, then writeFile, which opens the target and lets copyData fill it either
 * from decodeData (stored or Deflate data read back from the archive) or from a Feed the caller
 * supplies; on failure the file is deleted. Impl keeps the open file, the entries, the last error
 * text, and a zlib stream with buffers that are reused from one entry to the next; outcome turns
 * that text into a Result.
 */
#include "archive/zip_reader.h"

#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <new>

#include "archive/zip_format.h"
#include "archive/zip_io.h"
#include "shared/safe_name.h"

namespace qh::zip {
namespace {

using namespace format;
using detail::File;

// Sizes both the compressed input buffer and the decoded output buffer of decodeData.
constexpr size_t kBufferSize = 256 * 1024;

// Names without the UTF-8 flag are in the original IBM PC code page 437.
constexpr char16_t kCp437High[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// Each byte becomes exactly one UTF-16 unit, so the reserve is exact. Bytes below 0x80 are kept as
// ASCII; the table covers the rest.
text fromCp437(std::string_view s) {
  text out;
  out.reserve(s.size());
  for (unsigned char c : s) out.push_back(c < 0x80 ? char16_t(c) : kCp437High[c - 0x80]);
  return out;
}

// Counts the bytes as UTF-8 only when converting them to text and back reproduces them exactly.
bool isValidUtf8(std::string_view s) { return toUtf8(fromUtf8(s)) == s; }

// Takes the host byte of the "version made by" field; parseDirectory passes the high byte of that
// field.
bool isUnixHost(unsigned host) { return host == 3 || host == 19; }  // Unix, OS X

// Extends the public EntryInfo with the parts only the reader uses: where the local header sits,
// and the method, flags and DOS time from the central header.
struct Entry : EntryInfo {
  uint64_t localOffset = 0;
  uint16_t method = 0;
  uint16_t flags = 0;
  uint16_t dosTime = 0;
  uint16_t dosDate = 0;
};

// The extra fields of a central header: the ZIP64 values and the Info-ZIP Unicode name.
struct Extras {
  const unsigned char* zip64 = nullptr;
  size_t zip64Len = 0;
  std::string unicodeName;
  bool hasUnicodeName = false;
};

// Walks records of the form id, length, data. If an id appears twice, the later record wins. The
// Unicode name is accepted only with version byte 1 and a CRC-32 equal to that of the raw name
// (data+1), so a name that was changed after the field was written is ignored; the name text
// starts after those five bytes.
Extras parseExtras(const unsigned char* p, size_t n, std::string_view rawName) {
  Extras x;
  size_t pos = 0;
  while (pos + 4 <= n) {
    uint16_t id = get16(p + pos);
    uint16_t len = get16(p + pos + 2);
    // A record that runs past the extra area ends the walk; records already read are kept.
    if (pos + 4 + len > n) break;
    const unsigned char* data = p + pos + 4;
    if (id == kExtraZip64) {
      x.zip64 = data;
      x.zip64Len = len;
    } else if (id == kExtraUnicodePath && len >= 5 && data[0] == 1 &&
               get32(data + 1) == uint32_t(crc32(0, reinterpret_cast<const Bytef*>(rawName.data()), uInt(rawName.size())))) {
      x.unicodeName.assign(reinterpret_cast<const char*>(data + 5), len - 5);
      x.hasUnicodeName = true;
    }
    pos += 4 + size_t(len);
  }
  return x;
}

// The file name an entry is extracted to: the part after the last "/" or "\". Empty when the
// name must be refused: a ".." part or a drive anywhere in it, or an unsafe last part.
text bareName(text_view name) {
  size_t start = 0;
  // i also takes the value name.size(), so the last part is checked too. "a/../b" is refused at
  // its ".." part, while "a/b.txt" goes on to give "b.txt".
  for (size_t i = 0; i <= name.size(); ++i) {
    if (i < name.size() && name[i] != u'/' && name[i] != u'\\') continue;
    if (name.substr(start, i - start) == u"..") return {};
    start = i + 1;
  }
  // A colon anywhere refuses the name, so "C:x" and "x:y" are both rejected.
  if (name.find(u':') != text_view::npos) return {};
  size_t slash = name.find_last_of(u"/\\");
  text_view bare = slash == text_view::npos ? name : name.substr(slash + 1);
  // Control characters are checked in the whole name, not just in the bare part.
  for (char16_t c : name)
    if (c < 0x20 || c == 0x7F) return {};
  if (!isSafeFileName(bare)) return {};
  return text(bare);
}

}  // namespace

// directoryStart marks where the central directory begins; every entry's header and data must end
// before it. in, out and z are created on the first decode and kept until Impl is destroyed.
struct Reader::Impl {
  File file;
  native_path path;
  uint64_t fileSize = 0;
  uint64_t directoryStart = 0;
  std::vector<Entry> entries;
  text error;
  z_stream z{};
  bool zInit = false;
  std::vector<unsigned char> in;
  std::vector<unsigned char> out;

  ~Impl() {
    if (zInit) inflateEnd(&z);
  }

  // Returns false so that callers can write "return damaged();".
  bool damaged() {
    error = u"The archive \"" + detail::displayPath(path) + u"\" is damaged";
    return false;
  }

  bool readAt(uint64_t offset, void* buffer, size_t n) { return file.seek(offset) && file.readExact(buffer, n); }

  bool readDirectory();
  bool parseDirectory(const std::vector<unsigned char>& cd, uint64_t count, int64_t delta);
  bool hasOverlappingEntries() const;
  bool checkExtractable(const Entry& e);
  // Clears the error; false (with the error set) without an open archive or such an entry.
  bool entryReady(size_t index) {
    error.clear();
    if (!file.isOpen()) {
      error = u"No archive is open";
      return false;
    }
    if (index >= entries.size()) {
      // Entry numbers are shown counting from one: index 0 is reported as "entry number 1".
      error = u"The archive has no entry number " + toText(static_cast<long long>(index) + 1);
      return false;
    }
    return true;
  }
  bool writeFile(const Entry& e, const native_path& file, const std::function<void(uint64_t)>& progress,
                 File::Mode mode = File::Mode::WriteDirect, const Reader::Feed* feed = nullptr);
  bool extractInto(size_t index, const native_path& file, const std::function<void(uint64_t)>& progress,
                   File::Mode mode, const Reader::Feed* feed = nullptr) {
    if (!entryReady(index)) return false;
    // The catch here also covers allocations made by checkExtractable and by the strings built
    // before writeFile's own catch applies.
    try {
      return checkExtractable(entries[index]) && writeFile(entries[index], file, progress, mode, feed);
    } catch (const std::bad_alloc&) {
      error = u"Out of memory";
      return false;
    }
  }
  bool copyData(const Entry& e, File& target, const std::function<void(uint64_t)>& progress,
                const Reader::Feed* feed);
  bool decodeData(const Entry& e, const Reader::Take& take);
};

bool Reader::Impl::readDirectory() {
  if (!file.seekEnd()) return damaged();
  fileSize = file.tell();
  // The comment length is a 16-bit field, so the end record cannot start more than 22 + 65535
  // bytes before the end. A 100-byte file is read whole.
  const size_t tailLen = size_t(std::min<uint64_t>(fileSize, kEndSize + 0xFFFF));
  if (tailLen < kEndSize) {
    error = u"\"" + detail::displayPath(path) + u"\" is not a ZIP archive";
    return false;
  }
  const uint64_t tailStart = fileSize - tailLen;
  std::vector<unsigned char> tail(tailLen);
  if (!readAt(tailStart, tail.data(), tailLen)) return damaged();

  // The end record is the last signature whose comment fits in the file.
  size_t p = tailLen - kEndSize + 1;
  bool found = false;
  while (p-- > 0) {
    if (get32(&tail[p]) == kEndSig && p + kEndSize + get16(&tail[p + 20]) <= tailLen) {
      found = true;
      break;
    }
  }
  if (!found) {
    error = u"\"" + detail::displayPath(path) + u"\" is not a ZIP archive";
    return false;
  }
  const unsigned char* end = &tail[p];
  const uint64_t endPos = tailStart + p;
  uint64_t disk = get16(end + 4), cdDisk = get16(end + 6);
  uint64_t count = get16(end + 10);
  uint64_t cdSize = get32(end + 12), cdOffset = get32(end + 16);
  uint64_t directoryEnd = endPos;

  unsigned char locator[kZip64LocatorSize];
  // The ZIP64 locator sits just before the end record and is looked for only when there is room
  // for both it and the ZIP64 record.
  if (endPos >= kZip64LocatorSize + kZip64EndSize &&
      readAt(endPos - kZip64LocatorSize, locator, sizeof locator) && get32(locator) == kZip64LocatorSig) {
    unsigned char rec[kZip64EndSize];
    uint64_t recPos = get64(locator + 8);
    bool ok = recPos + kZip64EndSize <= endPos && readAt(recPos, rec, sizeof rec) && get32(rec) == kZip64EndSig;
    if (!ok) {  // data in front of the archive: the record sits right before the locator
      recPos = endPos - kZip64LocatorSize - kZip64EndSize;
      ok = readAt(recPos, rec, sizeof rec) && get32(rec) == kZip64EndSig;
    }
    if (!ok) return damaged();
    disk = get32(rec + 16);
    cdDisk = get32(rec + 20);
    count = get64(rec + 32);
    cdSize = get64(rec + 40);
    cdOffset = get64(rec + 48);
    // With ZIP64, the directory ends where the ZIP64 record begins, not at the end record.
    directoryEnd = recPos;
  }
  if (disk != 0 || cdDisk != 0) {
    error = u"\"" + detail::displayPath(path) + u"\" is part of a split archive, which is not supported";
    return false;
  }
  // The directory is read whole; 1 GiB is millions of entries, far beyond any payload, and keeps
  // the size within a 32-bit size_t.
  if (cdSize > directoryEnd || directoryEnd - cdSize < cdOffset || count > cdSize / kCentralSize ||
      cdSize > (uint64_t(1) << 30))
    return damaged();
  directoryStart = directoryEnd - cdSize;
  // Anything in front of the archive (a self-extractor) shifts every offset by the same amount.
  const int64_t delta = int64_t(directoryStart - cdOffset);
  std::vector<unsigned char> cd(static_cast<size_t>(cdSize));
  if (!readAt(directoryStart, cd.data(), cd.size())) return damaged();
  return parseDirectory(cd, count, delta);
}

bool Reader::Impl::parseDirectory(const std::vector<unsigned char>& cd, uint64_t count, int64_t delta) {
  entries.reserve(size_t(count));
  size_t pos = 0;
  for (uint64_t i = 0; i < count; ++i) {
    // Exactly count headers are parsed; any bytes left in the directory after them are ignored.
    if (pos + kCentralSize > cd.size() || get32(&cd[pos]) != kCentralSig) return damaged();
    const unsigned char* h = &cd[pos];
    Entry e;
    e.flags = get16(h + 8);
    e.method = get16(h + 10);
    e.dosTime = get16(h + 12);
    e.dosDate = get16(h + 14);
    e.crc32 = get32(h + 16);
    e.compressedSize = get32(h + 20);
    e.size = get32(h + 24);
    const size_t nameLen = get16(h + 28), extraLen = get16(h + 30), commentLen = get16(h + 32);
    e.localOffset = get32(h + 42);
    if (pos + kCentralSize + nameLen + extraLen + commentLen > cd.size()) return damaged();
    std::string_view rawName(reinterpret_cast<const char*>(h + kCentralSize), nameLen);
    Extras x = parseExtras(h + kCentralSize + nameLen, extraLen, rawName);
    size_t z = 0;
    // The ZIP64 extra field holds only the values whose 32-bit field is 0xFFFFFFFF, in the order
    // size, compressed size, offset. If only the offset is saturated, it comes from the first 8
    // bytes. A saturated value with no room left in the field marks the archive as damaged.
    auto wide = [&](uint64_t& v) {
      if (v != kMax32) return true;
      if (z + 8 > x.zip64Len) return false;
      v = get64(x.zip64 + z);
      z += 8;
      return true;
    };
    if (!wide(e.size) || !wide(e.compressedSize) || !wide(e.localOffset)) return damaged();
    // The name encoding is chosen in this order: the UTF-8 flag, then a valid Info-ZIP Unicode
    // name, then valid UTF-8 from a Unix host, and otherwise code page 437.
    if (e.flags & kFlagUtf8)
      e.name = fromUtf8(rawName);
    else if (x.hasUnicodeName)
      e.name = fromUtf8(x.unicodeName);
    else if (isUnixHost(get16(h + 4) >> 8) && isValidUtf8(rawName))
      e.name = fromUtf8(rawName);  // Unix tools store the system's (UTF-8) bytes without the flag
    else
      e.name = fromCp437(rawName);
    e.localOffset += uint64_t(delta);
    // The local header must fit before the directory. The compressed size gets only a coarse bound
    // here; decodeData checks it exactly against the real data start.
    if (e.localOffset > directoryStart || directoryStart - e.localOffset < kLocalSize ||
        e.compressedSize > directoryStart)
      return damaged();
    entries.push_back(std::move(e));
    pos += kCentralSize + nameLen + extraLen + commentLen;
  }
  // damaged() returns false, so the result is true only without overlap, and otherwise the error
  // is set.
  return !hasOverlappingEntries() || damaged();
}

// Each entry's local header and data must end before the next entry begins. Directory records
// that share bytes are how a 42 KB archive claims terabytes; unzip and Python's zipfile refuse
// them too. The local name and extra field are not counted, so the span is never overstated.
namespace {
struct Span {
  uint64_t begin, end;
};

// The C library's sort, not std::sort: the order is the same (by start, then end) and the
// installer carries no sorting template code for it.
int compareSpans(const void* a, const void* b) {
  const Span& x = *static_cast<const Span*>(a);
  const Span& y = *static_cast<const Span*>(b);
  if (x.begin != y.begin) return x.begin < y.begin ? -1 : 1;
  if (x.end != y.end) return x.end < y.end ? -1 : 1;
  return 0;
}
}  // namespace

// Spans are sorted by start and each is compared with the one before it. Two entries at the same
// offset always overlap, because every span is at least 30 bytes long; for example, [0,130) and
// [100,150) overlap as well.
bool Reader::Impl::hasOverlappingEntries() const {
  std::vector<Span> spans;
  spans.reserve(entries.size());
  for (const Entry& e : entries) spans.push_back({e.localOffset, e.localOffset + kLocalSize + e.compressedSize});
  // An archive with no entries skips qsort and is accepted.
  if (!spans.empty()) std::qsort(spans.data(), spans.size(), sizeof(Span), compareSpans);
  for (size_t i = 1; i < spans.size(); ++i)
    if (spans[i].begin < spans[i - 1].end) return true;
  return false;
}

// The name is checked first, then encryption, then the method; only Stored and Deflate pass.
bool Reader::Impl::checkExtractable(const Entry& e) {
  if (bareName(e.name).empty()) {
    error = u"The archive entry \"" + e.name + u"\" has a name that cannot be used as a file name";
    return false;
  }
  if (e.flags & kFlagEncrypted) {
    error = u"The archive entry \"" + e.name + u"\" is encrypted, which is not supported";
    return false;
  }
  if (e.method != kMethodStored && e.method != kMethodDeflate) {
    error = u"The archive entry \"" + e.name + u"\" uses compression method " + toText(e.method) +
            u", which is not supported";
    return false;
  }
  return true;
}

bool Reader::Impl::writeFile(const Entry& e, const native_path& file,
                             const std::function<void(uint64_t)>& progress, File::Mode mode, const Reader::Feed* feed) {
  File out;
  // When the open fails, nothing is deleted, so with CreateNew a file that already exists under
  // that name is left untouched.
  if (!out.open(file, mode)) {
    error = u"Cannot write file \"" + detail::displayPath(file) + u"\"";
    return false;
  }
  // From here on the file is ours: whatever goes wrong, it goes.
  bool ok = false;
  try {
    ok = copyData(e, out, progress, feed);
  } catch (const std::bad_alloc&) {
    error = u"Out of memory";
  }
  // Unbuffered, so every byte is with the system: the time set now is the one that stays.
  if (ok) out.setDosTime(e.dosDate, e.dosTime);
  // An error on close counts only when the copy itself succeeded; otherwise the first reason is
  // kept.
  if (!out.close() && ok) {
    error = u"Cannot write file \"" + detail::displayPath(file) + u"\"";
    ok = false;
  }
  if (!ok) detail::removeFile(file);
  return ok;
}

// Writes one entry's checked data into `target`, reporting the bytes written after each piece.
bool Reader::Impl::copyData(const Entry& e, File& target, const std::function<void(uint64_t)>& progress,
                            const Reader::Feed* feed) {
  uint64_t written = 0;
  // progress receives the running total of bytes written, not the size of each piece.
  const Reader::Take write = [&](const unsigned char* data, size_t size) {
    if (!target.write(data, size)) {
      error = u"Cannot write file for the archive entry \"" + e.name + u"\"";
      return false;
    }
    written += size;
    if (progress) progress(written);
    return true;
  };
  if (!feed) return decodeData(e, write);
  const Result<> fed = (*feed)(write);
  // Stopped by the write, whose reason is set already, or damaged, with the reason that came.
  if (!fed && !fed.error().empty()) error = fed.error();
  return fed.ok();
}

// Decompresses one entry, checking the length and the CRC-32.
bool Reader::Impl::decodeData(const Entry& e, const Reader::Take& take) {
  // The local header's name and extra lengths can differ from those in the central header, so the
  // start of the data is computed from the local header itself.
  const text damagedEntry = u"The archive entry \"" + e.name + u"\" is damaged";
  unsigned char local[kLocalSize];
  if (!readAt(e.localOffset, local, sizeof local) || get32(local) != kLocalSig) {
    error = damagedEntry;
    return false;
  }
  const uint64_t dataStart = e.localOffset + kLocalSize + get16(local + 26) + get16(local + 28);
  // The data must end before the central directory, and a stored entry must have equal compressed
  // and uncompressed sizes.
  if (dataStart > directoryStart || directoryStart - dataStart < e.compressedSize ||
      (e.method == kMethodStored && e.compressedSize != e.size) || !file.seek(dataStart)) {
    error = damagedEntry;
    return false;
  }
  if (in.empty()) {
    in.resize(kBufferSize);
    out.resize(kBufferSize);
  }
  if (e.method == kMethodDeflate) {
    if (!zInit) {
      // Negative window bits make zlib read raw Deflate with no zlib header, as ZIP stores it;
      // later entries reset the same stream instead of allocating a new one.
      if (inflateInit2(&z, -15) != Z_OK) {
        error = u"Out of memory";
        return false;
      }
      zInit = true;
    } else {
      inflateReset(&z);
    }
  }
  uint64_t remaining = e.compressedSize;
  uint64_t written = 0;
  uint32_t crc = 0;
  bool finished = false;
  // Starting with no input forces the first Deflate pass to read from the file.
  z.avail_in = 0;
  while (!finished) {
    size_t have = 0;
    // Stored data is read straight into the output buffer, with no second copy.
    if (e.method == kMethodStored) {
      if (remaining == 0) break;
      have = size_t(std::min<uint64_t>(remaining, kBufferSize));
      if (!file.readExact(out.data(), have)) {
        error = damagedEntry;
        return false;
      }
      remaining -= have;
      finished = remaining == 0;
    } else {
      if (z.avail_in == 0) {
        if (remaining == 0) {  // the data ends before the Deflate stream does
          error = damagedEntry;
          return false;
        }
        size_t n = size_t(std::min<uint64_t>(remaining, kBufferSize));
        if (!file.readExact(in.data(), n)) {
          error = damagedEntry;
          return false;
        }
        remaining -= n;
        z.next_in = in.data();
        z.avail_in = uInt(n);
      }
      z.next_out = out.data();
      z.avail_out = uInt(kBufferSize);
      int r = inflate(&z, Z_NO_FLUSH);
      have = kBufferSize - z.avail_out;
      // The end of the Deflate stream must coincide with the end of the compressed bytes; any
      // input or file data left over marks the entry as damaged.
      if (r == Z_STREAM_END) {
        finished = true;
        if (z.avail_in != 0 || remaining != 0) {  // the stream ends before the stated size
          error = damagedEntry;
          return false;
        }
      } else if (r != Z_OK && !(r == Z_BUF_ERROR && z.avail_in == 0)) {
        error = damagedEntry;
        return false;
      }
    }
    // Checked before take: with size 100, 80 already written and 30 more decoded, the extra bytes
    // never reach the target.
    if (have > e.size - written) {
      error = damagedEntry;
      return false;
    }
    // A pass that only consumed input produced no output, so there is nothing to check or pass on.
    if (have == 0) continue;
    crc = uint32_t(crc32(crc, out.data(), uInt(have)));
    written += have;
    if (!take(out.data(), have)) return false;
  }
  // The length and CRC are confirmed only after all the data has already gone to take, so a caller
  // that writes a file must discard it on failure, as writeFile does.
  if (written != e.size || crc != e.crc32) {
    error = damagedEntry;
    return false;
  }
  return true;
}

Reader::Reader() : impl_(std::make_unique<Impl>()) {}
Reader::~Reader() = default;

// Running out of memory while reading the directory, for example one close to 1 GiB, is reported
// as damage. On any failure the entries are cleared and the file is closed, so count() returns 0.
Result<> Reader::open(const native_path& archive) {
  close();
  impl_->error.clear();
  impl_->path = archive;
  if (!impl_->file.open(archive, File::Mode::Read)) {
    impl_->error = u"Cannot open archive \"" + detail::displayPath(archive) + u"\"";
    return outcome(false);
  }
  bool ok;
  try {
    ok = impl_->readDirectory();
  } catch (const std::bad_alloc&) {
    ok = impl_->damaged();
  }
  if (!ok) {
    impl_->entries.clear();
    impl_->file.close();
  }
  return outcome(ok);
}

void Reader::close() {
  impl_->file.close();
  impl_->entries.clear();
  // shrink_to_fit also releases the directory's memory, not just its contents.
  impl_->entries.shrink_to_fit();
}

size_t Reader::count() const { return impl_->entries.size(); }

// At namespace scope, constant-initialised: a function-local static would need the thread-safe
// guard, and with it the POSIX-threads layer, in setup.exe.
const EntryInfo kNoEntry;

// An out-of-range index returns the default-constructed kNoEntry instead of failing.
const EntryInfo& Reader::entry(size_t i) const { return i < impl_->entries.size() ? impl_->entries[i] : kNoEntry; }

Result<> Reader::extractToFile(size_t index, const native_path& file,
                               const std::function<void(uint64_t bytesWritten)>& progress) {
  // WriteDirect truncates an existing file, while CreateNew, used below, refuses to open one that
  // exists.
  return outcome(impl_->extractInto(index, file, progress, File::Mode::WriteDirect));
}

Result<> Reader::extractToNewFile(size_t index, const native_path& file,
                                  const std::function<void(uint64_t bytesWritten)>& progress) {
  return outcome(impl_->extractInto(index, file, progress, File::Mode::CreateNew));
}

Result<> Reader::outcome(bool ok) const {
  if (ok) return {};
  return Error{impl_->error};
}

// Decodes into take without creating any file; the name and method are still checked first.
Result<> Reader::decode(size_t index, const Take& take) {
  if (!impl_->entryReady(index) || !impl_->checkExtractable(impl_->entries[index])) return outcome(false);
  try {
    return outcome(impl_->decodeData(impl_->entries[index], take));
  } catch (const std::bad_alloc&) {
    impl_->error = u"Out of memory";
    return outcome(false);
  }
}

// The bytes come from the caller's feed instead of the archive, but the entry's name and method
// checks still apply.
Result<> Reader::extractToFile(size_t index, const native_path& file, const std::function<void(uint64_t)>& progress,
                               const Feed& feed) {
  return outcome(impl_->extractInto(index, file, progress, File::Mode::WriteDirect, &feed));
}

Result<> Reader::extractToNewFile(size_t index, const native_path& file,
                                  const std::function<void(uint64_t)>& progress, const Feed& feed) {
  return outcome(impl_->extractInto(index, file, progress, File::Mode::CreateNew, &feed));
}

}  // namespace qh::zip
