/*
 * Makes the secret file on Windows: a randomly named subfolder of the temporary folder is created
 * with a protected access list that admits only the current user's SID and is inherited by what is
 * made inside, then a file named pass is created in it with CREATE_NEW and written once.
 * systemMessage turns the system's error codes into the messages; currentUser reads the SID from
 * the process token into a buffer the caller owns.
 */
#include "tools/packsmithc/secret_file.h"

#include <windows.h>
#include <ntsecapi.h>

#include <vector>

namespace qh::packsmithc {
namespace {

// When FormatMessageW finds no text, n is 0 and the result is empty; otherwise the trailing line
// break and blanks it appends are cut.
text systemMessage(DWORD code) {
  wchar_t* buffer = nullptr;
  const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                 nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring message(buffer ? buffer : L"", n);
  if (buffer) LocalFree(buffer);
  while (!message.empty() && (message.back() == L'\r' || message.back() == L'\n' || message.back() == L' '))
    message.pop_back();
  return fromWide(message);
}

// This user's SID, in `buffer`.
PSID currentUser(std::vector<BYTE>& buffer) {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return nullptr;
  DWORD size = 0;
  // This first call only asks for the size; it is expected to fail, and a size left at 0 still
  // gives a one-byte buffer.
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  buffer.resize(size ? size : 1);
  const BOOL ok = GetTokenInformation(token, TokenUser, buffer.data(), size, &size);
  CloseHandle(token);
  // The SID points into `buffer`, so it stays valid only while that vector lives unchanged.
  return ok ? reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid : nullptr;
}

}  // namespace

Result<> SecretFile::fill(std::string_view secret) {
  wchar_t base[MAX_PATH + 1];
  // The length excludes the NUL; a value above MAX_PATH is the size needed, meaning the path did
  // not fit. The path ends in a backslash, so the folder name is appended directly.
  const DWORD baseLength = GetTempPathW(MAX_PATH + 1, base);
  if (baseLength == 0 || baseLength > MAX_PATH) {
    return Error{u"The temporary folder cannot be found."};
  }
  // A protected access list that lets this user alone in; the file inherits it.
  std::vector<BYTE> userBuffer;
  const PSID user = currentUser(userBuffer);
  if (!user) {
    return Error{u"The current user cannot be told: " + systemMessage(GetLastError())};
  }
  // Room for the ACL header and one allowed entry carrying this user's SID.
  const DWORD aclSize = sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) + GetLengthSid(user);
  std::vector<BYTE> aclBuffer(aclSize);
  PACL acl = reinterpret_cast<PACL>(aclBuffer.data());
  SECURITY_DESCRIPTOR descriptor;
  if (!InitializeAcl(acl, aclSize, ACL_REVISION) ||
      !AddAccessAllowedAceEx(acl, ACL_REVISION, OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE, FILE_ALL_ACCESS, user) ||
      !InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION) ||
      !SetSecurityDescriptorDacl(&descriptor, TRUE, acl, FALSE) ||
      !SetSecurityDescriptorControl(&descriptor, SE_DACL_PROTECTED, SE_DACL_PROTECTED)) {
    return Error{u"No private access list can be made: " + systemMessage(GetLastError())};
  }
  SECURITY_ATTRIBUTES attributes{sizeof attributes, &descriptor, FALSE};

  // Creation fails when the name exists, so the folder is new and ours alone.
  for (int attempt = 0; attempt < 16 && folder_.empty(); ++attempt) {
    ULONG random[2] = {};
    if (!RtlGenRandom(random, sizeof random)) break;
    wchar_t name[40];
    // Two random 32-bit values as 16 hex digits; the 27-character name fits the 40-character
    // buffer.
    wsprintfW(name, L"packsmithc-%08lx%08lx", random[0], random[1]);
    const std::wstring folder = std::wstring(base) + name;
    if (CreateDirectoryW(folder.c_str(), &attributes)) folder_ = folder;
    else if (GetLastError() != ERROR_ALREADY_EXISTS) break;
  }
  if (folder_.empty()) {
    return Error{u"No private folder can be made in " + fromWide(base) + u": " + systemMessage(GetLastError())};
  }
  file_ = folder_ + L"\\pass";
  // CREATE_NEW fails on anything already at the name, a link included.
  HANDLE h = CreateFileW(file_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_TEMPORARY, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD code = GetLastError();
    // Cleared so the destructor deletes nothing this call did not create; the folder is still
    // removed.
    file_.clear();
    return Error{u"The file in " + fromWide(folder_) + u" cannot be made: " + systemMessage(code)};
  }
  DWORD written = 0;
  // One WriteFile call; a short count is treated as a failure.
  const BOOL wrote = WriteFile(h, secret.data(), DWORD(secret.size()), &written, nullptr);
  // Saved before CloseHandle can change the last error.
  const DWORD code = GetLastError();
  if (!CloseHandle(h) || !wrote || written != secret.size()) {
    return Error{u"The file " + fromWide(file_) + u" cannot be written: " + systemMessage(code)};
  }
  return {};
}

SecretFile::~SecretFile() {
  // The file goes first: RemoveDirectoryW only removes an empty folder.
  if (!file_.empty()) DeleteFileW(file_.c_str());
  if (!folder_.empty()) RemoveDirectoryW(folder_.c_str());
}

}  // namespace qh::packsmithc
