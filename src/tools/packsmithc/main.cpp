// packsmithc's entry: the command line, the Os of this machine, and how its paths are written.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/packsmithc/packsmithc.h"

#ifdef _WIN32
#include <windows.h>

#include "platform/win32/dll_search.h"
#include "platform/win32/win32_os.h"
#else
#include "platform/posix/posix_os.h"
#endif

namespace {

namespace fs = std::filesystem;
using qh::packsmithc::Options;

int start(const std::vector<std::string>& args) {
  const qh::Result<Options> options = qh::packsmithc::parseArgs(args);
  if (!options) {
    std::fprintf(stderr, "packsmithc: %s\n", qh::toUtf8(options.error()).c_str());
    // Without any argument the usage is the answer; otherwise one line points to it.
    if (args.empty())
      std::fputs(qh::packsmithc::kUsage, stderr);
    else
      std::fputs("(packsmithc --help shows the usage)\n", stderr);
    return 2;
  }
  if (options->command == qh::packsmithc::Command::Help) {
    std::fputs(qh::packsmithc::kUsage, stdout);
    return 0;
  }
#ifdef _WIN32
  qh::Win32Os os;
  qh::packsmithc::PathStyle style{
      [](const std::string& p) { return qh::fromWide(fs::absolute(fs::u8path(p)).wstring()); },
      [](const qh::text& p) { return qh::toUtf8(p); }};
  if (!options->drives.empty()) {
    std::fputs("packsmithc: --drive is for Linux; Windows has its drives\n", stderr);
    return 2;
  }
#else
  qh::PosixOs os;
  for (const auto& d : options->drives) os.mapDrive(d.letter, fs::absolute(d.root));
  qh::packsmithc::PathStyle style{
      [](const std::string& p) { return qh::PosixOs::windowsPath(fs::absolute(p).lexically_normal()); },
      [](const qh::text& p) {
        // "Z:\home\x" is "/home/x" here; other letters are shown as the project names them.
        std::string s = qh::toUtf8(p);
        if (s.size() >= 2 && (s[0] | 0x20) == 'z' && s[1] == ':') {
          s.erase(0, 2);
          for (char& c : s) {
            if (c == '\\') c = '/';
          }
          if (s.empty()) s = "/";
        }
        return s;
      }};
#endif
  return qh::packsmithc::run(os, *options, style, stderr);
}

}  // namespace

#ifdef _WIN32
int wmain(int argc, wchar_t** argv) {
  qh::restrictDllSearch();
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.push_back(qh::toUtf8(qh::fromWide(argv[i])));
  return start(args);
}
#else
int main(int argc, char** argv) { return start(std::vector<std::string>(argv + 1, argv + argc)); }
#endif
