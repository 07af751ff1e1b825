// The private file through which packsmithc hands the signing password to osslsigncode: natively
// and, as the Windows program would make it, under Wine.
#include "tools/packsmithc/secret_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace qh::packsmithc {
namespace {

namespace fs = std::filesystem;

// (Wine cannot tell that two paths name one folder, so they are compared as texts.)
std::string withoutTrailingSeparator(const fs::path& p) {
  std::string s = p.string();
  while (s.size() > 1 && (s.back() == '/' || s.back() == '\\')) s.pop_back();
  return s;
}

TEST(SecretFile, HoldsTheSecretInANewFolderOfItsOwnAndLeavesNothing) {
  fs::path file, folder;
  {
    const Result<SecretFile> secret = SecretFile::make("pa55 w\xc3\xb6rd");
    ASSERT_TRUE(secret) << toUtf8(secret.error());
    file = fs::path(secret->path());
    folder = file.parent_path();
    std::ifstream in(file, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    EXPECT_EQ(bytes.str(), "pa55 w\xc3\xb6rd");
    EXPECT_EQ(withoutTrailingSeparator(folder.parent_path()), withoutTrailingSeparator(fs::temp_directory_path()));
    EXPECT_EQ(folder.filename().string().rfind("packsmithc-", 0), 0u) << folder.string();
    // Every secret gets a folder of its own, so no name can be guessed and planted beforehand.
    const Result<SecretFile> other = SecretFile::make("x");
    ASSERT_TRUE(other) << toUtf8(other.error());
    EXPECT_NE(fs::path(other->path()).parent_path(), folder);
#ifndef _WIN32
    EXPECT_EQ(fs::status(file).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(fs::status(folder).permissions(), fs::perms::owner_all);
#endif
  }
  EXPECT_FALSE(fs::exists(file));
  EXPECT_FALSE(fs::exists(folder));
}

}  // namespace
}  // namespace qh::packsmithc
