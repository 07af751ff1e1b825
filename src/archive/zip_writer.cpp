/*
 * Builds a ZIP archive from a list of source files, writing it to a ".part" file that replaces the
 * target only after the directory is written. prepare checks every source and cuts each file into
 * 1 MiB blocks; worker threads compress blocks into a ring of slots, each block primed with the
 * raw 32 KiB before it. The calling thread takes the slots in list order and appends local
 * headers, block data and patched sizes. It gathers central records in memory and writes them with
 * the end records last. A failure or exception stops the workers and removes the temporary file.
 */
#include "archive/zip_writer.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <new>
#include <thread>

#include "archive/zip_format.h"
#include "archive/zip_io.h"

namespace qh::zip {
namespace {

using namespace format;
using detail::File;

// Files are cut into blocks that are compressed independently, each primed with the 32 KiB of
// input before it as its dictionary, and the pieces are joined into one Deflate stream (the
// parallel-gzip method: every piece but the last ends with a sync flush, so it is byte-aligned
// and has no final block). The cut points depend only on the file size, never on the number of
// threads, which keeps the archive byte-identical however many threads run.
constexpr size_t kBlockSize = size_t(1) << 20;
// Deflate back-references reach at most 32 KiB, so this much earlier input is all a block's
// compressor can use.
constexpr size_t kDictSize = 32768;
// The local header is written before the compressed size is known. From this source size on it
// reserves ZIP64 sizes, leaving room for Deflate output being slightly larger than its input.
constexpr uint64_t kLocalZip64From = 0xFF000000u;
// Blocks at least this large are checked for already-compressed content (see isIncompressible).
constexpr size_t kProbeFrom = 16384;
// Bytes counted for the entropy estimate, and the size of the fast Deflate trial that follows it.
constexpr size_t kEntropySample = 65536;
constexpr size_t kProbeSize = 32768;

// One unit of work: the entry it belongs to, where it starts in that source, and whether it opens
// or closes the entry's Deflate stream.
struct Block {
  size_t entry = 0;
  uint64_t offset = 0;
  size_t length = 0;
  bool first = false;
  bool last = false;
};

// A block's result as it waits in its slot; `ready` is set by a worker under the mutex and cleared
// by the writer when it takes the result.
struct Packed {
  bool ready = false;
  text error;
  std::string data;
  uint32_t crc = 0;
};

// One raw Deflate stream, reset for every block so its allocation is reused.
class Deflater {
 public:
  // A level of 0 makes stored Deflate blocks; those are still joinable pieces of the entry's
  // single stream.
  explicit Deflater(int level) : level_(level) {}
  ~Deflater() {
    if (init_) deflateEnd(&z_);
  }
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;

  bool run(const unsigned char* dict, size_t dictLen, const unsigned char* in, size_t n, bool last,
           std::string& out) {
    if (!init_) {
      // Negative window bits make a raw Deflate stream without zlib header or trailer, which is
      // the form ZIP entries hold.
      if (deflateInit2(&z_, level_, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return false;
      init_ = true;
    } else if (deflateReset(&z_) != Z_OK) {
      return false;
    }
    // The dictionary is the uncompressed input before the block, whatever form that input took in
    // the archive, so later blocks may reference it.
    if (dictLen > 0 && deflateSetDictionary(&z_, dict, uInt(dictLen)) != Z_OK) return false;
    // The margin covers what a flush adds; the loop below still grows the buffer by half again
    // plus 4 KiB whenever output fills it.
    size_t cap = deflateBound(&z_, uLong(n)) + 64;
    out.resize(cap);
    z_.next_in = const_cast<Bytef*>(in);
    z_.avail_in = uInt(n);
    z_.next_out = reinterpret_cast<Bytef*>(out.data());
    z_.avail_out = uInt(cap);
    const int flush = last ? Z_FINISH : Z_SYNC_FLUSH;
    for (;;) {
      int r = deflate(&z_, flush);
      if (r == Z_STREAM_ERROR) return false;
      // A sync flush is complete once all input is taken and output space remains, while a
      // finishing call must report the stream's end.
      if (last ? r == Z_STREAM_END : (z_.avail_in == 0 && z_.avail_out > 0)) break;
      size_t used = cap - z_.avail_out;
      cap += cap / 2 + 4096;
      out.resize(cap);
      z_.next_out = reinterpret_cast<Bytef*>(out.data()) + used;
      z_.avail_out = uInt(cap - used);
    }
    // Trims the buffer to the bytes actually produced.
    out.resize(cap - z_.avail_out);
    return true;
  }

 private:
  z_stream z_{};
  bool init_ = false;
  int level_;
};

// True when Deflate cannot gain anything worth its time on this block (JPEG, PNG, archives,
// media): the byte entropy leaves less than 0.4 % for Huffman coding, and a fast trial on a
// slice finds no matches either. Such blocks are written as stored Deflate blocks, which is
// what zlib would emit for them anyway after spending the time on a search.
bool isIncompressible(const unsigned char* p, size_t n, Deflater& probe, std::string& scratch) {
  if (n < kProbeFrom) return false;
  // Byte counts of the whole block, or of 16 slices spread over a large one: 64 KiB are enough.
  uint32_t counts[256] = {};
  const size_t sampled = std::min(n, kEntropySample);
  const size_t part = sampled / 16;
  for (size_t k = 0; k < 16; ++k) {
    // For a 1 MiB block, part is 4096 and slices start every 69632 bytes, the sixteenth ending
    // exactly at byte 1048576; blocks of 64 KiB or less are counted whole in back-to-back slices.
    const unsigned char* q = p + (n == sampled ? k * part : k * ((n - part) / 15));
    for (size_t i = 0; i < part; ++i) ++counts[q[i]];
  }
  const size_t counted = part * 16;
  double bits = 0;
  for (uint32_t c : counts) {
    if (c == 0) continue;
    double q = double(c) / double(counted);
    bits -= q * std::log2(q);
  }
  // Counting few bytes underestimates the entropy by about 255 / (2 n ln 2) bits.
  if (bits + 255.0 / (2.0 * double(counted) * 0.6931) < 7.97) return false;
  const size_t trial = std::min(n, kProbeSize);
  // The trial takes up to 32 KiB from the middle at level 1; if it cannot run, the block is
  // treated as compressible.
  if (!probe.run(nullptr, 0, p + (n - trial) / 2, trial, true, scratch)) return false;
  // For a 32768-byte trial, output of 32440 bytes or more marks the block incompressible.
  return scratch.size() >= trial * 99 / 100;
}

// Bits 1 and 2 of the general-purpose flags record the Deflate option; they are only set for
// deflated entries.
uint16_t levelFlags(int level) {
  if (level >= 8) return 0x0002;  // maximum compression
  if (level == 2) return 0x0004;  // fast
  if (level == 1) return 0x0006;  // super fast
  return 0;
}

class ArchiveWriter {
 public:
  ArchiveWriter(const std::filesystem::path& archive, const std::vector<WriteEntry>& entries,
                const WriteOptions& options)
      : archive_(archive), entries_(entries), options_(options) {
    // Levels outside 0 to 9 are clamped rather than rejected.
    level_ = std::clamp(options.level, 0, 9);
  }

  ~ArchiveWriter() {
    stopWorkers();
    if (!committed_ && out_.isOpen()) out_.close();
    if (!committed_ && createdTemp_) {
      std::error_code ec;
      std::filesystem::remove(temp_, ec);
    }
  }

  // Workers start only after the temporary file is open, and the ".part" file takes the archive's
  // place only after every byte and the directory are written and closed.
  Result<> run() {
    if (!prepare()) return fail();
    temp_ = archive_;
    temp_ += ".part";
    if (!out_.open(temp_, File::Mode::Write)) {
      error_ = u"Cannot create archive \"" + detail::displayPath(archive_) + u"\"";
      return fail();
    }
    createdTemp_ = true;
    startWorkers();
    if (!writeEntries() || !writeDirectory()) return fail();
    if (!out_.close()) {
      error_ = writeError();
      return fail();
    }
    if (!detail::replaceFile(temp_, archive_)) {
      error_ = u"Cannot create archive \"" + detail::displayPath(archive_) + u"\"";
      return fail();
    }
    committed_ = true;
    return {};
  }

 private:
  struct EntryState {
    detail::SourceInfo info;
    std::string name;
    uint64_t headerOffset = 0;
    uint64_t compressed = 0;
    uint64_t done = 0;
    uint32_t crc = 0;
    bool localZip64 = false;
  };

  // Stopping the workers before returning means no thread still reads entries_ or writes slots
  // once the caller gets the error.
  Result<> fail() {
    stopWorkers();
    return Error{error_};
  }

  text readError(size_t entry) const {
    return u"Cannot read file \"" + detail::displayPath(entries_[entry].source) + u"\"";
  }
  text writeError() const { return u"Cannot write archive \"" + detail::displayPath(archive_) + u"\""; }

  // Examines every source before anything is written: a missing file fails the run at once.
  bool prepare() {
    state_.resize(entries_.size());
    for (size_t i = 0; i < entries_.size(); ++i) {
      EntryState& s = state_[i];
      if (!detail::statSource(entries_[i].source, s.info)) {
        error_ = readError(i);
        return false;
      }
      // Modification times later than the given epoch are pulled back to it, so rebuilds from the
      // same sources give the same timestamps.
      if (options_.sourceDateEpoch)
        detail::dosFromUtc(std::min(s.info.mtime, *options_.sourceDateEpoch), s.info.dosDate, s.info.dosTime);
      s.name = toUtf8(entries_[i].name);
      // The name must fit the 16-bit length field of both headers.
      if (s.name.empty() || s.name.size() > kMax16) {
        error_ = u"Invalid entry name for \"" + detail::displayPath(entries_[i].source) + u"\"";
        return false;
      }
      // Decided from the source size before compression, since the local header is written before
      // the compressed size is known.
      s.localZip64 = s.info.size >= kLocalZip64From;
      total_ += s.info.size;
      uint64_t offset = 0;
      // The do-while gives an empty file one zero-length block that is both first and last, so it
      // still gets its headers; a 2.5 MiB file gets blocks of 1 MiB, 1 MiB and 0.5 MiB.
      do {
        Block b;
        b.entry = i;
        b.offset = offset;
        b.length = size_t(std::min<uint64_t>(kBlockSize, s.info.size - offset));
        b.first = offset == 0;
        offset += b.length;
        b.last = offset >= s.info.size;
        blocks_.push_back(b);
      } while (offset < s.info.size);
    }
    return true;
  }

  void startWorkers() {
    unsigned n = options_.threads ? options_.threads : std::thread::hardware_concurrency();
    // A result of 0 from hardware_concurrency still yields one thread; there are never more
    // threads than blocks, nor more than 256.
    n = std::max(1u, std::min<unsigned>(n, unsigned(std::min<size_t>(blocks_.size(), 256))));
    // Four slots per thread (at least four) bound how far compression may run ahead of output, and
    // so the memory held by finished blocks.
    window_ = std::max<size_t>(4, size_t(n) * 4);
    slots_.assign(window_, Packed{});
    for (unsigned i = 0; i < n; ++i) workers_.emplace_back([this] { workerLoop(); });
  }

  // Safe to call twice: after the first call workers_ is empty, and stop_ makes any waiting worker
  // return.
  void stopWorkers() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    workReady_.notify_all();
    for (auto& t : workers_) t.join();
    workers_.clear();
  }

  void workerLoop() {
    std::vector<unsigned char> buffer;
    std::string scratch;
    Deflater deflater(level_);
    Deflater store(0);
    Deflater probe(1);
    File source;
    // size_t(-1) marks that no source is open; after a failed open the next block of that entry
    // tries again.
    size_t openEntry = size_t(-1);
    for (;;) {
      size_t j;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        // A worker may take block j only when block j minus window_ has been consumed, since both
        // use slot j % window_.
        workReady_.wait(lock, [&] { return stop_ || next_ >= blocks_.size() || next_ < consumed_ + window_; });
        if (stop_ || next_ >= blocks_.size()) return;
        j = next_++;
      }
      Packed result;
      try {
        const Block& b = blocks_[j];
        // Blocks are handed out in list order across all workers, so a worker keeps its source
        // open only while its next block comes from the same entry.
        if (openEntry != b.entry) {
          source.close();
          openEntry = b.entry;
          if (!source.open(entries_[b.entry].source, File::Mode::Read)) openEntry = size_t(-1);
        }
        if (openEntry == size_t(-1)) {
          result.error = readError(b.entry);
        } else {
          compressBlock(b, source, buffer, scratch, deflater, store, probe, result);
        }
      } catch (const std::bad_alloc&) {
        result.data.clear();
        result.error = u"Out of memory while compressing \"" + detail::displayPath(entries_[blocks_[j].entry].source) + u"\"";
      }
      {
        std::lock_guard<std::mutex> lock(mutex_);
        Packed& slot = slots_[j % window_];
        slot = std::move(result);
        slot.ready = true;
      }
      blockDone_.notify_all();
    }
  }

  void compressBlock(const Block& b, File& source, std::vector<unsigned char>& buffer, std::string& scratch,
                     Deflater& deflater, Deflater& store, Deflater& probe, Packed& result) {
    // The block is read together with up to 32 KiB before it; the first block of an entry has no
    // dictionary.
    size_t dictLen = size_t(std::min<uint64_t>(kDictSize, b.offset));
    buffer.resize(dictLen + b.length);
    if (!source.seek(b.offset - dictLen) || !source.readExact(buffer.data(), buffer.size())) {
      result.error = u"Cannot read file \"" + detail::displayPath(entries_[b.entry].source) +
                     u"\" (it may have changed while the archive was written)";
      return;
    }
    const unsigned char* in = buffer.data() + dictLen;
    // The CRC of each block alone; writeBlock chains these into the entry's CRC.
    result.crc = uint32_t(crc32(0, in, uInt(b.length)));
    bool ok = true;
    // In store mode the raw bytes are written as they are; otherwise an incompressible block is
    // still encoded as stored Deflate blocks so it joins the entry's stream.
    if (options_.store)
      result.data.assign(reinterpret_cast<const char*>(in), b.length);
    else if (level_ > 0 && isIncompressible(in, b.length, probe, scratch))
      ok = store.run(nullptr, 0, in, b.length, b.last, result.data);
    else
      ok = deflater.run(buffer.data(), dictLen, in, b.length, b.last, result.data);
    if (!ok) result.error = u"Compression failed for \"" + detail::displayPath(entries_[b.entry].source) + u"\"";
  }

  // Takes the blocks in list order and writes them; the calling thread does all output.
  bool writeEntries() {
    for (size_t j = 0; j < blocks_.size(); ++j) {
      Packed packed;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        Packed& slot = slots_[j % window_];
        // Blocks are taken strictly in list order, so the archive is laid out the same way
        // whatever order the workers finish in.
        blockDone_.wait(lock, [&] { return slot.ready; });
        packed = std::move(slot);
        slot = Packed{};
        consumed_ = j + 1;
      }
      workReady_.notify_all();
      // The first failing block in list order ends the run with its own message.
      if (!packed.error.empty()) {
        error_ = packed.error;
        return false;
      }
      if (!writeBlock(blocks_[j], packed)) return false;
    }
    return true;
  }

  bool writeBlock(const Block& b, const Packed& packed) {
    EntryState& s = state_[b.entry];
    if (b.first) {
      // The local header is written with the first block, so the entry's header offset is the
      // current output position.
      s.headerOffset = pos_;
      s.crc = 0;
      if (options_.progress) options_.progress({b.entry, doneTotal_, total_});
    }
    // crc32_combine takes the length of the second piece; for the first block the block CRC is the
    // entry CRC.
    s.crc = b.first ? packed.crc : uint32_t(crc32_combine(s.crc, packed.crc, z_off_t(b.length)));
    s.compressed += packed.data.size();
    s.done += b.length;
    // A single-block entry gets a header with its final CRC and sizes; longer entries get zeros
    // here, patched when their last block is written.
    if (b.first && !put(localHeader(s, b.last))) return false;
    if (!put(packed.data)) return false;
    if (b.last && !b.first && !patchLocalHeader(s)) return false;
    // Without ZIP64 the local header has only 32-bit size fields, so compressed output that
    // reaches the ZIP64 marker cannot be recorded there.
    if (b.last && !s.localZip64 && s.compressed >= kMax32) {
      error_ = u"Cannot read file \"" + detail::displayPath(entries_[b.entry].source) +
               u"\" (it may have changed while the archive was written)";
      return false;
    }
    doneTotal_ += b.length;
    if (b.last) addCentral(s);
    if (options_.progress) options_.progress({b.entry, doneTotal_, total_});
    return true;
  }

  bool put(const std::string& bytes) {
    if (!out_.write(bytes.data(), bytes.size())) {
      error_ = writeError();
      return false;
    }
    pos_ += bytes.size();
    return true;
  }

  uint16_t method() const { return options_.store ? kMethodStored : kMethodDeflate; }
  uint16_t flags() const { return uint16_t(kFlagUtf8 | (options_.store ? 0 : levelFlags(level_))); }

  // With `final` the sizes and CRC are known (a single block); otherwise they are patched later.
  std::string localHeader(const EntryState& s, bool final) const {
    std::string h;
    put32(h, kLocalSig);
    put16(h, s.localZip64 ? kVersionZip64 : kVersionDeflate);
    put16(h, flags());
    put16(h, method());
    put16(h, s.info.dosTime);
    put16(h, s.info.dosDate);
    put32(h, final ? s.crc : 0);
    put32(h, s.localZip64 ? kMax32 : uint32_t(final ? s.compressed : 0));
    put32(h, s.localZip64 ? kMax32 : uint32_t(final ? s.done : 0));
    put16(h, uint16_t(s.name.size()));
    put16(h, s.localZip64 ? 20 : 0);
    h += s.name;
    if (s.localZip64) {
      put16(h, kExtraZip64);
      put16(h, 16);
      put64(h, final ? s.done : 0);
      put64(h, final ? s.compressed : 0);
    }
    return h;
  }

  bool patchLocalHeader(const EntryState& s) {
    // Offset 14 is the CRC field: signature 4, version 2, flags 2, method 2, time 2 and date 2
    // bytes; the 32-bit sizes follow it directly.
    bool ok = out_.seek(s.headerOffset + 14);
    std::string crc;
    put32(crc, s.crc);
    ok = ok && out_.write(crc.data(), crc.size());
    std::string sizes;
    if (s.localZip64) {
      put64(sizes, s.done);
      put64(sizes, s.compressed);
      // The ZIP64 sizes lie past the fixed header, the name, and the extra field's 4-byte tag and
      // length.
      ok = ok && out_.seek(s.headerOffset + kLocalSize + s.name.size() + 4);
    } else {
      put32(sizes, uint32_t(s.compressed));
      put32(sizes, uint32_t(s.done));
    }
    // Seeking back to pos_ lets later entries be appended after the patch.
    ok = ok && out_.write(sizes.data(), sizes.size()) && out_.seek(pos_);
    if (!ok) error_ = writeError();
    return ok;
  }

  void addCentral(const EntryState& s) {
    // Sizes that the local header gave as ZIP64 are given the same way here, so that readers
    // comparing the two records find them alike.
    const bool wideSizes = s.localZip64 || s.done >= kMax32 || s.compressed >= kMax32;
    std::string extra;
    if (wideSizes) {
      put64(extra, s.done);
      put64(extra, s.compressed);
    }
    // The offset follows the sizes in the ZIP64 extra and is added only when it does not fit 32
    // bits.
    if (s.headerOffset >= kMax32) put64(extra, s.headerOffset);
    bool zip64 = !extra.empty();
    std::string& c = central_;
    put32(c, kCentralSig);
    // The high byte carries the host system recorded for the source.
    put16(c, uint16_t((s.info.madeByHost << 8) | kVersionMadeBy));
    put16(c, zip64 ? kVersionZip64 : kVersionDeflate);
    put16(c, flags());
    put16(c, method());
    put16(c, s.info.dosTime);
    put16(c, s.info.dosDate);
    put32(c, s.crc);
    put32(c, wideSizes ? kMax32 : uint32_t(s.compressed));
    put32(c, wideSizes ? kMax32 : uint32_t(s.done));
    put16(c, uint16_t(s.name.size()));
    put16(c, uint16_t(extra.empty() ? 0 : extra.size() + 4));
    put16(c, 0);  // comment
    put16(c, 0);  // disk
    put16(c, 0);  // internal attributes
    put32(c, s.info.externalAttr);
    // The ZIP64 marker value stands in for an offset too large for 32 bits; the real value is in
    // the extra field.
    put32(c, uint32_t(std::min<uint64_t>(s.headerOffset, kMax32)));
    c += s.name;
    if (!extra.empty()) {
      put16(c, kExtraZip64);
      put16(c, uint16_t(extra.size()));
      c += extra;
    }
  }

  bool writeDirectory() {
    const uint64_t cdOffset = pos_;
    const uint64_t cdSize = central_.size();
    const uint64_t count = entries_.size();
    if (!put(central_)) return false;
    std::string end;
    // A ZIP64 end record and its locator come before the classic end record whenever the count,
    // directory size or directory offset exceed the classic fields.
    if (count >= kMax16 || cdSize >= kMax32 || cdOffset >= kMax32) {
      const uint64_t zip64End = pos_;
      put32(end, kZip64EndSig);
      // The stored record size leaves out the 4-byte signature and the 8-byte size field itself.
      put64(end, kZip64EndSize - 12);
      put16(end, kVersionZip64);
      put16(end, kVersionZip64);
      put32(end, 0);
      put32(end, 0);
      put64(end, count);
      put64(end, count);
      put64(end, cdSize);
      put64(end, cdOffset);
      put32(end, kZip64LocatorSig);
      put32(end, 0);
      put64(end, zip64End);
      // The locator names disk 0 as holding the ZIP64 end record and gives a total of one disk.
      put32(end, 1);
    }
    put32(end, kEndSig);
    put16(end, 0);
    put16(end, 0);
    put16(end, uint16_t(std::min<uint64_t>(count, kMax16)));
    put16(end, uint16_t(std::min<uint64_t>(count, kMax16)));
    put32(end, uint32_t(std::min<uint64_t>(cdSize, kMax32)));
    put32(end, uint32_t(std::min<uint64_t>(cdOffset, kMax32)));
    put16(end, 0);
    return put(end);
  }

  // References to the caller's arguments; they stay valid because the writer lives only within
  // writeArchive's call.
  const std::filesystem::path& archive_;
  const std::vector<WriteEntry>& entries_;
  const WriteOptions& options_;
  int level_ = 6;
  text error_;

  std::vector<EntryState> state_;
  std::vector<Block> blocks_;
  uint64_t total_ = 0;
  uint64_t doneTotal_ = 0;

  std::filesystem::path temp_;
  File out_;
  bool createdTemp_ = false;
  bool committed_ = false;
  uint64_t pos_ = 0;
  std::string central_;

  std::mutex mutex_;
  std::condition_variable workReady_;
  std::condition_variable blockDone_;
  std::vector<std::thread> workers_;
  std::vector<Packed> slots_;
  size_t window_ = 4;
  size_t next_ = 0;
  size_t consumed_ = 0;
  bool stop_ = false;
};

}  // namespace

// A thrown exception destroys the writer while unwinding, which stops the workers and removes the
// ".part" file before the error is returned.
Result<> writeArchive(const std::filesystem::path& archive, const std::vector<WriteEntry>& entries,
                      const WriteOptions& options) {
  try {
    return ArchiveWriter(archive, entries, options).run();
  } catch (const std::bad_alloc&) {
    return Error{u"Out of memory while writing \"" + detail::displayPath(archive) + u"\""};
  } catch (const std::exception&) {
    return Error{u"Cannot write archive \"" + detail::displayPath(archive) + u"\""};
  }
}

}  // namespace qh::zip
