// Text files of both programs (project file, settings, setup.ini): the system's ANSI code page
// with CR LF line ends. Windows converts with the code-page API; Linux uses Windows-1252. A file
// whose text the code page cannot hold is written as UTF-8 behind a byte-order mark instead, and
// a file with the mark is read as UTF-8, so no name is ever turned into "?".
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/os.h"
#include "base/text.h"

namespace qh {

std::string toAnsi(text_view s);
text fromAnsi(std::string_view bytes);

// The console's code page (OEM), the one the command processor reads batch files in and most
// console tools print in: Windows' own, Linux stands in with CP437. Unlike toAnsi there is no
// replacement: a command line whose characters the console cannot represent would run with
// other arguments than written, so the conversion fails instead.
std::optional<std::string> toOem(text_view s);
text fromOem(std::string_view bytes);

// Splits at CR LF (a lone LF or CR also ends a line); a final line without a break counts,
// an empty file has no lines.
std::vector<text> splitLines(text_view all);
// Every line followed by CR LF.
text joinLines(const std::vector<text>& lines);

// How a file's bytes were read.
enum class TextEncoding {
  Ansi,
  Utf8Mark,  // UTF-8 behind its byte-order mark
  Utf8,      // UTF-8 without the mark, told by its bytes
};

// Whether a file without the mark may be told to be UTF-8 by its bytes: valid UTF-8 that holds
// non-ASCII characters is almost never ANSI text (accented letters in the ANSI code page are
// lone bytes above 0x7F, which UTF-8 never has). Files that people edit by hand, project files
// and licence texts, are read that way; the programs' own files need the mark.
enum class Utf8Detection { MarkOnly, MarkOrBytes };

bool isValidUtf8(std::string_view bytes);
// True when every character of `s` survives the ANSI code page unchanged.
bool fitsAnsi(text_view s);

text decodeText(std::string_view bytes, Utf8Detection detection = Utf8Detection::MarkOnly,
                TextEncoding* encoding = nullptr);
// The ANSI code page when all of `all` fits it; otherwise the mark and UTF-8.
std::string encodeText(text_view all);

Result<std::vector<text>> readTextFile(Os& os, const text& path, Utf8Detection detection = Utf8Detection::MarkOnly,
                                       TextEncoding* encoding = nullptr);
Result<> writeTextFile(Os& os, const text& path, const std::vector<text>& lines);

}  // namespace qh
