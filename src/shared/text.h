// The text type of both programs: UTF-16 code units, positions counted from 1 where the
// line formats speak of positions. Conversions to UTF-8 (Linux paths, archive names) and,
// on Windows, to wchar_t (which is 16 bits there, so the conversion is a copy).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qh {

using text = std::u16string;
using text_view = std::u16string_view;

text fromUtf8(std::string_view s);
std::string toUtf8(text_view s);

// ASCII-only case folding: only A..Z change; accented letters keep their case.
char16_t asciiLower(char16_t c);
text asciiLower(text_view s);
bool equalsNoCase(text_view a, text_view b);

// Decimal conversions that never throw: a malformed number gives `fallback`.
text toText(long long n);
long long toInt(text_view s, long long fallback = 0);

#ifdef _WIN32
inline std::wstring toWide(text_view s) { return std::wstring(s.begin(), s.end()); }
inline text fromWide(std::wstring_view s) { return text(s.begin(), s.end()); }
#endif

}  // namespace qh
