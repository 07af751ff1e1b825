// Writer of the payload archive (setup.qhs): standard ZIP, one Deflate (or stored) entry per file
// under its bare UTF-8 name, ZIP64 where sizes, offsets or the entry count need it. Entries are
// compressed in parallel and written in list order; the bytes do not depend on the thread count.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/text.h"
#include "base/result.h"

namespace qh::zip {

struct WriteEntry {
  std::filesystem::path source;  // file to read
  text name;                     // name inside the archive (a bare file name)
};

struct WriteProgress {
  size_t entryIndex = 0;         // entry being written
  uint64_t bytesDone = 0;        // uncompressed bytes written so far, all entries
  uint64_t bytesTotal = 0;
};

struct WriteOptions {
  unsigned threads = 0;          // 0: one per core
  int level = 6;                 // zlib level
  // Entries stored as they are (method 0): for a payload that an outer solid archive compresses,
  // where Deflate would only hide the redundancy between files from it.
  bool store = false;
  std::function<void(const WriteProgress&)> progress;  // called on the calling thread
  // Set for a reproducible archive (SOURCE_DATE_EPOCH, seconds since 1970): no entry's time is
  // later than it, and times are taken as UTC so the bytes do not depend on the time zone.
  std::optional<int64_t> sourceDateEpoch;
};

// Writes `entries` to `archive`; the error names the file or step that failed. On failure no file
// that looks like a complete archive is left.
Result<> writeArchive(const std::filesystem::path& archive, const std::vector<WriteEntry>& entries,
                      const WriteOptions& options = {});

}  // namespace qh::zip
