// The payload's entries for the install run, read ahead on a second core: while the run writes
// one file, a worker with a reader of its own inflates (or, for stored entries, reads) and
// checks the next ones, a few MiB ahead at most. The run asks for the entries in its own order
// and gets exactly what the archive reader would give it: the same files, the same progress
// calls, the same errors. With one processor no worker starts and every entry is read when
// asked, as the reader alone does.
#pragma once

#include <vector>

#include "archive/zip_reader.h"
#include "platform/threads.h"

namespace qh::installer {

class PrefetchedEntries {
 public:
  // `archive` is open on `path`; `order` lists the entry indexes in the order they will be
  // asked for (an entry that is not asked for after all is skipped). `processors` < 2: no worker.
  PrefetchedEntries(zip::Reader& archive, const native_path& path, std::vector<size_t> order, unsigned processors);
  // Stops the worker wherever it is.
  ~PrefetchedEntries();
  PrefetchedEntries(const PrefetchedEntries&) = delete;
  PrefetchedEntries& operator=(const PrefetchedEntries&) = delete;

  bool prefetching() const { return started_; }
  // As zip::Reader's functions of the same names.
  Result<> extractToFile(size_t index, const native_path& file, const std::function<void(uint64_t)>& progress);
  Result<> extractToNewFile(size_t index, const native_path& file, const std::function<void(uint64_t)>& progress);

 private:
  struct Piece {
    size_t position = 0;                // in `order_`
    std::vector<unsigned char> data;
    bool last = false;                  // the entry's end: `checked` tells how it went
    Result<> checked;
  };
  void readAhead();
  bool push(Piece piece);
  // The position of `index` at or after the run's current one; false when it is not there.
  bool positionOf(size_t index, size_t& position) const;
  Result<> feed(size_t position, const zip::Reader::Take& take);

  zip::Reader& archive_;
  zip::Reader ahead_;                   // the worker's own reader
  std::vector<size_t> order_;
  size_t next_ = 0;                     // the position the run asks for next (or later)
  Monitor monitor_;
  // The queue: pieces_[head_] is the oldest. A vector rather than a deque, which costs the
  // installer more code; the taken front is dropped when the queue empties or it is half of it.
  std::vector<Piece> pieces_;
  size_t head_ = 0;
  size_t bytesAhead_ = 0;
  bool stop_ = false;
  bool started_ = false;
  WorkerThread worker_;
};

}  // namespace qh::installer
