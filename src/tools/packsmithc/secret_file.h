// A secret handed to another program through a file only this user can reach: a new folder
// with a random name that only this user may enter (mode 0700 on POSIX, an access list of
// this user alone on Windows), and in it a file created exclusively without following links,
// so that nothing planted beforehand receives the secret. The file and its folder are removed
// when the object ends, on every path.
#pragma once

#include <string_view>

#include "base/native_path.h"
#include "base/text.h"

namespace qh::packsmithc {

class SecretFile {
 public:
  explicit SecretFile(std::string_view secret);
  ~SecretFile();
  SecretFile(const SecretFile&) = delete;
  SecretFile& operator=(const SecretFile&) = delete;

  bool ok() const { return !path_.empty(); }
  const native_path& path() const { return path_; }  // empty when it could not be made
  const text& error() const { return error_; }        // why not

 private:
  native_path folder_, file_, path_;
  text error_;
};

}  // namespace qh::packsmithc
