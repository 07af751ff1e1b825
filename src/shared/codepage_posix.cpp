// Linux stands in for the Windows ANSI code page with Windows-1252 and for the console code page
// with CP437, both converted through iconv.
#include <errno.h>
#include <iconv.h>

#include "shared/text_file.h"

namespace qh {
namespace {

std::string convert(const char* to, const char* from, const char* in, size_t inLen, size_t unit,
                    const std::string& replacement) {
  iconv_t cd = iconv_open(to, from);
  std::string out;
  if (cd == iconv_t(-1)) return out;
  char* src = const_cast<char*>(in);
  size_t left = inLen;
  char buf[4096];
  while (left > 0) {
    char* dst = buf;
    size_t room = sizeof buf;
    size_t r = iconv(cd, &src, &left, &dst, &room);
    out.append(buf, size_t(dst - buf));
    if (r == size_t(-1) && errno != E2BIG) {
      // A character the target cannot hold: put the replacement and go on with the next unit.
      out += replacement;
      size_t skip = unit;
      if (unit == 2 && left >= 4) {  // a surrogate pair is one character
        unsigned hi = uint8_t(src[0]) | (uint8_t(src[1]) << 8);
        if (hi >= 0xD800 && hi < 0xDC00) skip = 4;
      }
      skip = std::min(skip, left);
      src += skip;
      left -= skip;
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
  }
  iconv_close(cd);
  return out;
}

}  // namespace

std::optional<std::string> toOem(text_view s) {
  iconv_t cd = iconv_open("CP437", "UTF-16LE");
  if (cd == iconv_t(-1)) return std::nullopt;
  char* src = const_cast<char*>(reinterpret_cast<const char*>(s.data()));
  size_t left = s.size() * 2;
  std::string out;
  char buf[4096];
  bool ok = true;
  while (ok && left > 0) {
    char* dst = buf;
    size_t room = sizeof buf;
    size_t r = iconv(cd, &src, &left, &dst, &room);
    out.append(buf, size_t(dst - buf));
    ok = r != size_t(-1) || errno == E2BIG;
  }
  iconv_close(cd);
  if (!ok) return std::nullopt;
  return out;
}

text fromOem(std::string_view bytes) {
  // CP437 gives every byte a character, so nothing is ever replaced here.
  std::string u = convert("UTF-16LE", "CP437", bytes.data(), bytes.size(), 1, std::string("?\0", 2));
  text out(u.size() / 2, u'\0');
  for (size_t i = 0; i < out.size(); ++i) out[i] = char16_t(uint8_t(u[2 * i]) | (uint8_t(u[2 * i + 1]) << 8));
  return out;
}

std::string toAnsi(text_view s) {
  return convert("WINDOWS-1252", "UTF-16LE", reinterpret_cast<const char*>(s.data()), s.size() * 2, 2, "?");
}

text fromAnsi(std::string_view bytes) {
  text out;
  out.reserve(bytes.size());
  for (unsigned char b : bytes) {
    if (b < 0x80) {
      out.push_back(char16_t(b));
      continue;
    }
    char in = char(b);
    std::string u = convert("UTF-16LE", "WINDOWS-1252", &in, 1, 1, std::string("\0\0", 2));
    char16_t c = u.size() >= 2 ? char16_t(uint8_t(u[0]) | (uint8_t(u[1]) << 8)) : 0;
    // The five bytes Windows-1252 leaves undefined map to the same-numbered code points, as
    // Windows maps them.
    out.push_back(c ? c : char16_t(b));
  }
  return out;
}

}  // namespace qh
