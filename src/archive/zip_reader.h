// Reader of the payload archive on the installer side. Reads what our writer writes and what
// common tools write: stored and deflated entries, data descriptors, ZIP64. Every extracted
// entry's CRC-32 is checked. Entry names are data: only a bare, checked name ever becomes a
// target file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "shared/text.h"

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

  // False with error() set when the file is missing or is not a readable ZIP archive.
  bool open(const std::filesystem::path& archive);
  void close();
  size_t count() const;
  const EntryInfo& entry(size_t i) const;

  // Extracts the entry named `name` (exact match; the first when names repeat) into `folder`
  // under its bare name (the part after the last "/" or "\"; no folder is created), overwriting
  // an existing file. `progress` receives the bytes written so far. False with error() set when
  // the name is unsafe (a ".." part or a drive anywhere, or a last part that fails
  // isSafeFileName of shared/safe_name.h), the data is
  // damaged (CRC, truncation) or the file cannot be written; a partial file is removed.
  bool extract(const text& name, const std::filesystem::path& folder,
               const std::function<void(uint64_t bytesWritten)>& progress = {});
  bool extractAt(size_t index, const std::filesystem::path& folder,
                 const std::function<void(uint64_t bytesWritten)>& progress = {});

  const text& error() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace qh::zip
