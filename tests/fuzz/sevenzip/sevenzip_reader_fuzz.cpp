// libFuzzer target for the 7z reader: any bytes, opened and extracted in memory. The reader must
// answer with a Result, never crash, hang or read out of bounds.
#include <cstddef>
#include <cstdint>

#include "archive/sevenzip_reader.h"

namespace {

class CountingSink : public qh::sevenzip::Sink {
 public:
  uint64_t bytes = 0;
  qh::sevenzip::Result write(const uint8_t* data, size_t size) override {
    bytes += size;
    // Stop archives that unpack to far more than any test input could mean (LZMA bombs).
    return bytes > (uint64_t(64) << 20) ? qh::sevenzip::Result::WriteError : qh::sevenzip::Result::Ok;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qh::sevenzip::MemoryInput input(data, size);
  qh::sevenzip::Archive archive;
  archive.setMemoryLimit(uint64_t(64) << 20);
  if (archive.open(input) != qh::sevenzip::Result::Ok) return 0;
  uint64_t total = 0;
  for (uint32_t i = 0; i < archive.count(); ++i) {
    const qh::sevenzip::Entry& e = archive.entry(i);
    for (const char16_t* p = e.name; *p; ++p) total += *p;
    total += e.size;
  }
  CountingSink sink;
  archive.extract(sink);
  return total == 1 ? 1 : 0;
}
