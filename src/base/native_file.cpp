/*
 * Opens a C stream by native path, or creates a new file exclusively, using wide calls on Windows
 * and POSIX calls elsewhere.
 */
#include "base/native_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace qh {

std::FILE* openNativeFile(const native_path& path, const char* mode) {
#ifdef _WIN32
  wchar_t wide[8] = {};
  // The narrow mode is widened byte by byte; at most seven characters are copied, so wide[7] stays
  // zero as the terminator.
  for (int i = 0; i < 7 && mode[i]; ++i) wide[i] = wchar_t(mode[i]);
  return _wfopen(path.c_str(), wide);
#else
  return std::fopen(path.c_str(), mode);
#endif
}

std::FILE* createNativeFile(const native_path& path) {
#ifdef _WIN32
  const int fd = _wopen(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
  if (fd < 0) return nullptr;
  std::FILE* f = _fdopen(fd, "wb");
  // When the descriptor cannot be wrapped in a stream, it is closed here so that it does not leak.
  if (!f) _close(fd);
#else
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return nullptr;
  std::FILE* f = fdopen(fd, "wb");
  if (!f) ::close(fd);
#endif
  return f;
}

}  // namespace qh
