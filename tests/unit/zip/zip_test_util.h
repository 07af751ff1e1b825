// Shared helpers of the ZIP tests: generated file contents and outside tools.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>

namespace qh::test {

// Text that compresses like source code or documentation.
inline std::string sampleText(size_t n, uint32_t seed) {
  static const char* const kWords[] = {"install", "folder", "value", "registry", "the", "of", "setup", "file",
                                       "shortcut", "program", "version", "{", "}", "return", "0;", "if",
                                       "(", ")", "=", "==", "const", "text", "name", "error"};
  std::mt19937 rng(seed);
  std::string s;
  s.reserve(n + 16);
  while (s.size() < n) {
    s += kWords[rng() % (sizeof kWords / sizeof kWords[0])];
    s += (rng() % 9 == 0) ? "\r\n" : " ";
  }
  s.resize(n);
  return s;
}

// Bytes that do not compress (stand-ins for images, media and archives).
inline std::string randomBytes(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::string s(n, '\0');
  for (auto& c : s) c = char(rng() & 0xFF);
  return s;
}

#ifndef _WIN32
inline std::string shellQuote(const std::filesystem::path& p) {
  std::string s = "'";
  for (char c : p.string()) s += (c == '\'') ? std::string("'\\''") : std::string(1, c);
  return s + "'";
}

// Runs a shell command; returns its exit status and its standard output (stderr joined).
inline int runCommand(const std::string& command, std::string* output = nullptr) {
  std::FILE* p = popen((command + " 2>&1").c_str(), "r");
  if (!p) return -1;
  char buf[4096];
  std::string out;
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  int status = pclose(p);
  if (output) *output = out;
  return status;
}
#endif

}  // namespace qh::test
