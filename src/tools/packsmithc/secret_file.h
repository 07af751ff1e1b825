// A secret handed to another program through a file only this user can reach: a new folder
// with a random name that only this user may enter (mode 0700 on POSIX, an access list of
// this user alone on Windows), and in it a file created exclusively without following links,
// so that nothing planted beforehand receives the secret. The file and its folder are removed
// when the object ends, on every path.
#pragma once

#include <string_view>

#include "base/native_path.h"
#include "base/result.h"
#include "base/text.h"

namespace qh::packsmithc {

class SecretFile {
 public:
  // The file holding `secret`, or why it cannot be made.
  static Result<SecretFile> make(std::string_view secret) {
    SecretFile made;
    if (Result<> filled = made.fill(secret); !filled) return Error{filled.error()};
    return made;
  }
  SecretFile(SecretFile&& other) noexcept : folder_(std::move(other.folder_)), file_(std::move(other.file_)) {
    other.folder_.clear();
    other.file_.clear();
  }
  ~SecretFile();
  SecretFile(const SecretFile&) = delete;
  SecretFile& operator=(const SecretFile&) = delete;
  SecretFile& operator=(SecretFile&&) = delete;

  const native_path& path() const { return file_; }

 private:
  SecretFile() = default;
  // Makes the folder, then the file with the secret in it. What a failure leaves made goes with
  // the object.
  Result<> fill(std::string_view secret);

  native_path folder_, file_;
};

}  // namespace qh::packsmithc
