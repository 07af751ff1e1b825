// File access of the ZIP writer and reader: 64-bit offsets and wide paths on Windows, plain
// stdio elsewhere. Internal to the archive library; the rest of the program goes through qh::Os.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "base/native_path.h"
#include "base/text.h"

namespace qh::zip::detail {

class File {
 public:
  // Write creates or truncates, with a large buffer; WriteDirect for callers that write large
  // chunks; CreateNew as WriteDirect, but only when no file of that name exists (an existing
  // one is never opened, let alone truncated).
  enum class Mode { Read, Write, WriteDirect, CreateNew };

  File() = default;
  ~File() { close(); }
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  bool open(const native_path& path, Mode mode);
  bool isOpen() const { return f_ != nullptr; }
  // Reads up to n bytes; `got` is less than n only at the end of the file or on an error.
  bool read(void* buffer, size_t n, size_t& got);
  bool readExact(void* buffer, size_t n);
  bool write(const void* data, size_t n);
  bool seek(uint64_t offset);
  bool seekEnd();
  uint64_t tell();
  // Sets the modification time from a DOS date and time (local time) on the open handle, so
  // the file is not opened a second time; call it after the last write of an unbuffered file.
  void setDosTime(uint16_t dosDate, uint16_t dosTime);
  // False when buffered data could not be written.
  bool close();

 private:
  std::FILE* f_ = nullptr;
};

// What the writer takes from a source file besides its bytes.
struct SourceInfo {
  uint64_t size = 0;
  uint16_t dosTime = 0;
  uint16_t dosDate = 0;
  uint8_t madeByHost = 0;      // 0: MS-DOS/Windows attributes, 3: Unix mode in the high half
  uint32_t externalAttr = 0;
  int64_t mtime = 0;           // modification time, seconds since 1970 (UTC)
};

// A time (seconds since 1970) as DOS date and time fields in UTC; clamped to 1980..2107.
void dosFromUtc(int64_t seconds, uint16_t& dosDate, uint16_t& dosTime);

// False when the path is missing, is not a regular file or cannot be examined.
bool statSource(const native_path& path, SourceInfo& info);

// Deletes a file (never a folder); false when it is absent or cannot be deleted.
bool removeFile(const native_path& path);

// Replaces `to` by `from` in one step where the system allows it.
bool replaceFile(const native_path& from, const native_path& to);

// A path as the user would write it, for error messages.
text displayPath(const native_path& path);

}  // namespace qh::zip::detail
