// engine_floor_tool: the install run natively on Linux (the posix Os), on one core and on two,
// against the floor of its work: every entry of setup.qhs inflated and its CRC-32 computed from
// memory on one thread, nothing written. Built and run by bench/engine_floor_bench.py.
//
//   engine_floor_tool floor DEPLOYMENT_FOLDER
//   engine_floor_tool install DEPLOYMENT_FOLDER TARGET_FOLDER PROCESSORS
// Prints the seconds taken (processor seconds of this process for "floor", wall for "install").
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "formats/setup_ini.h"
#include "installer/install_run.h"
#include "platform/posix/posix_os.h"
#include "shared/text_handler.h"

namespace {

uint32_t get16(const unsigned char* p) { return p[0] | (p[1] << 8); }
uint32_t get32(const unsigned char* p) { return get16(p) | (get16(p + 2) << 16); }

// Walks the local headers (our writer's archives: sizes in the local header or patched in).
int floor(const std::string& folder) {
  std::ifstream in(folder + "/setup.qhs", std::ios::binary);
  std::vector<unsigned char> zip((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<unsigned char> out(256 * 1024);
  const auto start = std::chrono::steady_clock::now();
  size_t pos = 0, entries = 0;
  uint64_t bytes = 0;
  while (pos + 30 <= zip.size() && get32(&zip[pos]) == 0x04034b50) {
    const unsigned char* h = &zip[pos];
    const uint32_t method = get16(h + 8), packed = get32(h + 18), size = get32(h + 22);
    const size_t data = pos + 30 + get16(h + 26) + get16(h + 28);
    uint32_t crc = 0;
    if (method == 0) {
      crc = crc32(0, &zip[data], packed);
    } else {
      z_stream z{};
      inflateInit2(&z, -15);
      z.next_in = &zip[data];
      z.avail_in = packed;
      int r;
      do {
        z.next_out = out.data();
        z.avail_out = uInt(out.size());
        r = inflate(&z, Z_NO_FLUSH);
        crc = crc32(crc, out.data(), uInt(out.size() - z.avail_out));
      } while (r == Z_OK);
      inflateEnd(&z);
    }
    if (crc != get32(h + 14)) std::fprintf(stderr, "CRC differs at entry %zu\n", entries);
    bytes += size;
    ++entries;
    pos = data + packed;
  }
  const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::fprintf(stderr, "%zu entries, %.1f MB\n", entries, bytes / 1e6);
  std::printf("%.3f\n", took);
  return 0;
}

int install(const std::string& folder, const std::string& target, unsigned processors) {
  qh::PosixOs os;
  // The Windows folder (for the uninstaller's copy) and the other system folders live on C:.
  const std::filesystem::path c = std::filesystem::absolute(target).parent_path() / "drive_c";
  std::filesystem::create_directories(c / "windows");
  os.mapDrive(u'c', c);
  qh::TextHandler handler(os);
  qh::text source = qh::PosixOs::windowsPath(std::filesystem::absolute(folder)) + u"\\";
  qh::formats::SetupConfig config;
  if (qh::formats::readSetupIni(os, source + u"setup.ini", {}, config) != qh::formats::ReadResult::Ok) {
    std::fputs("engine_floor_tool: setup.ini cannot be read\n", stderr);
    return 1;
  }
  qh::installer::InstallRequest request;
  request.installFolder = qh::PosixOs::windowsPath(std::filesystem::absolute(target));
  request.sourceFolder = source;
  request.groupFiles = config.groupFiles;
  request.groupChosen.fill(true);
  request.startMenuFolder = u"Engine Bench";
  request.desktopShortcut = false;
  request.progName = config.progName;
  request.setupHeading = config.setupHeading;
  request.publisher = config.publisher;
  request.processors = processors;
  qh::installer::InstallPageState page;
  const auto start = std::chrono::steady_clock::now();
  qh::installer::InstallOutcome outcome = qh::installer::InstallRun(os, handler, request, page).run();
  const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (outcome.failed) {
    std::fprintf(stderr, "engine_floor_tool: %s\n", qh::toUtf8(outcome.failureMessage).c_str());
    return 1;
  }
  std::printf("%.3f\n", took);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "floor") == 0) return floor(argv[2]);
  if (argc == 5 && std::strcmp(argv[1], "install") == 0) return install(argv[2], argv[3], unsigned(std::atoi(argv[4])));
  std::fputs("usage: engine_floor_tool floor DEPLOYMENT | install DEPLOYMENT TARGET PROCESSORS\n", stderr);
  return 2;
}
