// 7zr: the console archiver of the single-file package.
//
//   7zr a ARCHIVE FILE...
//
// Creates ARCHIVE, or adds to it, each FILE under its bare name. Exit status 0 on success,
// 1 with a message on stderr when something failed, 2 for a command line it does not take.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "archive/sevenzip_writer.h"
#include "archive/source_date_epoch.h"
#include "base/text.h"

namespace {

const char kUsage[] =
    "7zr - 7z archiver of Crateline Wizard\n"
    "\n"
    "Usage: 7zr a ARCHIVE FILE...\n"
    "\n"
    "  a   add: creates ARCHIVE, or adds to it, each FILE under its bare name.\n"
    "      Compressible files are packed together with LZMA (from 16 MiB on,\n"
    "      LZMA2 on every core, 64 MiB dictionary); files that do not compress\n"
    "      are stored. A file replaces an entry of the same name.\n"
    "\n"
    "With SOURCE_DATE_EPOCH set (seconds since 1970), no time written into the\n"
    "archive is later than it, so the same files give the same archive.\n";

int run(const std::vector<std::filesystem::path>& args) {
  if (args.empty()) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (args[0] != "a" || args.size() < 3) {
    std::fputs(args[0] != "a" ? "7zr: unknown command (only \"a\" is supported)\n\n"
                              : "7zr: give an archive and at least one file\n\n",
               stderr);
    std::fputs(kUsage, stderr);
    return 2;
  }
  // The Windows builder starts 7zr through the command processor, which passes its environment
  // on: a reproducible deployment there gets the same clamp as packsmithc's own archiver.
  qh::sevenzip::AddOptions options;
  if (const char* epoch = std::getenv("SOURCE_DATE_EPOCH"); epoch && *epoch) {
    options.sourceDateEpoch = qh::parseSourceDateEpoch(qh::fromUtf8(epoch));
    if (!options.sourceDateEpoch) {
      std::fprintf(stderr, "7zr: SOURCE_DATE_EPOCH must be a number of seconds, not \"%s\"\n", epoch);
      return 2;
    }
  }
  std::vector<std::filesystem::path> files(args.begin() + 2, args.end());
  const qh::Result<> r = qh::sevenzip::addToArchive(args[1], files, options);
  if (!r) {
    std::fprintf(stderr, "7zr: %s\n", qh::toUtf8(r.error()).c_str());
    return 1;
  }
  return 0;
}

}  // namespace

#ifdef _WIN32
int wmain(int argc, wchar_t** argv) {
  std::vector<std::filesystem::path> args(argv + 1, argv + argc);
  return run(args);
}
#else
int main(int argc, char** argv) {
  std::vector<std::filesystem::path> args(argv + 1, argv + argc);
  return run(args);
}
#endif
