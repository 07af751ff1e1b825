// A path as the system's own file calls take it: UTF-16 on Windows, UTF-8 bytes elsewhere.
// A plain string rather than std::filesystem::path, because the shipped programs would otherwise
// carry the C++ library's locale and conversion machinery (several hundred KB) for a type that
// only ever carries a path from qh::Os to a file call.
#pragma once

#include <string>

#include "base/text.h"

namespace qh {

#ifdef _WIN32
using native_path = std::wstring;
inline constexpr wchar_t kNativeSeparator = L'\\';
inline native_path toNativePath(text_view path) { return toWide(path); }
inline text fromNativePath(const native_path& path) { return fromWide(path); }
#else
using native_path = std::string;
inline constexpr char kNativeSeparator = '/';
inline native_path toNativePath(text_view path) { return toUtf8(path); }
inline text fromNativePath(const native_path& path) { return fromUtf8(path); }
#endif

}  // namespace qh
