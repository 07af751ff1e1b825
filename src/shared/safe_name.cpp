/*
 * Checks names taken from archives and setup files against the rules Windows applies to file
 * names. isSafeFileName refuses forbidden characters and a closing dot or blank, then hands the
 * rest to isDeviceName, which cuts the name to its stem and compares it with the device names. The
 * comparisons go through sameWord, which folds only a to z. isSameFileName also folds the Latin-1
 * letters.
 */
#include "shared/safe_name.h"

namespace qh {
namespace {

char16_t upper(char16_t c) { return c >= u'a' && c <= u'z' ? char16_t(c - 32) : c; }

char16_t upperLatin1(char16_t c) {
  // Latin-1 lower-case letters lie 32 above their capitals; 0xF7 (the division sign) has no case,
  // and 0xFF's capital lies outside Latin-1, at U+0178.
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return char16_t(c - 32);
  return c == 0xFF ? char16_t(0x178) : upper(c);
}

// True when the first `length` units of `s` are `word` (ASCII upper case), ignoring case.
bool sameWord(const char16_t* s, size_t length, const char* word) {
  size_t k = 0;
  for (; k < length && word[k]; ++k)
    if (upper(s[k]) != char16_t(word[k])) return false;
  // Both must end together, so "CONX" and "CO" do not match "CON".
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
  // Only a four-unit stem can be COM or LPT plus one digit: "com1.txt" has stem "com1", but bare
  // "COM" has stem 3 and is not refused here.
  if (stem != 4 || !(sameWord(name, 3, "COM") || sameWord(name, 3, "LPT"))) return false;
  const char16_t digit = name[3];
  // Superscript one, two and three count as digits too.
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

bool isExecutableExtension(std::u16string_view ext) {
  if (!ext.empty() && ext.front() == u'.') ext.remove_prefix(1);
  while (!ext.empty() && (ext.back() == u'.' || ext.back() == u' ')) ext.remove_suffix(1);
  // An extension of only dots and blanks trims to empty, so it counts as executable.
  if (ext.empty()) return true;
  static const char* const kExecutable[] = {"EXE", "COM", "BAT", "CMD", "PIF", "SCR", "LNK", "MSI"};
  for (const char* e : kExecutable)
    if (sameWord(ext.data(), ext.size(), e)) return true;
  return false;
}

bool isSameFileName(std::u16string_view a, std::u16string_view b) {
  // Folding maps each unit to exactly one unit, so names of different lengths never match.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (upperLatin1(a[i]) != upperLatin1(b[i])) return false;
  return true;
}

}  // namespace qh
