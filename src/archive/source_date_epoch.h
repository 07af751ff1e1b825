// SOURCE_DATE_EPOCH, the reproducible-builds convention that packsmithc, packsmith.exe and 7zr
// all honour: a decimal number of seconds since 1970, the latest time a build may write.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace qh {

// The seconds `value` gives; nothing when it is not a plain decimal number of a sane size. A
// caller refuses such a value with a message rather than building without a clamp.
inline std::optional<int64_t> parseSourceDateEpoch(std::u16string_view value) {
  if (value.empty()) return std::nullopt;
  int64_t n = 0;
  for (char16_t c : value) {
    if (c < u'0' || c > u'9' || n > (int64_t(1) << 40)) return std::nullopt;
    n = n * 10 + (c - u'0');
  }
  return n;
}

}  // namespace qh
