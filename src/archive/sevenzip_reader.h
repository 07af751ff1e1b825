// Reader of 7z archives: the headers (plain or LZMA-packed) and the folders made of Copy, LZMA,
// LZMA2 and the x86 branch filter (BCJ), chained one coder after another. This is what our 7zr
// writes and what 7-Zip writes with its default settings. Data is streamed folder by folder
// through a Sink, so memory stays at the dictionary size whatever the archive size.
//
// The reader is also the core of the self-extractor module, which is size-bound: it uses no
// exceptions, no RTTI and no standard containers, only malloc and the LZMA SDK's decoder.
// Any damage gives a Result, never a crash or an endless loop.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qh::sevenzip {

enum class Result : int {
  Ok = 0,
  NotArchive,   // no 7z signature where the archive should start
  Unsupported,  // a method or layout this reader does not decode (BCJ2, encryption, ...)
  Damaged,      // inconsistent headers, bad data, CRC mismatch, truncation
  ReadError,
  WriteError,   // reported by the Sink
  OutOfMemory,
};

// A short English description of a result, for messages.
const char* resultText(Result r);

// The virtual functions are defined here, not in the library, so that no type information is
// tied to the reader's own object files (they are built without RTTI for the self-extractor).

// Random-access input. `read` reads exactly `size` bytes at `offset` or fails.
class Input {
 public:
  virtual bool read(uint64_t offset, void* buffer, size_t size) { return false; }
  virtual uint64_t size() const { return 0; }

 protected:
  ~Input() = default;
};

// Input over bytes in memory (headers under test, fuzzing).
class MemoryInput : public Input {
 public:
  MemoryInput(const void* data, size_t size) : data_(static_cast<const uint8_t*>(data)), size_(size) {}
  bool read(uint64_t offset, void* buffer, size_t size) override;
  uint64_t size() const override { return size_; }

 private:
  const uint8_t* data_;
  size_t size_;
};

struct Entry {
  const char16_t* name = nullptr;  // NUL-terminated UTF-16 as stored, "/" or "\" may appear
  uint64_t size = 0;
  uint64_t mtime = 0;              // Windows FILETIME; valid when hasMTime
  uint32_t attributes = 0;         // valid when hasAttributes
  uint32_t crc = 0;                // valid when hasCrc
  bool hasMTime = false;
  bool hasAttributes = false;
  bool hasCrc = false;
  bool hasStream = false;          // false: empty file, folder or anti item
  bool isDirectory = false;
  bool isAnti = false;
};

// Receives the entries' data during extraction. `begin` is called for every entry that is not a
// directory or anti item, in archive order within each folder (empty files included), then
// `write` with its bytes, then `end` with Ok or the reason it failed (the sink then discards what
// it wrote). A non-Ok result from the sink stops the extraction with that result.
class Sink {
 public:
  virtual Result begin(uint32_t index) { return Result::Ok; }
  virtual Result write(const uint8_t* data, size_t size) { return Result::Ok; }
  virtual Result end(uint32_t index, Result status) { return Result::Ok; }

 protected:
  ~Sink() = default;
};

class Archive {
 public:
  Archive();
  ~Archive();
  Archive(const Archive&) = delete;
  Archive& operator=(const Archive&) = delete;

  // Reads the headers of the archive that starts at `base` within `input` (0 for a plain .7z,
  // the offset behind the configuration block for a self-extractor).
  Result open(Input& input, uint64_t base = 0);
  void close();

  uint32_t count() const;
  const Entry& entry(uint32_t index) const;

  // Decodes every folder and hands its entries to `sink`; each entry's CRC is checked.
  Result extract(Sink& sink);

  // For tests and fuzzing: caps the memory a single decoder may ask for (dictionary, header).
  void setMemoryLimit(uint64_t bytes) { memoryLimit_ = bytes; }

  struct Impl;

 private:
  Impl* impl_ = nullptr;
  Input* input_ = nullptr;
  uint64_t base_ = 0;
  uint64_t memoryLimit_ = uint64_t(1) << 31;
};

}  // namespace qh::sevenzip
