// Text files of both programs (project file, settings, setup.ini, batch files): the system's
// ANSI code page with CR LF line ends. Windows converts with the code-page API; Linux uses
// Windows-1252. A character the code page cannot hold becomes "?".
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/os.h"
#include "shared/text.h"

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

bool readTextFile(Os& os, const text& path, std::vector<text>& lines);
bool writeTextFile(Os& os, const text& path, const std::vector<text>& lines);

}  // namespace qh
