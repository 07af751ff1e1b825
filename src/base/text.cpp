/*
 * Converts between UTF-8 bytes and UTF-16 text, folds ASCII case, and converts decimal numbers
 * without throwing: bad UTF-8 and lone surrogates become U+FFFD, and bad numbers give the caller's
 * fallback.
 */
#include "base/text.h"

#include <charconv>

// Explicit instantiation definitions that match the extern template declarations in text.h, so
// these string members are compiled only here.
QH_TEXT_MEMBERS(template)
QH_UTF8_STRING_MEMBERS(template)
QH_WIDE_STRING_MEMBERS(template)

namespace qh {

text fromUtf8(std::string_view s) {
  text out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    unsigned char c = s[i];
    char32_t cp;
    size_t len;
    // The high bits of the lead byte give the length and its payload bits: 0xC3 >> 5 is 6, so two
    // bytes, payload 0x03; with A9 this gives (0x03 << 6) | 0x29 = U+00E9.
    if (c < 0x80) { cp = c; len = 1; }
    else if ((c >> 5) == 6) { cp = c & 0x1F; len = 2; }
    else if ((c >> 4) == 14) { cp = c & 0x0F; len = 3; }
    else if ((c >> 3) == 30) { cp = c & 0x07; len = 4; }
    else { out.push_back(u'\uFFFD'); ++i; continue; }
    // A sequence cut off by the end of input gives one U+FFFD and ends the loop.
    if (i + len > s.size()) { out.push_back(u'\uFFFD'); break; }
    bool ok = true;
    for (size_t k = 1; k < len; ++k) {
      unsigned char cc = s[i + k];
      if ((cc >> 6) != 2) { ok = false; break; }
      cp = (cp << 6) | (cc & 0x3F);
    }
    // Only the lead byte is replaced, and scanning resumes at the next byte.
    if (!ok) { out.push_back(u'\uFFFD'); ++i; continue; }
    i += len;
    // U+1F600 minus 0x10000 is 0xF600, which gives the pair 0xD83D and 0xDE00.
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(char16_t(0xD800 + (cp >> 10)));
      out.push_back(char16_t(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(char16_t(cp));
    }
  }
  return out;
}

std::string toUtf8(text_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    char32_t cp = s[i];
    // A high surrogate followed by a low one is merged back into one code point, the reverse of
    // the split in fromUtf8.
    if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp < 0xE000) {
      cp = 0xFFFD;  // an unpaired surrogate cannot be written as UTF-8
    }
    if (cp < 0x80) {
      out.push_back(char(cp));
    } else if (cp < 0x800) {
      out.push_back(char(0xC0 | (cp >> 6)));
      out.push_back(char(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(char(0xE0 | (cp >> 12)));
      out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(char(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(char(0xF0 | (cp >> 18)));
      out.push_back(char(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(char(0x80 | (cp & 0x3F)));
    }
  }
  return out;
}

char16_t asciiLower(char16_t c) { return (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c; }

text asciiLower(text_view s) {
  text out(s);
  for (auto& c : out) c = asciiLower(c);
  return out;
}

bool equalsNoCase(text_view a, text_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (asciiLower(a[i]) != asciiLower(b[i])) return false;
  return true;
}

text withBackslash(text folder) {
  if (folder.empty() || folder.back() != u'\\') folder += u'\\';
  return folder;
}

text toText(long long n) {
  std::string s = std::to_string(n);
  return text(s.begin(), s.end());
}

long long toInt(text_view s, long long fallback) {
  std::string a;
  for (char16_t c : s) {
    if (c > 0x7F) return fallback;
    a.push_back(char(c));
  }
  // Leading and trailing blanks are tolerated, as in hand-edited files.
  size_t b = a.find_first_not_of(" \t"), e = a.find_last_not_of(" \t");
  if (b == std::string::npos) return fallback;
  a = a.substr(b, e - b + 1);
  // from_chars accepts a minus sign but no plus, so a leading plus is dropped.
  if (!a.empty() && a[0] == '+') a.erase(0, 1);
  long long v = 0;
  auto [p, ec] = std::from_chars(a.data(), a.data() + a.size(), v);
  // Trailing characters or a value beyond long long give the fallback.
  if (ec != std::errc() || p != a.data() + a.size()) return fallback;
  return v;
}

#ifdef _WIN32
// Out of line: each of the many system calls would otherwise carry its own copy loop.
std::wstring toWide(text_view s) { return std::wstring(s.begin(), s.end()); }
text fromWide(std::wstring_view s) { return text(s.begin(), s.end()); }
#endif

}  // namespace qh
