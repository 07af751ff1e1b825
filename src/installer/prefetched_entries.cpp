#include "installer/prefetched_entries.h"

namespace qh::installer {
namespace {
// How far the worker may run ahead of the run's writing. Enough to keep it busy over many small
// files and within a large one; little next to what the run needs anyway.
constexpr size_t kMaxAhead = size_t(8) << 20;
}  // namespace

PrefetchedEntries::PrefetchedEntries(zip::Reader& archive, const native_path& path, std::vector<size_t> order,
                                     unsigned processors)
    : archive_(archive), order_(std::move(order)) {
  if (processors < 2 || order_.empty() || !ahead_.open(path)) return;
  started_ = worker_.start([this] { readAhead(); });
}

PrefetchedEntries::~PrefetchedEntries() {
  {
    MonitorLock lock(monitor_);
    stop_ = true;
  }
  monitor_.notifyAll();
  worker_.join();
}

// The worker: every entry in order, its pieces queued as they come, then its end with the
// check's outcome.
void PrefetchedEntries::readAhead() {
  for (size_t position = 0; position < order_.size(); ++position) {
    const auto take = [&](const unsigned char* data, size_t size) {
      Piece piece;
      piece.position = position;
      piece.data = std::vector<unsigned char>(data, data + size);
      return push(std::move(piece));
    };
    Piece end;
    end.position = position;
    end.last = true;
    end.checked = ahead_.decode(order_[position], take);
    if (!push(std::move(end))) return;
  }
}

bool PrefetchedEntries::push(Piece piece) {
  {
    MonitorLock lock(monitor_);
    while (!stop_ && bytesAhead_ >= kMaxAhead) monitor_.wait();
    if (stop_) return false;
    bytesAhead_ += piece.data.size();
    pieces_.push_back(std::move(piece));
  }
  monitor_.notifyAll();
  return true;
}

bool PrefetchedEntries::positionOf(size_t index, size_t& position) const {
  for (position = next_; position < order_.size(); ++position)
    if (order_[position] == index) return true;
  return false;
}

// Hands the pieces of the entry at `position` to `take`, dropping those of entries the run
// passed over.
Result<> PrefetchedEntries::feed(size_t position, const zip::Reader::Take& take) {
  next_ = position + 1;
  for (;;) {
    Piece piece;
    {
      MonitorLock lock(monitor_);
      while (head_ == pieces_.size()) monitor_.wait();
      piece = std::move(pieces_[head_++]);
      if (head_ == pieces_.size()) {
        pieces_.clear();
        head_ = 0;
      } else if (head_ >= 64 && head_ * 2 >= pieces_.size()) {
        pieces_.erase(pieces_.begin(), pieces_.begin() + ptrdiff_t(head_));
        head_ = 0;
      }
      bytesAhead_ -= piece.data.size();
    }
    monitor_.notifyAll();
    if (piece.position < position) continue;
    if (piece.last) return std::move(piece.checked);
    if (!take(piece.data.data(), piece.data.size())) return Error{};  // the taker says why
  }
}

Result<> PrefetchedEntries::extractToFile(size_t index, const native_path& file,
                                          const std::function<void(uint64_t)>& progress) {
  size_t position;
  if (!started_ || !positionOf(index, position)) return archive_.extractToFile(index, file, progress);
  const zip::Reader::Feed from = [&](const zip::Reader::Take& take) { return feed(position, take); };
  return archive_.extractToFile(index, file, progress, from);
}

Result<> PrefetchedEntries::extractToNewFile(size_t index, const native_path& file,
                                             const std::function<void(uint64_t)>& progress) {
  size_t position;
  if (!started_ || !positionOf(index, position)) return archive_.extractToNewFile(index, file, progress);
  const zip::Reader::Feed from = [&](const zip::Reader::Take& take) { return feed(position, take); };
  return archive_.extractToNewFile(index, file, progress, from);
}

}  // namespace qh::installer
