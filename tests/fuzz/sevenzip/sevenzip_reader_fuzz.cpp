// libFuzzer target for the 7z reader: any bytes, opened and extracted in memory. The reader must
// answer with a Result, never crash, hang or read out of bounds.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "archive/sevenzip_format.h"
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

uint64_t gChecksum = 0;  // keeps the entry reads from being optimised away

uint64_t le64(const uint8_t* p) {
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

void putLe32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

// Mutations would almost never get past the header CRCs; mending them lets the fuzzer reach
// the header parser and the decoders behind it.
void mendCrcs(std::vector<uint8_t>& a) {
  using namespace qh::sevenzip;
  if (a.size() < kSignatureHeaderSize || memcmp(a.data(), kSignature, sizeof kSignature) != 0) return;
  uint64_t offset = le64(&a[12]), length = le64(&a[20]);
  uint64_t room = a.size() - kSignatureHeaderSize;
  if (offset <= room && length <= room - offset)
    putLe32(&a[28], crc32(&a[kSignatureHeaderSize + offset], size_t(length)));
  putLe32(&a[8], crc32(&a[12], 20));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> bytes(data, data + size);
  mendCrcs(bytes);
  qh::sevenzip::MemoryInput input(bytes.data(), bytes.size());
  qh::sevenzip::Archive archive;
  archive.setMemoryLimit(uint64_t(64) << 20);
  if (archive.open(input) != qh::sevenzip::Result::Ok) return 0;
  uint64_t total = 0;  // touches every entry's fields
  for (uint32_t i = 0; i < archive.count(); ++i) {
    const qh::sevenzip::Entry& e = archive.entry(i);
    for (const char16_t* p = e.name; *p; ++p) total += *p;
    total += e.size;
  }
  CountingSink sink;
  archive.extract(sink);
  gChecksum += total + sink.bytes;
  return 0;
}
