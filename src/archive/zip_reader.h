// Reader of the payload archive on the installer side. Reads what our writer writes and what
// common tools write: stored and deflated entries, data descriptors, ZIP64. Every extracted
// entry's CRC-32 is checked. Entry names are data: only a bare, checked name ever becomes a
// target file.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/native_path.h"
#include "base/result.h"
#include "base/text.h"

namespace qh::zip {

struct EntryInfo {
  text name;                     // the name as stored (UTF-8 or CP437 decoded)
  uint64_t size = 0;             // uncompressed
  uint64_t compressedSize = 0;
  uint32_t crc32 = 0;
};

class Reader {
 public:
  Reader();
  ~Reader();
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;

  // Fails when the file is missing or is not a readable ZIP archive. Entries whose data overlap
  // (several directory records sharing the same bytes, the way a small archive can expand to
  // gigabytes) make the archive damaged.
  Result<> open(const native_path& archive);
  void close();
  size_t count() const;
  const EntryInfo& entry(size_t i) const;

  // Writes entry `index` into exactly the file `file` (created, or replaced when it exists) and
  // checks it (length, CRC-32); on any failure the file is removed. `progress` receives the
  // bytes written so far. Fails when the entry's name is unsafe (a ".." part or a drive
  // anywhere, or a last part that fails isSafeFileName of shared/safe_name.h), the data is
  // damaged or the file cannot be written. The caller places the checked file itself (the
  // install run moves it over its target through its journal).
  Result<> extractToFile(size_t index, const native_path& file,
                         const std::function<void(uint64_t bytesWritten)>& progress = {});
  // As extractToFile, for a name the caller believes free: the file is created only when no
  // file of that name exists, and one that does is left untouched (the caller can tell by
  // looking for it after a failure). For callers that know the folder holds nothing of theirs
  // under that name and want to save the temporary file's extra steps.
  Result<> extractToNewFile(size_t index, const native_path& file,
                            const std::function<void(uint64_t bytesWritten)>& progress = {});

  // Decoding apart from writing, for a caller that inflates on one thread and writes on another.
  // `take` receives the pieces of an entry's data; returning false stops the decoding.
  using Take = std::function<bool(const unsigned char* data, size_t size)>;
  // Inflates entry `index` and checks it (length, CRC-32), handing the data to `take`: fails
  // when it is damaged, or when `take` stopped it.
  Result<> decode(size_t index, const Take& take);
  // Gives an entry's checked data to its argument (the pieces `decode` produced); fails, saying
  // why, when the data is damaged, or without a reason when the argument stopped it.
  using Feed = std::function<Result<>(const Take& take)>;
  // As extractToFile / extractToNewFile, with the data from `feed` instead of this reader.
  Result<> extractToFile(size_t index, const native_path& file, const std::function<void(uint64_t)>& progress,
                         const Feed& feed);
  Result<> extractToNewFile(size_t index, const native_path& file, const std::function<void(uint64_t)>& progress,
                            const Feed& feed);

 private:
  // The outcome of a call into the implementation, with its reason when it failed.
  Result<> outcome(bool ok) const;

  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The size and CRC-32 of a file on disk, read in pieces, so a file of any size is checked the
// way an entry is without holding it in memory. False when it cannot be opened or read.
bool fileCrc(const native_path& file, uint64_t& size, uint32_t& crc);

}  // namespace qh::zip
