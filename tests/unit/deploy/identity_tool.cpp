// Writes a package identity into a module file, for the independent reader of
// identity_check.py: identity_tool IN OUT NAME COMPANY VERSION COPYRIGHT ICON|- [EPOCH]
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "builder/deploy/package_identity.h"

using namespace qh;
using namespace qh::builder::deploy;

static std::vector<uint8_t> readAll(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

int main(int argc, char** argv) {
  if (argc < 8) {
    std::fprintf(stderr, "usage: identity_tool IN OUT NAME COMPANY VERSION COPYRIGHT ICON|- [EPOCH]\n");
    return 2;
  }
  std::vector<uint8_t> module = readAll(argv[1]);
  const std::vector<uint8_t> original = module;
  PackageIdentity id;
  id.progName = fromUtf8(argv[3]);
  id.company = fromUtf8(argv[4]);
  id.version = fromUtf8(argv[5]);
  id.copyright = fromUtf8(argv[6]);
  if (std::string(argv[7]) != "-") id.icon = readAll(argv[7]);
  if (argc > 8) id.sourceDateEpoch = std::atoll(argv[8]);
  if (const Result<IdentityReport> written = writeIdentity(module, id); !written) {
    std::fprintf(stderr, "%s\n", toUtf8(written.error()).c_str());
    // A refused module must come back as it was.
    return module == original ? 1 : 3;
  }
  std::ofstream(argv[2], std::ios::binary).write(reinterpret_cast<const char*>(module.data()), std::streamsize(module.size()));
  return 0;
}
