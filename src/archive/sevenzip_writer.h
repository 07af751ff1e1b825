// Writer of 7z archives for the single-file package: every file under its bare name, the
// compressible ones LZMA-packed together in one solid folder (LZMA2 on every core when it is
// large; see lzma2_encoder.h), each file that does not compress
// (a ZIP payload above all) stored with Copy in a folder of its own. The header is LZMA-packed
// as 7-Zip packs it by default.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "archive/sevenzip_reader.h"
#include "base/result.h"

namespace qh::sevenzip {

struct AddOptions {
  int level = 5;  // LZMA level of the solid folder, 0..9
  // Threads for a large solid folder (0: one per core); the bytes written do not depend on it.
  unsigned threads = 0;
  // Bare names (compared without ASCII case) always stored with Copy, whatever the samples say:
  // a payload that is compressed already gains nothing from LZMA but the time it takes.
  std::vector<std::u16string> storedNames;
  // Set for a reproducible archive (SOURCE_DATE_EPOCH, seconds since 1970): no added file's time
  // is later than it.
  std::optional<int64_t> sourceDateEpoch;
};

// Creates `archive` with `files`, or, when it exists, rewrites it with its entries kept and
// `files` added; an added file replaces an entry of the same name (compared without ASCII
// case), and of two added files with one name the later wins. The archive is written beside
// the old one and renamed over it only when complete, so a failure leaves the old archive as it
// was (or none at all). The error names the file or step that failed.
qh::Result<> addToArchive(const std::filesystem::path& archive, const std::vector<std::filesystem::path>& files,
                          const AddOptions& options = {});

// True when LZMA gains enough on samples of the file to be worth its time.
bool looksCompressible(const std::filesystem::path& file);

// Input over a file on disk.
class FileInput : public Input {
 public:
  FileInput() = default;
  ~FileInput();
  FileInput(const FileInput&) = delete;
  FileInput& operator=(const FileInput&) = delete;
  bool open(const std::filesystem::path& file);
  bool read(uint64_t offset, void* buffer, size_t size) override;
  uint64_t size() const override { return size_; }

 private:
  std::FILE* file_ = nullptr;
  uint64_t size_ = 0;
};

}  // namespace qh::sevenzip
