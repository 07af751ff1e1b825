#include "shared/safe_name.h"

namespace qh {
namespace {

char16_t upper(char16_t c) { return c >= u'a' && c <= u'z' ? char16_t(c - 32) : c; }

// True when the first `length` units of `s` are `word` (ASCII upper case), ignoring case.
bool sameWord(const char16_t* s, size_t length, const char* word) {
  size_t k = 0;
  for (; k < length && word[k]; ++k)
    if (upper(s[k]) != char16_t(word[k])) return false;
  return k == length && !word[k];
}

// Windows treats a device name as the device whatever follows its first dot, and ignores
// blanks before that dot ("nul .txt").
bool isDeviceName(const char16_t* name, size_t length) {
  size_t stem = 0;
  while (stem < length && name[stem] != u'.') ++stem;
  while (stem > 0 && name[stem - 1] == u' ') --stem;
  static const char* const kDevices[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
  for (const char* d : kDevices)
    if (sameWord(name, stem, d)) return true;
  if (stem != 4 || !(sameWord(name, 3, "COM") || sameWord(name, 3, "LPT"))) return false;
  const char16_t digit = name[3];
  return (digit >= u'0' && digit <= u'9') || digit == u'\u00B9' || digit == u'\u00B2' || digit == u'\u00B3';
}

}  // namespace

bool isSafeFileName(const char16_t* name, size_t length) {
  if (length == 0) return false;
  for (size_t i = 0; i < length; ++i) {
    const char16_t c = name[i];
    if (c < 0x20 || c == 0x7F || c == u'\\' || c == u'/' || c == u':' || c == u'<' || c == u'>' || c == u'"' ||
        c == u'|' || c == u'?' || c == u'*')
      return false;
  }
  // Also refuses "." and "..".
  if (name[length - 1] == u'.' || name[length - 1] == u' ') return false;
  return !isDeviceName(name, length);
}

}  // namespace qh
