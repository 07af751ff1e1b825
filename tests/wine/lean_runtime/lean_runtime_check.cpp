// setup.exe's lean objects at work. Exceptions thrown and caught on several threads at once, with
// the lean run-time objects in place of the library's: the library's own error throws arrive as
// std::exception with their message, our own types are caught by type, the per-thread exception
// state stays per thread, nothing deadlocks, and a thread's state is released when it ends. And
// zlib with our CRC-32 in place of its own: the check value, zlib's conventions, and a gzip
// stream (whose trailer both deflate and inflate check with it) round trip. Exit code 0 when all
// holds; otherwise the first failure on stdout and exit code 1.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

#include <zlib.h>

namespace {

struct OurFailure : std::exception {
  explicit OurFailure(int n) : n(n) {}
  const char* what() const noexcept override { return "our failure"; }
  int n;
};

volatile LONG gFailures = 0;
char gFirst[256];

void fail(const char* what) {
  if (InterlockedIncrement(&gFailures) == 1) std::snprintf(gFirst, sizeof gFirst, "%s", what);
}

int depth(int n) {
  if (n == 0) throw OurFailure(42);
  return depth(n - 1) + 1;
}

DWORD WINAPI work(void*) {
  for (int i = 0; i < 3000; ++i) {
    try {
      depth(i % 20);
      fail("no exception from depth()");
    } catch (const OurFailure& f) {
      if (f.n != 42) fail("wrong exception object");
      if (std::uncaught_exceptions() != 0) fail("uncaught count leaked between threads");
    }
    try {
      std::string s("abc");
      s.substr(5);  // position past the end: the library's out-of-range throw
      fail("substr past the end did not throw");
    } catch (const OurFailure&) {
      fail("library throw caught as ours");
    } catch (const std::exception& e) {
      if (!e.what() || !*e.what()) fail("library throw without a message");
    }
    try {
      std::vector<int> v;
      v.reserve(size_t(-1) / 2);  // more than can ever be had: length or allocation failure
      fail("impossible reserve did not throw");
    } catch (const std::exception&) {
    }
    // Rethrow from inside a handler: the current exception is this thread's.
    try {
      try {
        throw OurFailure(i);
      } catch (...) {
        throw;
      }
    } catch (const OurFailure& f) {
      if (f.n != i) fail("rethrown exception is another thread's");
    }
  }
  return 0;
}

void checkCrc() {
  const char* digits = "123456789";
  const Bytef* p = reinterpret_cast<const Bytef*>(digits);
  if (crc32(0, p, 9) != 0xCBF43926u) fail("CRC-32 of 123456789 is not CBF43926");
  if (crc32(0x1234, Z_NULL, 0) != 0) fail("CRC-32 of no buffer is not the initial value 0");
  if (crc32(crc32(0, p, 4), p + 4, 5) != 0xCBF43926u) fail("CRC-32 in two parts differs from the whole");

  std::string data;
  for (int i = 0; i < 100000; ++i) data += char('a' + (i * 7919) % 26);
  std::vector<Bytef> packed(compressBound(uLong(data.size())) + 64);
  z_stream z{};
  if (deflateInit2(&z, 6, Z_DEFLATED, 16 + 15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return fail("deflateInit2");
  z.next_in = reinterpret_cast<Bytef*>(data.data());
  z.avail_in = uInt(data.size());
  z.next_out = packed.data();
  z.avail_out = uInt(packed.size());
  const int packedResult = deflate(&z, Z_FINISH);
  const size_t packedSize = packed.size() - z.avail_out;
  deflateEnd(&z);
  if (packedResult != Z_STREAM_END) return fail("gzip deflate did not finish");
  std::string back(data.size(), '\0');
  z = z_stream{};
  if (inflateInit2(&z, 16 + 15) != Z_OK) return fail("inflateInit2");
  z.next_in = packed.data();
  z.avail_in = uInt(packedSize);
  z.next_out = reinterpret_cast<Bytef*>(back.data());
  z.avail_out = uInt(back.size());
  const int unpackedResult = inflate(&z, Z_FINISH);
  inflateEnd(&z);
  if (unpackedResult != Z_STREAM_END || back != data) fail("gzip stream did not round trip with its CRC check");
}

}  // namespace

int wmain() {
  checkCrc();
  // Three rounds of six threads: threads end and new ones take their keys' slots.
  for (int round = 0; round < 3; ++round) {
    HANDLE threads[6];
    for (HANDLE& t : threads) t = CreateThread(nullptr, 0, work, nullptr, 0, nullptr);
    if (WaitForMultipleObjects(6, threads, TRUE, 120000) != WAIT_OBJECT_0) fail("threads did not finish in 2 minutes");
    for (HANDLE t : threads) CloseHandle(t);
  }
  if (gFailures != 0) {
    std::printf("FAILED (%ld): %s\n", long(gFailures), gFirst);
    return 1;
  }
  std::printf("ok\n");
  return 0;
}
