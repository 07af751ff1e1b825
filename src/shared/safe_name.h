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

// True for a file extension (with or without its dot, any case) that must never be associated
// with a program: the empty one and those the shell starts as programs (.exe .com .bat .cmd
// .pif .scr .lnk .msi). One such association would run that program in place of every program
// the user starts. Closing dots and blanks are ignored, as Windows ignores them.
bool isExecutableExtension(std::u16string_view extension);

// True when Windows would take `a` and `b` for the same file: they differ at most in the case of
// their letters (A-Z and the Latin-1 letters; the file system folds more, which only makes a
// name clash that this lets through a clash it also sees).
bool isSameFileName(std::u16string_view a, std::u16string_view b);

}  // namespace qh
