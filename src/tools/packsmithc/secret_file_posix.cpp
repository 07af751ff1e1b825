/*
 * Makes the secret file on POSIX systems: mkdtemp creates a 0700 folder under TMPDIR (or /tmp),
 * fill writes the secret into a 0600 file named pass inside it, and the destructor unlinks the
 * file before removing the folder.
 */
#include "tools/packsmithc/secret_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace qh::packsmithc {

Result<> SecretFile::fill(std::string_view secret) {
  const char* tmp = std::getenv("TMPDIR");
  std::string base = tmp && *tmp ? tmp : "/tmp";
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  std::string folder = base + "/packsmithc-XXXXXX";
  // mkdtemp picks a name nobody holds and makes the folder 0700.
  if (!mkdtemp(folder.data())) {
    return Error{u"No private folder can be made in " + fromUtf8(base) + u": " + fromUtf8(std::strerror(errno))};
  }
  // Set at once, so a later failure still leaves the folder for the destructor to remove.
  folder_ = folder;
  file_ = folder + "/pass";
  // O_EXCL with O_NOFOLLOW fails on anything already at the name, a symbolic link included.
  const int fd = ::open(file_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    return Error{u"The file " + fromUtf8(file_) + u" cannot be made: " + fromUtf8(std::strerror(errno))};
  }
  size_t done = 0;
  while (done < secret.size()) {
    const ssize_t n = ::write(fd, secret.data() + done, secret.size() - done);
    // An interrupted write is retried; zero or any other error ends the loop with done short.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += size_t(n);
  }
  // Saved because close may overwrite errno.
  const int writeErrno = errno;
  if (::close(fd) != 0 || done != secret.size()) {
    return Error{u"The file " + fromUtf8(file_) + u" cannot be written: " + fromUtf8(std::strerror(writeErrno))};
  }
  return {};
}

SecretFile::~SecretFile() {
  // The file goes first: rmdir only removes an empty folder.
  if (!file_.empty()) ::unlink(file_.c_str());
  if (!folder_.empty()) ::rmdir(folder_.c_str());
}

}  // namespace qh::packsmithc
