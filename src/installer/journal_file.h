// The file that keeps an install run's journal on disk. Records are appended one at a time, each
// handed to the system before the change it describes is made, so a process that is killed
// leaves a journal that names everything it may have begun. The run holds the file open until it
// ends, and no other run can open it meanwhile: a journal that can be opened belongs to a run
// that is no longer there.
//
// The records reach the system's file cache, which outlives the process; a power cut is another
// matter (flushing every record to the disk would cost more than the files themselves).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/native_path.h"
#include "base/result.h"
#include "base/text.h"

namespace qh::installer {

class JournalFile {
 public:
  // Whether this run holds the file now, or another run holds it. A file that cannot be
  // opened at all (missing, no rights) is a failure, with the system's reason.
  enum class Hold { Held, HeldElsewhere };

  JournalFile() = default;
  // Lets go of the file; it stays on disk, as a killed process would leave it.
  ~JournalFile() { close(); }
  JournalFile(const JournalFile&) = delete;
  JournalFile& operator=(const JournalFile&) = delete;

  // Creates the file (an old one of that name is emptied) and holds it.
  Result<Hold> create(const native_path& path);
  // Opens the file there, holds it and reads it whole into `contents`.
  Result<Hold> openExisting(const native_path& path, std::string& contents);
  bool isOpen() const { return handle_ != -1; }

  Result<> append(std::string_view bytes);
  // Replaces the whole contents.
  Result<> rewrite(std::string_view bytes);
  // Lets go of the file and deletes it.
  Result<> remove();
  void close();

 private:
  Result<> writeAll(std::string_view bytes);

  native_path path_;
  intptr_t handle_ = -1;
};

}  // namespace qh::installer
