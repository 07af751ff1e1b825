// The one rule for a name that comes from an archive or a setup file and is used as a file or
// folder name: it can only mean an entry directly inside the target folder. Freestanding (no
// exceptions, no allocation, no library code) so that the self-extractor links it too.
#pragma once

#include <cstddef>
#include <string_view>

namespace qh {

// True when `name` (`length` UTF-16 units, no terminator needed) is not empty, holds no "\" "/"
// ":" nor any of < > " | ? * nor control characters, is not "." or "..", does not end in a dot or
// a blank (Windows drops those, so the name would mean another file), and is not a device name
// (CON PRN AUX NUL CONIN$ CONOUT$ COM0-9 LPT0-9, also COM and LPT with a superscript 1, 2 or 3),
// alone or before an extension, in any case.
bool isSafeFileName(const char16_t* name, size_t length);

inline bool isSafeFileName(std::u16string_view name) { return isSafeFileName(name.data(), name.size()); }

}  // namespace qh
