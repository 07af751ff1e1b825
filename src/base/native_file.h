// Opening a file by its native path with the C library's streams. On Windows the wide call is
// the only one that takes every name (the narrow one reads the path in the ANSI code page).
#pragma once

#include <cstdio>

#include "base/native_path.h"

namespace qh {

// fopen's `mode` ("rb", "wb", "ab", ...) on `path`; null when the file cannot be opened.
std::FILE* openNativeFile(const native_path& path, const char* mode);

// A new file for writing: null when `path` exists already, so that no file another program placed there meanwhile is ever opened.
std::FILE* createNativeFile(const native_path& path);

}  // namespace qh
